#pragma once
// Writing a file whole: the new contents go to a fresh temporary file beside
// the target, are flushed to the disk and renamed over it, so that the target
// holds either all of the new bytes or its old contents, never a part.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace terva {

// Why a write did not reach the disk: the error number of the call that
// failed and what was being done.
struct FileError {
  int error = 0;
  std::string what;  // "cannot write", "cannot flush", ...
};

// Replaces `target` with `data`. `mode`, when given, becomes the new file's
// permission bits (otherwise the umask decides). `old` holds the target's
// current contents when it exists: should the folder refuse the temporary
// file or the rename, the target is then rewritten in place (and its old
// contents put back as far as possible when that fails too).
//
// Each write holds a lock on its temporary file until the rename. Temporary
// files of this target that nobody holds (a write that was killed halfway)
// are removed first.
std::optional<FileError> replaceFile(const std::filesystem::path& target, std::string_view data,
                                     std::optional<unsigned> mode = std::nullopt, const std::string* old = nullptr);

// The name pattern of replaceFile's temporary files for a target named
// `name`: "." + name + ".tmp-" and 12 hexadecimal digits.
bool isTemporaryFileOf(std::string_view fileName, std::string_view name);

// A whole file read: its bytes, or why it could not be read. `tooLarge`
// when it holds more than the limit (then `data` is empty).
struct FileContents {
  std::optional<FileError> error;
  std::string data;
  bool tooLarge = false;
};
FileContents readWholeFile(const std::filesystem::path& path, std::size_t maxBytes);

// The operator's wording of a failed read or write, for the message box:
// the system's error in Russian.
std::string fileErrorText(const FileError& error);

}  // namespace terva
