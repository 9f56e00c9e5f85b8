#pragma once
// The request/response exchange with the reader and the routing of what it
// receives.
//
// Every command is one frame; the exchange waits until a frame with cmd 0
// (a result reply) or cmd 1 arrives, or the time limit passes. Replies carry
// no sequence number: the first such frame after the command is its reply.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/answer.h"
#include "protocol/clock.h"
#include "protocol/dispatch.h"
#include "protocol/idmessage.h"
#include "protocol/reader_link.h"

namespace terva {

inline constexpr std::size_t kMaxPayloadBytes = 252;  // the length byte caps a frame at 255 bytes
inline constexpr std::chrono::milliseconds kReplyTimeout{2000};

// Frame hex text for a payload ("0501" -> "2305050124"); nothing for an
// empty, odd-length or over-long payload. Payload characters are kept as typed.
std::optional<std::string> buildFrame(std::string_view payloadHex);

// Result code of the frame that ended a wait: the code of a result record,
// kResultMalformed for another frame with cmd 0, kResultNoReply otherwise.
std::uint8_t resultFromAnswer(const Answer& frame);

// What the exchange needs from its surroundings. The production host binds it
// to the serial port and the Qt event loop; tests script it.
class ExchangeHost {
 public:
  virtual ~ExchangeHost() = default;
  virtual bool connected() const = 0;
  // Writes the frame's bytes; the port's message when it refuses them.
  virtual std::optional<std::string> writeBytes(const std::string& bytes) = 0;
  // Runs the event loop until done() holds or the limit passes. Operator
  // input is held back.
  virtual void waitForReply(const std::function<bool()>& done, std::chrono::milliseconds limit) = 0;
  // Each frame received, in order.
  virtual void replyStored(const Answer& /*frame*/) {}
  // Each identifier message, in the order the reader sent them.
  virtual void identifier(const IdMessage& /*msg*/) {}
  // A configuration frame (cmd 1, ver 3) from a master card.
  virtual void configurationFrame(const std::string& /*bodyHex*/) {}
  // Diagnostic log of traffic (frame text sent, hex text received).
  virtual void logSent(const std::string& /*frameHex*/) {}
  virtual void logReceived(const std::string& /*hex*/) {}
};

class Exchange {
 public:
  // `clock` times how long the start of a frame waits for its rest.
  Exchange(ExchangeHost& host, Clock& clock);

  // Sends one command and waits for its reply (see Reply). While one exchange
  // waits, another is refused with 255 and nothing is sent: replies carry no
  // sequence number, so a second one would take the first one's reply.
  Reply SendToComPort(std::string_view payloadHex);
  bool waiting() const { return wait_ != nullptr; }

  // The receive handler: one receive event's bytes, logged whole, then every
  // unit they complete (see dispatch.h) routed in order.
  void ComPort1RxChar(std::string_view bytes);
  // Forgets the start of a frame kept from an earlier event (the port was
  // closed or opened again).
  void reset();
  // Bytes of an incomplete frame are kept.
  bool holdingPartialFrame() const { return assembler_.holding(); }

 private:
  void route(const std::vector<RxUnit>& units);
  void store(const Answer& frame);
  void restTimeout();

  // What the running wait has received. The frame that ended it is kept:
  // events handled in the same pass of the event loop (a card presented
  // just then) cannot change its result.
  struct Wait {
    std::optional<Answer> ending;
    std::optional<Answer> last;
  };

  ExchangeHost& host_;
  Wait* wait_ = nullptr;
  ReceiveAssembler assembler_;
  std::unique_ptr<Timer> restTimer_;  // the rest of a kept frame is due
};

}  // namespace terva
