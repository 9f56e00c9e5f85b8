#include "protocol/whole_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "protocol/system_error.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace terva {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSuffixDigits = 12;

std::string temporaryPrefix(std::string_view name) { return "." + std::string(name) + ".tmp-"; }

}  // namespace

bool isTemporaryFileOf(std::string_view fileName, std::string_view name) {
  const std::string prefix = temporaryPrefix(name);
  if (fileName.size() != prefix.size() + kSuffixDigits || fileName.substr(0, prefix.size()) != prefix) return false;
  for (char c : fileName.substr(prefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

namespace {

#ifndef _WIN32

std::string randomSuffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string s(kSuffixDigits, '0');
  auto v = gen();
  for (char& c : s) {
    c = digits[v & 0xF];
    v >>= 4;
  }
  return s;
}

// Writes all of data at offset 0 of fd; false with errno set on failure.
bool putAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const auto n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Rewrites the existing target through its own inode, for a folder that takes
// no new files. On failure the old contents are put back as far as possible.
std::optional<FileError> writeInPlace(const fs::path& target, std::string_view data, const std::string& old) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return FileError{errno, "cannot write"};
  if (!putAll(fd, data) || ::ftruncate(fd, static_cast<off_t>(data.size())) != 0 || ::fsync(fd) != 0) {
    const int err = errno;
    if (putAll(fd, old)) {
      [[maybe_unused]] const int restored = ::ftruncate(fd, static_cast<off_t>(old.size()));
      ::fsync(fd);
    }
    ::close(fd);
    return FileError{err, "cannot write"};
  }
  if (::close(fd) != 0) return FileError{errno, "cannot write"};
  return std::nullopt;
}

// Removes the temporary files of earlier writes to `name` in `dir` that no
// write holds any more. A running write keeps its own locked until it has
// renamed it, so only the leftovers of a write that was killed go.
void removeLeftovers(const fs::path& dir, const std::string& name) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    if (!isTemporaryFileOf(e->d_name, name)) continue;
    const fs::path path = dir / e->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(d);
}

}  // namespace

std::optional<FileError> replaceFile(const fs::path& target, std::string_view data, std::optional<unsigned> mode,
                                     const std::string* old) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string name = target.filename().string();
  removeLeftovers(dir, name);
  fs::path tmp;
  int fd = -1;
  int createErr = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && createErr == EEXIST; ++attempt) {
    tmp = dir / (temporaryPrefix(name) + randomSuffix());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) createErr = errno;
  }
  if (fd < 0) {
    if (old && createErr != EEXIST) return writeInPlace(target, data, *old);
    return FileError{createErr, "cannot create a temporary file in"};
  }
  // The lock marks the file as in use until the rename: a second descriptor
  // of the same open file keeps it while the first is closed (which is
  // where some file systems report a failed write).
  ::flock(fd, LOCK_EX | LOCK_NB);
  int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);

  auto abandon = [&](int err, const char* what) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    if (lockFd >= 0) ::close(lockFd);
    return FileError{err, what};
  };
  if (!putAll(fd, data)) return abandon(errno, "cannot write");
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) return abandon(errno, "cannot set the permissions of");
  if (::fsync(fd) != 0) return abandon(errno, "cannot flush");
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon(errno, "cannot write");
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    // A folder that lets files be created but not renamed over (a sticky
    // folder, a file mounted on its own) still allows an in-place write.
    const int err = errno;
    ::unlink(tmp.c_str());
    if (lockFd >= 0) ::close(lockFd);
    if (old) return writeInPlace(target, data, *old);
    return FileError{err, "cannot replace"};
  }
  if (lockFd >= 0) ::close(lockFd);

  // Make the rename itself durable; a failure here loses nothing already written.
  const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return std::nullopt;
}

#else

}  // namespace

std::optional<FileError> replaceFile(const fs::path& target, std::string_view data, std::optional<unsigned>,
                                     const std::string*) {
  fs::path tmp = target;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << data;
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      return FileError{EIO, "cannot write"};
    }
  }
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return FileError{EIO, "cannot replace"};
  }
  return std::nullopt;
}

#endif

FileContents readWholeFile(const fs::path& path, std::size_t maxBytes) {
  FileContents out;
#ifndef _WIN32
  // Not blocking: a named pipe or a device must not hold the program up.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    out.error = FileError{errno, "cannot open"};
    return out;
  }
  std::string data;
  char buf[16384];
  for (;;) {
    const auto n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.error = FileError{errno, "cannot read"};
      break;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > maxBytes) {
      out.tooLarge = true;
      break;
    }
  }
  ::close(fd);
  if (!out.error && !out.tooLarge) out.data = std::move(data);
#else
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    out.error = FileError{ENOENT, "cannot open"};
    return out;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    out.error = FileError{EIO, "cannot read"};
  } else if (data.size() > maxBytes) {
    out.tooLarge = true;
  } else {
    out.data = std::move(data);
  }
#endif
  return out;
}

std::string fileErrorText(const FileError& error) { return systemErrorText(error.error); }

}  // namespace terva
