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
std::optional<FileError> replaceFile(const std::filesystem::path& target, std::string_view data,
                                     std::optional<unsigned> mode = std::nullopt, const std::string* old = nullptr);

// The operator's wording of a failed write, for the message box.
std::string fileErrorText(const FileError& error);

}  // namespace terva
