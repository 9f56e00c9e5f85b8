#pragma once
// One remote desktop session of the desktop portal
// (org.freedesktop.portal.RemoteDesktop), kept for the whole run: opened when
// first needed (the desktop asks the operator once), reopened at the next
// need after the desktop has ended it (screen lock, sleep). Everything runs
// on the thread that created it, asynchronously.
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

#include "ident/keysyms.h"

class QDBusMessage;

namespace terva::ident::portal {

// What the portal offers, asked once at start.
struct PortalOffers {
  bool keyboard = false;   // RemoteDesktop with the keyboard device type
  unsigned version = 0;    // of RemoteDesktop; 2 keeps permissions (persist_mode)
  bool clipboard = false;  // the Clipboard interface for remote desktop sessions
};

// Nothing when no portal answers on the bus.
std::optional<PortalOffers> probePortal(const QDBusConnection& bus);

class PortalSession : public QObject {
  Q_OBJECT
 public:
  enum class State {
    Closed,   // none yet, or the desktop ended it: opened at the next need
    Opening,  // asked; the desktop may be asking the operator
    Ready,
    Refused,  // the operator said no: nothing more is asked in this run
  };

  PortalSession(QDBusConnection bus, PortalOffers offers, std::filesystem::path tokenFile);
  ~PortalSession() override;

  State state() const { return state_; }
  // Asks for the session (keyboard, and the clipboard when wanted and
  // offered) when there is none; stateChanged() tells the outcome.
  void open();
  void wantClipboard() { clipboardWanted_ = true; }
  bool clipboardEnabled() const { return state_ == State::Ready && clipboardEnabled_; }
  // Why the last attempt failed, in Russian; empty when none did.
  const std::string& failure() const { return failure_; }

  // One key event (Ready only).
  void notifyKeysym(Keysym keysym, bool pressed);
  // The clipboard's contents from now on (Ready with the clipboard enabled).
  void setSelection(const std::string& utf8);

  const QDBusConnection& bus() const { return bus_; }

 signals:
  void stateChanged();

 private slots:
  void onResponse(const QDBusMessage& message);
  void onClosed(const QDBusMessage& message);
  void onSelectionTransfer(const QDBusMessage& message);

 private:
  enum class Stage { None, CreateSession, SelectDevices, Start };
  void request(Stage stage, const QString& method, QList<QVariant> arguments, QVariantMap options);
  void selectDevices();
  void start();
  void failed(const QString& why);
  void setState(State state);
  void forgetSession();

  QDBusConnection bus_;
  PortalOffers offers_;
  std::filesystem::path tokenFile_;
  State state_ = State::Closed;
  Stage stage_ = Stage::None;
  QString requestPath_;  // the Request object whose Response is awaited
  QString session_;      // the session's object path
  bool clipboardWanted_ = false;
  bool clipboardEnabled_ = false;
  std::string selection_;
  std::string failure_;
  unsigned tokens_ = 0;
};

}  // namespace terva::ident::portal
