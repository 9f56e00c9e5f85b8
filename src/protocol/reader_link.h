#pragma once
// What everything above the wire talks to: one command at a time, with its
// reply returned together with its result.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/answer.h"
#include "protocol/results.h"

namespace terva {

// The outcome of one command, as one value.
struct Reply {
  // 0 for success, the reader's error code, or kResultMalformed,
  // kResultNoReply, kResultNotSent.
  std::uint8_t code = kResultNotSent;
  // The frame that ended the wait (cmd 0 or 1); when none did, the last frame
  // the reader sent while the wait ran; nothing when it sent none.
  std::optional<Answer> frame;
  // The port refused the write: its message (code is kResultNotSent).
  std::string writeError;

  bool ok() const { return code == kResultOk; }
  // The frame's body, empty without a frame: what the commands that read data judge.
  std::string body() const { return frame ? frame->body : std::string(); }
};

// What the operator is told about a command that failed: the port's message
// for a refused write, else the text of the result code.
std::string failureText(const Reply& reply);

// The reader answered with a frame of data that is no result record (the
// firmware version, a configuration): for a caller that shows whatever came
// back (the diagnostic terminal, terva-cli send) an answer, not an error,
// although the result stays kResultNoReply for the callers that wait for a
// result record.
bool answeredWithData(const Reply& reply);
// "Ответ считывателя: cmd 01, ver 01, данные 10 03 01 00 08".
std::string answerText(const Answer& frame);

class ReaderLink {
 public:
  virtual ~ReaderLink() = default;
  // Sends one command (payload: hex text of cmd, ver and body) and waits for
  // its reply. Refused with kResultNotSent, sending nothing, while not
  // connected, while another command waits, or for an empty, odd-length or
  // over-long payload.
  virtual Reply SendToComPort(std::string_view payload) = 0;
  virtual bool connected() const = 0;
};

}  // namespace terva
