#pragma once
// Holds a pseudo-terminal open so that its number stays taken after its
// reader is unplugged. Tests run in parallel: a terminal that another test
// opens meanwhile would otherwise get the number, and a link to the old name
// would lead to that test's terminal.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace terva::testing {

class HeldTerminal {
 public:
  explicit HeldTerminal(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
  ~HeldTerminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldTerminal(HeldTerminal&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HeldTerminal& operator=(HeldTerminal&&) = delete;
  HeldTerminal(const HeldTerminal&) = delete;
  HeldTerminal& operator=(const HeldTerminal&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace terva::testing
