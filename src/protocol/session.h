#pragma once
// The session with the reader: the one open port, the exchange every command
// goes through, the disconnect watch, and signals for what the reader does.
// Pages and workflows talk only to this.
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/clock.h"
#include "protocol/exchange.h"
#include "protocol/reader_link.h"

namespace terva {

namespace serial {
class TComPort;
}

class ReaderSession : public QObject, public ReaderLink, private ExchangeHost {
  Q_OBJECT
 public:
  explicit ReaderSession(Clock& clock, QObject* parent = nullptr);
  ~ReaderSession() override;

  // Opens the device (9600 8N1, queues flushed) and starts the watch. On
  // failure the session stays closed and the message to show is returned.
  std::optional<std::string> open(const std::string& devicePath);
  // Stops the watch and releases the port; errors while releasing are ignored.
  void close();
  bool connected() const override;
  const std::string& portPath() const { return path_; }

  // Sends one command and waits for its reply on the session's clock (see Exchange).
  Reply SendToComPort(std::string_view payload) override;
  // True while an exchange waits for its reply: no other may start.
  bool busy() const { return exchange_.waiting(); }

  // The receive handler, as the port calls it with one event's bytes.
  void ComPort1RxChar(std::string_view bytes) { exchange_.ComPort1RxChar(bytes); }

 signals:
  void connectionChanged(bool connected);
  // The watch found the reader gone: first `unplugging` (card dialogs close),
  // then the port is released, then `unplugged` (the operator is told).
  void unplugging();
  void unplugged();
  void lineErrors(const std::vector<std::string>& messages);
  void identifierReceived(const terva::IdMessage& msg);
  void configurationFrameReceived(const std::string& bodyHex);
  // Every frame received, in order: the card dialogs follow the reader through these.
  void frameReceived(const terva::Answer& frame);
  // A command's exchange has ended (its reply came, its time ran out, or it
  // was refused): another may start.
  void commandEnded();
  // Traffic: the frame text of every command sent, the hex text of every receive event.
  void frameSent(const std::string& frameHex);
  void bytesReceived(const std::string& hex);

 private:
  // ExchangeHost
  std::optional<std::string> writeBytes(const std::string& bytes) override;
  void waitForReply(const std::function<bool()>& done, std::chrono::milliseconds limit) override;
  void replyStored(const Answer& frame) override;
  void identifier(const IdMessage& msg) override;
  void configurationFrame(const std::string& bodyHex) override;
  void logSent(const std::string& frameHex) override;
  void logReceived(const std::string& hex) override;

  void watchTick();
  void releasePort();

  Clock& clock_;
  Exchange exchange_{*this, clock_};
  QPointer<serial::TComPort> port_;
  std::string path_;
  std::unique_ptr<Timer> Timer1;  // the disconnect watch, 200 ms
};

}  // namespace terva
