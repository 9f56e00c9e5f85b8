/*
 * Drives one remote desktop portal session through its asynchronous steps (CreateSession,
 * SelectDevices, an optional RequestClipboard, then Start) and reports where it stands to the
 * keyboard and clipboard outputs through stateChanged. Each step's answer comes as a Response
 * signal on its own Request object, and onResponse moves on from the stage it finds recorded.
 * Before any of this, probePortal reads the portal's properties with blocking calls to learn what
 * is offered. A restore token from Start is kept in a file and sent back to SelectDevices on the
 * next run. Once Ready, keysyms are sent without awaiting answers, and each clipboard read arrives
 * as SelectionTransfer, answered by writing the stored text into the descriptor the portal
 * returns.
 */
#include "ident/portal/session.h"

#include "ident/pipe_writer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

#include <fstream>
#include <system_error>
#include <utility>

namespace terva::ident::portal {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString kClipboard = QStringLiteral("org.freedesktop.portal.Clipboard");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// Keyboard bit of the device type mask: tested in AvailableDeviceTypes, sent in SelectDevices'
// types and checked in Start's granted devices.
constexpr unsigned kKeyboardDevice = 1;
// Sent as persist_mode only when the RemoteDesktop interface reports at least
// kFirstPersistingVersion.
constexpr unsigned kPersistUntilRevoked = 2;
constexpr unsigned kFirstPersistingVersion = 2;
// Bounds each blocking property read, so a portal that never answers delays startup by at most
// this for each of probePortal's three reads.
constexpr int kProbeTimeoutMs = 2000;
// Offered with SetSelection; whichever type the reader asks for gets the same UTF-8 bytes in
// onSelectionTransfer.
const QStringList kTextTypes = {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain"),
                                QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"), QStringLiteral("TEXT")};

// A property of the portal object; nothing when it has no such interface.
std::optional<QVariant> property(const QDBusConnection& bus, const QString& interface, const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kProperties, QStringLiteral("Get"));
  call << interface << name;
  const QDBusMessage reply = bus.call(call, QDBus::Block, kProbeTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
  // Get returns its value wrapped in a D-Bus variant; it is unwrapped so callers can convert it
  // directly.
  return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

// The results of a Response signal (its a{sv}).
QVariantMap resultsOf(const QDBusMessage& message) {
  // A Response carries the response code and then the results; with fewer arguments the map is
  // empty, so lookups read 0, an empty string or false.
  if (message.arguments().size() < 2) return {};
  return qdbus_cast<QVariantMap>(message.arguments().at(1));
}

// Reads the first line only; a missing file yields an empty token, which selectDevices treats as
// having none.
std::string readToken(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string token;
  std::getline(in, token);
  return token;
}

// Kept through a temporary file: an interrupted write leaves the old token.
void writeToken(const std::filesystem::path& file, const std::string& token) {
  if (file.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << token << '\n';
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return;
    }
  }
  // Renaming over the old file replaces it in one step; if that fails the temporary is removed and
  // the old token stays.
  std::filesystem::rename(temporary, file, ec);
  if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace

// Nothing when the bus is down or the RemoteDesktop interface does not answer; a portal without a
// version counts as version 1, so no persistence is asked. The clipboard counts as offered when
// its interface answers for its version.
std::optional<PortalOffers> probePortal(const QDBusConnection& bus) {
  if (!bus.isConnected()) return std::nullopt;
  const auto devices = property(bus, kRemoteDesktop, QStringLiteral("AvailableDeviceTypes"));
  if (!devices) return std::nullopt;
  PortalOffers offers;
  offers.keyboard = (devices->toUInt() & kKeyboardDevice) != 0;
  offers.version = property(bus, kRemoteDesktop, QStringLiteral("version")).value_or(QVariant(1u)).toUInt();
  offers.clipboard = property(bus, kClipboard, QStringLiteral("version")).has_value();
  return offers;
}

PortalSession::PortalSession(QDBusConnection bus, PortalOffers offers, std::filesystem::path tokenFile)
    : bus_(std::move(bus)), offers_(offers), tokenFile_(std::move(tokenFile)) {}

// The portal session is closed on destruction so the desktop ends the sharing; the Close is sent
// without waiting.
PortalSession::~PortalSession() {
  if (!session_.isEmpty()) {
    bus_.send(QDBusMessage::createMethodCall(kService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")));
  }
}

void PortalSession::open() {
  // Opens only from Closed: Refused in particular stays for the rest of the run.
  if (state_ != State::Closed) return;
  failure_.clear();
  setState(State::Opening);
  QVariantMap options;
  // Session and request tokens share the counter, so each is unique within this process.
  options.insert(QStringLiteral("session_handle_token"), QStringLiteral("terva%1").arg(++tokens_));
  request(Stage::CreateSession, QStringLiteral("CreateSession"), {}, options);
}

void PortalSession::request(Stage stage, const QString& method, QList<QVariant> arguments, QVariantMap options) {
  // The Response comes on a Request object whose path follows from our bus
  // name and the token: listen there before asking, so that it cannot be missed.
  const QString token = QStringLiteral("terva%1").arg(++tokens_);
  // The unique name ":1.42" becomes "1_42", giving a request path such as .../request/1_42/terva3.
  QString sender = bus_.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  requestPath_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
  stage_ = stage;
  bus_.connect(QString(), requestPath_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
               this, SLOT(onResponse(QDBusMessage)));
  options.insert(QStringLiteral("handle_token"), token);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kRemoteDesktop, method);
  arguments << options;
  call.setArguments(arguments);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  // A call error ends the open only while still at this stage; if a Response has already moved
  // stage_ on, the stale error is ignored.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, stage] {
    watcher->deleteLater();
    if (watcher->isError() && stage_ == stage) failed(watcher->error().name());
  });
}

void PortalSession::onResponse(const QDBusMessage& message) {
  // Signals from earlier request paths, or arriving after a failure reset the stage, are dropped.
  if (message.path() != requestPath_ || stage_ == Stage::None) return;
  bus_.disconnect(QString(), requestPath_, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                  this, SLOT(onResponse(QDBusMessage)));
  const Stage stage = stage_;
  stage_ = Stage::None;
  // A missing code counts as 2, failing like any nonzero code other than 1.
  const unsigned code = message.arguments().isEmpty() ? 2u : message.arguments().first().toUInt();
  const QVariantMap results = resultsOf(message);
  // Declining at CreateSession is treated as a failure, leaving the state Closed so that the next
  // need tries again.
  if (code == 1 && stage != Stage::CreateSession) {
    // The operator declined (or closed the desktop's question).
    forgetSession();
    return setState(State::Refused);
  }
  if (code != 0) return failed(QStringLiteral("код ответа %1").arg(code));

  switch (stage) {
    case Stage::CreateSession: {
      // Older portals give the handle as a string, newer as an object path.
      const QVariant handle = results.value(QStringLiteral("session_handle"));
      // The type is checked as well, since canConvert alone would accept a string handle.
      session_ = handle.canConvert<QDBusObjectPath>() && handle.userType() == qMetaTypeId<QDBusObjectPath>()
                     ? qvariant_cast<QDBusObjectPath>(handle).path()
                     : handle.toString();
      if (session_.isEmpty()) return failed(QStringLiteral("портал не назвал сессию"));
      // Watched for the session's whole life, so that onClosed can bring the state back to Closed.
      bus_.connect(QString(), session_, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"),
                   this, SLOT(onClosed(QDBusMessage)));
      return selectDevices();
    }
    case Stage::SelectDevices:
      // The clipboard is requested only when an output asked for it and the probe found the
      // interface.
      if (clipboardWanted_ && offers_.clipboard) {
        // Asked for before the session starts, as the portal requires.
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kClipboard,
                                                           QStringLiteral("RequestClipboard"));
        call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap();
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
          watcher->deleteLater();
          // The RequestClipboard answer is not checked; Start follows either way unless the
          // session failed or closed meanwhile, and clipboard use then rests on Start's
          // clipboard_enabled.
          if (state_ == State::Opening) start();
        });
        return;
      }
      return start();
    case Stage::Start: {
      const unsigned devices = results.value(QStringLiteral("devices")).toUInt();
      // The desktop may grant less than was asked; without the keyboard the session is closed and
      // refused even if the clipboard was granted.
      if ((devices & kKeyboardDevice) == 0) {
        forgetSession();
        return setState(State::Refused);
      }
      clipboardEnabled_ = results.value(QStringLiteral("clipboard_enabled")).toBool();
      const QString token = results.value(QStringLiteral("restore_token")).toString();
      // Each Start that returns a token replaces the stored one.
      if (!token.isEmpty()) writeToken(tokenFile_, token.toStdString());
      if (clipboardEnabled_) {
        // Connected only while the clipboard is enabled; forgetSession and onClosed disconnect
        // under the same flag, keeping the two paired.
        bus_.connect(QString(), kObject, kClipboard, QStringLiteral("SelectionTransfer"), this,
                     SLOT(onSelectionTransfer(QDBusMessage)));
      }
      return setState(State::Ready);
    }
    case Stage::None:
      return;
  }
}

void PortalSession::selectDevices() {
  QVariantMap options;
  options.insert(QStringLiteral("types"), kKeyboardDevice);
  if (offers_.version >= kFirstPersistingVersion) {
    // Asked once for good: the token lets the next run start without a question.
    options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
    // A stored token lets the portal restore the earlier grant instead of asking again.
    const std::string token = tokenFile_.empty() ? std::string() : readToken(tokenFile_);
    if (!token.empty()) options.insert(QStringLiteral("restore_token"), QString::fromStdString(token));
  }
  request(Stage::SelectDevices, QStringLiteral("SelectDevices"), {QVariant::fromValue(QDBusObjectPath(session_))},
          options);
}

void PortalSession::start() {
  // The empty string stands for no parent window for the desktop's question.
  request(Stage::Start, QStringLiteral("Start"),
          {QVariant::fromValue(QDBusObjectPath(session_)), QString()}, {});
}

void PortalSession::failed(const QString& why) {
  // Kept for the keyboard output, which shows it to the operator when the state turns Closed;
  // resetting stage_ makes late Responses ignored.
  failure_ = "Портал удалённого рабочего стола не открыл сеанс ввода (" + why.toStdString() + ").";
  stage_ = Stage::None;
  forgetSession();
  setState(State::Closed);
}

// Closes the session from this side; the clipboard flag is cleared only after it has decided
// whether to disconnect SelectionTransfer.
void PortalSession::forgetSession() {
  if (!session_.isEmpty()) {
    bus_.disconnect(QString(), session_, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"),
                    this, SLOT(onClosed(QDBusMessage)));
    bus_.send(QDBusMessage::createMethodCall(kService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")));
  }
  if (clipboardEnabled_) {
    bus_.disconnect(QString(), kObject, kClipboard, QStringLiteral("SelectionTransfer"), this,
                    SLOT(onSelectionTransfer(QDBusMessage)));
  }
  session_.clear();
  clipboardEnabled_ = false;
}

void PortalSession::onClosed(const QDBusMessage& message) {
  // The portal ended the session itself, so no Close is sent back; only the listeners and local
  // state are cleared.
  if (message.path() != session_) return;
  // Screen lock, sleep or the desktop's own end of sharing: the next need opens a new one.
  if (clipboardEnabled_) {
    bus_.disconnect(QString(), kObject, kClipboard, QStringLiteral("SelectionTransfer"), this,
                    SLOT(onSelectionTransfer(QDBusMessage)));
  }
  bus_.disconnect(QString(), session_, QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Closed"),
                  this, SLOT(onClosed(QDBusMessage)));
  session_.clear();
  clipboardEnabled_ = false;
  setState(State::Closed);
}

void PortalSession::setState(State state) {
  state_ = state;
  // Emits even when the state is unchanged; listeners read state() again rather than relying on a
  // transition.
  emit stateChanged();
}

void PortalSession::notifyKeysym(Keysym keysym, bool pressed) {
  // Keysyms are dropped unless the session is Ready; the keysym goes as a signed integer and the
  // key state as 1 or 0.
  if (state_ != State::Ready) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kRemoteDesktop,
                                                     QStringLiteral("NotifyKeyboardKeysym"));
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap() << static_cast<int>(keysym)
       << static_cast<unsigned>(pressed ? 1 : 0);
  // In order on the one connection; the answer is not awaited.
  call.setAutoStartService(false);
  bus_.send(call);
}

void PortalSession::setSelection(const std::string& utf8) {
  // Stored before the check, so a later transfer serves the newest text; SetSelection only
  // announces the types, and the bytes are sent when a reader asks.
  selection_ = utf8;
  if (!clipboardEnabled()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kClipboard, QStringLiteral("SetSelection"));
  QVariantMap options;
  options.insert(QStringLiteral("mime_types"), kTextTypes);
  call << QVariant::fromValue(QDBusObjectPath(session_)) << options;
  bus_.send(call);
}

void PortalSession::onSelectionTransfer(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  // Arguments are the session, the requested type and a serial; transfers for another session are
  // ignored.
  if (args.size() < 3 || qvariant_cast<QDBusObjectPath>(args.at(0)).path() != session_) return;
  const unsigned serial = args.at(2).toUInt();
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kClipboard, QStringLiteral("SelectionWrite"));
  call << QVariant::fromValue(QDBusObjectPath(session_)) << serial;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  // Captured now, so the reader gets the text as of its request even if the selection changes or
  // the session closes before the portal answers.
  const std::string text = selection_;
  const QString session = session_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, text, session, serial] {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    bool written = false;
    if (!reply.isError() && reply.value().isValid()) {
      // False when the reader stalls or goes away; SelectionWriteDone is sent either way so that
      // the portal learns the outcome of this serial.
      written = writeToReader(reply.value().fileDescriptor(), text);
    }
    QDBusMessage done = QDBusMessage::createMethodCall(kService, kObject, kClipboard,
                                                       QStringLiteral("SelectionWriteDone"));
    done << QVariant::fromValue(QDBusObjectPath(session)) << serial << written;
    bus_.send(done);
  });
}

}  // namespace terva::ident::portal
