#pragma once
// The connection bar's logic: the port list and its selection, connect and
// disconnect, the automatic connection at start, what the operator is told
// when the reader is unplugged or reports line errors, the wait for an
// unplugged reader to come back, and what the bar says about the connection.
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/clock.h"
#include "protocol/device_watch.h"
#include "protocol/operator.h"
#include "protocol/session.h"
#include "serial/portlist.h"

namespace terva {

struct PortEntry {
  std::string name;
  std::string description;  // USB product and maker, for the tooltip; may be empty
};

// The machine's serial ports, in list order, with their descriptions.
using PortLister = std::function<std::vector<PortEntry>()>;
// The ports of this machine (sysfs on Linux).
std::vector<PortEntry> systemPorts();

// What the bar says about the connection.
enum class LinkStatus {
  None,       // disconnected by the operator, or not yet connected
  Answered,   // "Считыватель подключён"
  Returned,   // "Считыватель снова подключён": connected by itself after an unplug
  NoAnswer,   // "Считыватель не отвечает"
  Waiting,    // waiting for the unplugged (or not yet plugged) reader
};

// The port and reader to keep in the settings file.
struct SavedReader {
  std::string port;
  std::string identity;  // serial::PortIdentityText; "" when the machine tells none
};

class ConnectionController : public QObject {
  Q_OBJECT
 public:
  ConnectionController(ReaderSession& session, Prompts& prompts, Clock& clock, PortLister listPorts,
                       DeviceWatch& deviceWatch, std::string commandLinePort = {},
                       serial::DevicePlaces places = {}, QObject* parent = nullptr);
  ~ConnectionController() override;

  // Refills the list: the command-line port first, then the machine's ports,
  // later duplicates removed; the first entry is selected (none when empty).
  void FillDeviceList();
  const std::vector<PortEntry>& ports() const { return ports_; }
  int selected() const { return selected_; }
  // The operator's choice; another port than the selected one ends a wait.
  void select(int index);
  // Selects the first entry named exactly so; false (selection kept) when none is.
  bool selectByName(const std::string& name);
  std::string selectedName() const;

  // Connects to the selected port and puts the reader into card reading
  // mode; does nothing when nothing is selected or already connected. Ends a wait.
  void Connect();
  // Closes the port, or ends the wait for a reader.
  void Disconnect();
  bool connected() const { return session_.connected(); }
  // Waiting for an unplugged reader (or, at start, for the saved one) to appear.
  bool waiting() const { return waiting_; }
  // Connects once, `delay` from now (the start option); cancelled by Disconnect.
  // The reader named on the command line or saved last time is waited for
  // when it is not there.
  void connectLater(Millis delay);
  // The port and reader saved by the last run (its identity text), for the start.
  void setSavedReader(const std::string& port, const std::string& identity);
  // What to keep in the settings: the selected port and its reader's
  // identity, or while waiting the awaited reader; nothing when no port is selected.
  std::optional<SavedReader> readerToSave() const;

  LinkStatus statusKind() const { return statusKind_; }
  // The bar's text for the status: "" for None.
  const std::string& status() const { return status_; }

 signals:
  void portsChanged();
  void selectionChanged(int index);
  void stateChanged(bool connected);
  void waitingChanged(bool waiting);
  void statusChanged(const QString& text);

 private:
  void setStatus(LinkStatus kind);
  void onUnplugged();
  void connectAtStart();
  // Opens the selected port and sends "0501"; the message for a port that
  // does not open. `returning`: connected by itself after an unplug.
  std::optional<std::string> openSelected(bool returning);
  // Selects the entry of the device with that identity, refilling the list
  // when it is not listed (it may have come back under another name).
  bool selectReader(const serial::PortIdentity& reader);
  void startWaiting(const serial::PortIdentity& reader, const std::string& lastPath, bool returning);
  void watchForReader();
  void stopWaiting();
  void lookForReader();

  ReaderSession& session_;
  Prompts& prompts_;
  PortLister listPorts_;
  DeviceWatch& watch_;
  std::string commandLinePort_;
  serial::DevicePlaces places_;
  std::vector<PortEntry> ports_;
  int selected_ = -1;
  LinkStatus statusKind_ = LinkStatus::None;
  std::string status_;
  QMetaObject::Connection answered_[2];  // while the reader has not answered: frames, cards
  std::unique_ptr<Timer> Timer4;         // the automatic connection
  std::unique_ptr<Timer> retry_;         // the awaited reader is there but does not open yet

  serial::PortIdentity connectedReader_;  // of the port connected to
  std::string connectedPath_;
  std::string savedPort_;
  serial::PortIdentity savedReader_;
  bool waiting_ = false;
  bool returning_ = false;  // the wait follows an unplug
  serial::PortIdentity awaited_;
  std::string awaitedPath_;  // the port's name when it went
};

}  // namespace terva
