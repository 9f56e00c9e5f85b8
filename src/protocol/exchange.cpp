/*
 * Builds command frames, sends one at a time and waits in the host's event loop for the reply,
 * while the receive handler routes each assembled unit. SendToComPort points wait_ at a local Wait
 * that store() fills as frames arrive during waitForReply. A rest timer drops a kept frame start
 * after kFrameRestMs without bytes.
 */
#include "protocol/exchange.h"

#include "protocol/hextext.h"
#include "protocol/results.h"

namespace terva {

std::optional<std::string> buildFrame(std::string_view payloadHex) {
  if (payloadHex.empty() || payloadHex.size() % 2 != 0 || payloadHex.size() / 2 > kMaxPayloadBytes) {
    return std::nullopt;
  }
  std::string frame = "23";
  // The length byte counts the start byte, itself and the end byte besides the payload, so 2
  // payload bytes give 05.
  frame += byteHex(static_cast<unsigned>(payloadHex.size() / 2 + 3));
  frame += payloadHex;
  frame += "24";
  return frame;
}

std::uint8_t resultFromAnswer(const Answer& frame) {
  if (frame.cmd != 0) return kResultNoReply;
  // A result record body is 0D 01 plus one code byte, six hex characters in all. The code is the
  // last two characters.
  if (frame.body.size() == 6 && frame.body.compare(0, 4, "0D01") == 0) {
    return static_cast<std::uint8_t>(hextoint(std::string_view(frame.body).substr(4, 2)));
  }
  return kResultMalformed;
}

Exchange::Exchange(ExchangeHost& host, Clock& clock) : host_(host), restTimer_(clock.createTimer()) {
  restTimer_->onTimeout = [this] { restTimeout(); };
}

Reply Exchange::SendToComPort(std::string_view payloadHex) {
  Reply reply;
  if (waiting() || !host_.connected()) return reply;
  const auto frame = buildFrame(payloadHex);
  if (!frame) return reply;

  host_.logSent(*frame);
  Wait wait;
  // Clears wait_ on every return below, so a write error or a finished wait leaves waiting()
  // false.
  struct EndWait {
    Wait*& current;
    ~EndWait() { current = nullptr; }
  } endWait{wait_};
  wait_ = &wait;
  if (auto error = host_.writeBytes(hexToBytes(*frame))) {
    reply.writeError = std::move(*error);
    return reply;
  }
  host_.waitForReply([&wait] { return wait.ending.has_value(); }, kReplyTimeout);
  reply.code = wait.ending ? resultFromAnswer(*wait.ending) : kResultNoReply;
  // Without an ending frame, the last frame seen, if any, is still handed back.
  reply.frame = wait.ending ? std::move(wait.ending) : std::move(wait.last);
  return reply;
}

void Exchange::store(const Answer& frame) {
  if (wait_) {
    wait_->last = frame;
    // Only the first cmd 0 or 1 frame ends the wait; later frames only replace last.
    if (!wait_->ending && (frame.cmd == 0 || frame.cmd == 1)) wait_->ending = frame;
  }
  host_.replyStored(frame);
}

void Exchange::ComPort1RxChar(std::string_view bytes) {
  host_.logReceived(bytesToHex(bytes));
  route(assembler_.feed(bytes));
  // The rest of a kept frame may come in the next events; once this long
  // passes without a byte, it is not coming.
  if (assembler_.holding()) {
    restTimer_->start(Millis(kFrameRestMs));
  } else {
    restTimer_->stop();
  }
}

void Exchange::restTimeout() {
  // Stopped first, then restarted only while expire() still leaves bytes kept.
  restTimer_->stop();
  route(assembler_.expire());
  if (assembler_.holding()) restTimer_->start(Millis(kFrameRestMs));
}

void Exchange::reset() {
  assembler_.clear();
  restTimer_->stop();
}

void Exchange::route(const std::vector<RxUnit>& units) {
  for (const RxUnit& unit : units) {
    switch (unit.kind) {
      case RxOutcome::ResultReply:
        store(unit.frame);
        break;
      case RxOutcome::Identifier:
        if (unit.identifier) host_.identifier(*unit.identifier);
        break;
      case RxOutcome::Frame:
        if (unit.isConfigurationFrame()) host_.configurationFrame(unit.frame.body);
        store(unit.frame);
        break;
      case RxOutcome::Ignored:
        break;
    }
  }
}

}  // namespace terva
