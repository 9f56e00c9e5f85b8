/*
 * Drives the reader connection from the port list, a ReaderSession, a DeviceWatch and two timers.
 * Connect, or Timer4 through connectAtStart, opens the selected port in openSelected, which also
 * sends the card reading mode command and sets the link status. When the session reports an
 * unplug, or the wanted reader is missing at start, startWaiting stores the reader's identity and
 * watches its folders. Each watch change and each retry_ tick runs lookForReader, which finds the
 * reader again by that identity and reopens it. The operator's connect, disconnect and selection
 * calls run stopWaiting first, which stops the watch and retry_.
 */
#include "protocol/connection.h"

#include <filesystem>

#include "protocol/commands.h"
#include "protocol/messages.h"
#include "protocol/results.h"

namespace terva {

namespace {

// How soon to try again when the awaited reader is there but does not open
// (udev still setting its permissions, another program holding it).
constexpr Millis kReopenInterval{1000};

// None maps to an empty string, which is what status() shows for it.
const char* statusText(LinkStatus kind) {
  switch (kind) {
    case LinkStatus::Answered: return kAnsweredStatus;
    case LinkStatus::Returned: return kReturnedStatus;
    case LinkStatus::NoAnswer: return kNoAnswerStatus;
    case LinkStatus::Waiting: return kWaitingStatus;
    case LinkStatus::None: break;
  }
  return "";
}

}  // namespace

std::vector<PortEntry> systemPorts() {
  std::vector<std::string> names;
  serial::ListComPortNames(names);
  std::vector<PortEntry> out;
  for (auto& n : names) out.push_back({n, serial::PortDescription(n)});
  return out;
}

ConnectionController::ConnectionController(ReaderSession& session, Prompts& prompts, Clock& clock,
                                           PortLister listPorts, DeviceWatch& deviceWatch,
                                           std::string commandLinePort, serial::DevicePlaces places, QObject* parent)
    : QObject(parent),
      session_(session),
      prompts_(prompts),
      listPorts_(std::move(listPorts)),
      watch_(deviceWatch),
      commandLinePort_(std::move(commandLinePort)),
      places_(std::move(places)),
      Timer4(clock.createTimer()),
      retry_(clock.createTimer()) {
  // Timers repeat every interval, so Timer4 stops itself to connect only once.
  Timer4->onTimeout = [this] {
    Timer4->stop();
    connectAtStart();
  };
  // Both paths lead to lookForReader, which returns at once when no wait is on.
  retry_->onTimeout = [this] { lookForReader(); };
  watch_.onChange = [this] { lookForReader(); };
  connect(&session_, &ReaderSession::connectionChanged, this, [this](bool on) {
    // Leaving the status for None also drops any frame and card listeners that a NoAnswer status
    // had set up.
    if (!on) setStatus(LinkStatus::None);
    emit stateChanged(on);
  });
  connect(&session_, &ReaderSession::unplugged, this, &ConnectionController::onUnplugged);
  connect(&session_, &ReaderSession::lineErrors, this, [this](const std::vector<std::string>& messages) {
    for (const auto& m : messages) prompts_.message(m);
  });
}

ConnectionController::~ConnectionController() {
  // The callback is cleared first so the watch no longer calls into this object.
  watch_.onChange = nullptr;
  watch_.stop();
}

void ConnectionController::FillDeviceList() {
  std::vector<PortEntry> found;
  // The command-line port is added first, so it survives removal of duplicates and is the entry
  // selected.
  if (!commandLinePort_.empty()) found.push_back({commandLinePort_, serial::PortDescription(commandLinePort_)});
  if (listPorts_) {
    for (auto& p : listPorts_()) found.push_back(std::move(p));
  }
  ports_.clear();
  for (auto& p : found) {
    bool seen = false;
    for (const auto& o : ports_) seen = seen || o.name == p.name;
    if (!seen) ports_.push_back(std::move(p));
  }
  // Refilling always selects the first entry, even when the previous selection is still listed.
  selected_ = ports_.empty() ? -1 : 0;
  emit portsChanged();
  emit selectionChanged(selected_);
}

void ConnectionController::select(int index) {
  // An index out of range becomes -1, meaning no selection. Choosing the same entry changes
  // nothing and keeps a wait going.
  const int i = index >= 0 && index < static_cast<int>(ports_.size()) ? index : -1;
  if (i == selected_) return;
  selected_ = i;
  stopWaiting();  // the operator chose another port
  emit selectionChanged(selected_);
}

bool ConnectionController::selectByName(const std::string& name) {
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    if (ports_[i].name == name) {
      select(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

std::string ConnectionController::selectedName() const {
  return selected_ >= 0 ? ports_[static_cast<std::size_t>(selected_)].name : std::string();
}

void ConnectionController::Connect() {
  Timer4->stop();
  stopWaiting();
  if (selected_ < 0 || session_.connected()) return;
  if (const auto error = openSelected(false)) prompts_.error(*error);
}

std::optional<std::string> ConnectionController::openSelected(bool returning) {
  const std::string path = selectedName();
  // An open error goes back to the caller: Connect shows it to the operator, while lookForReader
  // retries.
  if (auto error = session_.open(path)) return error;
  connectedPath_ = path;
  // The identity is taken at connect time, so onUnplugged can wait for the same device after its
  // path has gone.
  connectedReader_ = serial::StablePortIdentity(path, places_);
  returning_ = returning;
  const Reply reply = session_.SendToComPort(commands::cardReadingMode());
  if (!reply.writeError.empty()) {
    // A reader that went again meanwhile is the watch's to report.
    if (!returning) prompts_.error(failureText(reply));
    return std::nullopt;
  }
  // No status is set when the session is no longer connected after the send.
  if (!session_.connected()) return std::nullopt;
  // NoAnswer also arms listeners in setStatus that switch to Answered or Returned on the first
  // frame or card.
  if (reply.code == kResultNoReply) {
    setStatus(LinkStatus::NoAnswer);
  } else {
    setStatus(returning ? LinkStatus::Returned : LinkStatus::Answered);
  }
  return std::nullopt;
}

void ConnectionController::Disconnect() {
  Timer4->stop();
  stopWaiting();
  session_.close();
}

void ConnectionController::connectLater(Millis delay) { Timer4->start(delay); }

void ConnectionController::setSavedReader(const std::string& port, const std::string& identity) {
  savedPort_ = port;
  savedReader_ = serial::PortIdentityFromText(identity);
}

void ConnectionController::connectAtStart() {
  const bool named = !commandLinePort_.empty();
  // A port named on the command line takes precedence over the saved reader, and its identity is
  // read from the device now.
  const serial::PortIdentity wanted = named ? serial::StablePortIdentity(commandLinePort_, places_) : savedReader_;
  // A reader with an unknown identity cannot be waited for, so the selected port is simply
  // connected.
  if (!wanted.known() || selectReader(wanted)) {
    Connect();
    return;
  }
  startWaiting(wanted, named ? commandLinePort_ : savedPort_, false);
}

bool ConnectionController::selectReader(const serial::PortIdentity& reader) {
  const auto path = serial::FindPort(reader, places_);
  if (!path) return false;
  const auto entryOf = [&] {
    for (std::size_t i = 0; i < ports_.size(); ++i) {
      // The port found by identity may be listed under another name for the same device, so
      // SameDevice is checked too.
      if (ports_[i].name == *path || serial::SameDevice(ports_[i].name, *path)) return static_cast<int>(i);
    }
    return -1;
  };
  int i = entryOf();
  if (i < 0) {
    FillDeviceList();
    i = entryOf();
  }
  // After a refill that still misses the reader, the refilled list keeps its first entry selected.
  if (i < 0) return false;
  if (i != selected_) {
    selected_ = i;
    emit selectionChanged(selected_);
  }
  return true;
}

std::optional<SavedReader> ConnectionController::readerToSave() const {
  // While waiting, the awaited reader is saved whatever is selected, so the next start waits for
  // the same device.
  if (waiting_ && !awaitedPath_.empty()) return SavedReader{awaitedPath_, serial::PortIdentityText(awaited_)};
  if (selected_ < 0) return std::nullopt;
  const std::string name = selectedName();
  // For the connected port, the identity taken at connect time is reused, since the device may no
  // longer be there to ask.
  const serial::PortIdentity reader = session_.connected() && name == connectedPath_
                                          ? connectedReader_
                                          : serial::StablePortIdentity(name, places_);
  return SavedReader{name, serial::PortIdentityText(reader)};
}

void ConnectionController::setStatus(LinkStatus kind) {
  // Setting the same kind again sends no signal and does not touch the listeners.
  if (kind == statusKind_) return;
  statusKind_ = kind;
  status_ = statusText(kind);
  // Any frame or card from the reader shows it answers. That matters only
  // while the status says otherwise: only then is every card and frame seen here.
  if (kind != LinkStatus::NoAnswer) {
    for (auto& c : answered_) {
      disconnect(c);
      // A default-constructed connection tests false, which lets the branch below arm the
      // listeners again later.
      c = {};
    }
  } else if (!answered_[0]) {
    // returning_ is read when the frame arrives, not when the listener is set up.
    const auto answered = [this] { setStatus(returning_ ? LinkStatus::Returned : LinkStatus::Answered); };
    answered_[0] = connect(&session_, &ReaderSession::frameReceived, this, answered);
    answered_[1] = connect(&session_, &ReaderSession::identifierReceived, this, answered);
  }
  emit statusChanged(QString::fromUtf8(status_.data(), static_cast<qsizetype>(status_.size())));
}

void ConnectionController::onUnplugged() {
  prompts_.message(kUnpluggedText);
  FillDeviceList();
  // With the session connected again, or no known identity, no wait starts; the message is still
  // shown.
  if (session_.connected() || !connectedReader_.known()) return;
  startWaiting(connectedReader_, connectedPath_, true);
}

void ConnectionController::startWaiting(const serial::PortIdentity& reader, const std::string& lastPath,
                                        bool returning) {
  awaited_ = reader;
  awaitedPath_ = lastPath;
  returning_ = returning;
  waiting_ = true;
  setStatus(LinkStatus::Waiting);
  emit waitingChanged(true);
  watchForReader();
  lookForReader();  // it may be back already
}

void ConnectionController::watchForReader() {
  // New device nodes (and udev setting their permissions) show in /dev; a
  // stable link in its own folder.
  std::vector<std::string> folders{places_.devDir};
  // Example: a link at /dev/serial/by-id/usb-x adds /dev/serial/by-id to the watched /dev.
  if (!awaited_.link.empty()) folders.push_back(std::filesystem::path(awaited_.link).parent_path().string());
  watch_.watch(folders);
}

void ConnectionController::stopWaiting() {
  if (!waiting_) return;
  waiting_ = false;
  watch_.stop();
  retry_->stop();
  setStatus(LinkStatus::None);
  emit waitingChanged(false);
}

void ConnectionController::lookForReader() {
  if (!waiting_) return;
  // When the reader is not found, only a later watch change leads to another look.
  if (!selectReader(awaited_)) {
    retry_->stop();
    return;
  }
  // There: connect as "Подключится" does. No look runs within the connect's
  // own wait for the reply.
  waiting_ = false;
  watch_.stop();
  retry_->stop();
  // When the port does not open, status stays Waiting and the look is retried every second.
  if (openSelected(returning_)) {
    waiting_ = true;
    watchForReader();
    retry_->start(kReopenInterval);
    return;
  }
  // Unless the reader went again during the connect, and is waited for anew.
  if (!waiting_) emit waitingChanged(false);
}

}  // namespace terva
