#include "protocol/session.h"

#include "protocol/messages.h"
#include "serial/comport.h"

namespace terva {

ReaderSession::ReaderSession(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), Timer1(clock.createTimer()) {
  Timer1->onTimeout = [this] { watchTick(); };
}

ReaderSession::~ReaderSession() { releasePort(); }

std::optional<std::string> ReaderSession::open(const std::string& devicePath) {
  close();
  auto port = std::make_unique<serial::TComPort>();
  port->SetPort(devicePath);
  port->SetBaudRate(serial::br9600);
  // Whatever arrived before the port was ready belongs to nobody.
  port->OnAfterOpen = [](serial::TCustomComPort* p) { p->ClearBuffer(true, true); };
  port->OnRxChar = [this](serial::TCustomComPort* p, int count) {
    std::string bytes;
    try {
      p->ReadStr(bytes, count);
    } catch (const serial::EComPort&) {
      return;  // the watch notices a device that has gone
    }
    if (!bytes.empty()) exchange_.ComPort1RxChar(bytes);
  };
  port->OnError = [this](serial::TCustomComPort*, serial::TComErrors errors) {
    emit lineErrors(lineErrorMessages(errors));
  };
  try {
    port->Open();
  } catch (const serial::EComPort& e) {
    return openErrorText(e, devicePath);
  }
  port_ = port.release();
  path_ = devicePath;
  Timer1->start(Millis(200));
  emit connectionChanged(true);
  return std::nullopt;
}

void ReaderSession::releasePort() {
  Timer1->stop();
  exchange_.reset();  // a frame begun on this port is not finished on the next
  if (!port_) return;
  serial::TComPort* port = port_;
  port_ = nullptr;
  path_.clear();
  try {
    port->Close();
  } catch (...) {
    // Releasing a port that has gone away may fail; the session is closed regardless.
  }
  // We may be inside one of the port's own handlers: free it once that has returned.
  port->deleteLater();
}

void ReaderSession::close() {
  const bool was = port_ != nullptr;
  releasePort();
  if (was) emit connectionChanged(false);
}

bool ReaderSession::connected() const { return port_ && port_->Connected(); }

Reply ReaderSession::SendToComPort(std::string_view payload) {
  Reply reply = exchange_.SendToComPort(payload);
  emit commandEnded();
  return reply;
}

std::optional<std::string> ReaderSession::writeBytes(const std::string& bytes) {
  if (!port_) return serial::EComPort(serial::CEPortNotOpen).what();
  try {
    port_->WriteStr(bytes);
  } catch (const serial::EComPort& e) {
    return e.what();
  }
  return std::nullopt;
}

void ReaderSession::waitForReply(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  clock_.waitFor(done, limit);
}

void ReaderSession::replyStored(const Answer& frame) { emit frameReceived(frame); }

void ReaderSession::identifier(const IdMessage& msg) { emit identifierReceived(msg); }

void ReaderSession::configurationFrame(const std::string& bodyHex) { emit configurationFrameReceived(bodyHex); }

void ReaderSession::logSent(const std::string& frameHex) { emit frameSent(frameHex); }

void ReaderSession::logReceived(const std::string& hex) { emit bytesReceived(hex); }

void ReaderSession::watchTick() {
  if (!port_) return;
  try {
    port_->Probe();
  } catch (const serial::EComPort&) {
    Timer1->stop();
    emit unplugging();
    close();
    emit unplugged();
  }
}

}  // namespace terva
