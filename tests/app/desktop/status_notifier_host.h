#pragma once
// A StatusNotifier tray of the test's own, as the trays of KDE and of GNOME
// with AppIndicator are: the watcher service that programs register their
// tray icons with (org.kde.StatusNotifierWatcher, with a host registered),
// and the host's side, which activates an item as a click on its icon does
// and clicks entries of the item's menu (com.canonical.dbusmenu).
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

namespace terva::testing {

class StatusNotifierHost : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

 public:
  explicit StatusNotifierHost(const QDBusConnection& bus);
  // Takes the watcher's name and object on the bus; false when it could not.
  bool start();

  QStringList RegisteredStatusNotifierItems() const;
  bool IsStatusNotifierHostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }

  // Items registered so far, counting every registration (an icon shown,
  // hidden and shown again counts twice).
  int registrations() const { return registrations_; }
  // An item is registered and its owner is still on the bus.
  bool hasItem() const { return !service_.isEmpty(); }

  // A click on the icon, as this tray reports it: Activate on the item.
  bool activate(QString* error);
  // A click on the entry of the item's menu whose label is `label`.
  bool clickMenuEntry(const QString& label, QString* error);

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message);
  void RegisterStatusNotifierHost(const QString& service);

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  void ownerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
  // Calls and waits for the reply while this process keeps serving the bus.
  QDBusMessage call(const QDBusMessage& message);

  QDBusConnection bus_;
  QString service_;  // the bus name the item lives at
  QString path_;     // its object path
  int registrations_ = 0;
};

}  // namespace terva::testing
