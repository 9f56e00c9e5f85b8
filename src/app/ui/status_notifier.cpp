/*
 * Reports whether a StatusNotifier host is registered by reading the watcher's
 * IsStatusNotifierHostRegistered property over the session bus.
 */
#include "app/ui/status_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace terva::app {

bool statusNotifierTrayPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
  QDBusMessage get = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
  // The call blocks for at most 1000 ms. No bus, an error reply, a timeout or an empty reply all
  // count as no tray.
  const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

}  // namespace terva::app
