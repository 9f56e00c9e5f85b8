#pragma once
// One frame the reader sent: its cmd, ver and body.
#include <cstdint>
#include <string>

namespace terva {

struct Answer {
  std::uint8_t cmd = 0;
  std::uint8_t ver = 0;
  std::string body;  // hex text

  bool operator==(const Answer&) const = default;
};

}  // namespace terva
