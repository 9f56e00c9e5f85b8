#include "protocol/whole_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace terva {

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32

std::string randomSuffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string s(12, '0');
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

// Writes data to a fresh temporary file beside target, flushes it to disk and
// renames it over target. mode, when given, becomes the new file's permission
// bits; otherwise the process umask decides. old holds the current contents
// when target exists: should the folder refuse the temporary file or the
// rename, target is then rewritten in place.
}  // namespace

std::optional<FileError> replaceFile(const fs::path& target, std::string_view data, std::optional<unsigned> mode,
                                     const std::string* old) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  fs::path tmp;
  int fd = -1;
  int createErr = EEXIST;
  for (int attempt = 0; attempt < 100 && fd < 0 && createErr == EEXIST; ++attempt) {
    tmp = dir / ("." + target.filename().string() + ".tmp-" + randomSuffix());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) createErr = errno;
  }
  if (fd < 0) {
    if (old && createErr != EEXIST) return writeInPlace(target, data, *old);
    return FileError{createErr, "cannot create a temporary file in"};
  }

  auto abandon = [&](int err, const char* what) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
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
    if (old) return writeInPlace(target, data, *old);
    return FileError{err, "cannot replace"};
  }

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

std::string fileErrorText(const FileError& error) { return std::strerror(error.error); }

}  // namespace terva
