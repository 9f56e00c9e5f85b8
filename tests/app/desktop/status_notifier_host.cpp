/*
 * Serves the StatusNotifier watcher on a test bus and acts as the host for the one item registered
 * with it. start exports this object's slots, signals and properties at the watcher path, follows
 * owner changes on the bus, then takes the watcher name. RegisterStatusNotifierItem records the
 * item's bus name and path, and a later registration replaces it; ownerChanged clears them once
 * that name leaves the bus. activate and clickMenuEntry send calls to the recorded item through
 * call.
 */
#include "status_notifier_host.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDateTime>
#include <QElapsedTimer>

#include <optional>

namespace terva::testing {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// One entry of a dbusmenu layout, (ia{sv}av), and its children.
std::optional<int> findEntry(const QDBusArgument& node, const QString& label) {
  std::optional<int> found;
  int id = 0;
  QVariantMap properties;
  node.beginStructure();
  node >> id >> properties;
  QString text = properties.value(QStringLiteral("label")).toString();
  text.remove(QLatin1Char('_'));  // the mnemonic marker
  if (text == label) found = id;
  node.beginArray();
  while (!node.atEnd()) {
    QDBusVariant child;
    node >> child;
    const auto inChild = findEntry(qvariant_cast<QDBusArgument>(child.variant()), label);
    // Every child is read even after a match, so the array and structure are consumed and closed
    // in order; the first match in preorder wins.
    if (!found) found = inChild;
  }
  node.endArray();
  node.endStructure();
  return found;
}

}  // namespace

StatusNotifierHost::StatusNotifierHost(const QDBusConnection& bus) : bus_(bus) {}

bool StatusNotifierHost::start() {
  if (!bus_.isConnected()) return false;
  if (!bus_.registerObject(kWatcherPath, this,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                               QDBusConnection::ExportAllProperties)) {
    return false;
  }
  // Connected before the name is taken; true only when both the object and then the name were
  // registered.
  connect(bus_.interface(), &QDBusConnectionInterface::serviceOwnerChanged, this, &StatusNotifierHost::ownerChanged);
  return bus_.registerService(kWatcherService);
}

QStringList StatusNotifierHost::RegisteredStatusNotifierItems() const {
  return hasItem() ? QStringList{service_ + path_} : QStringList{};
}

void StatusNotifierHost::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
  // Either a bus name (the item at /StatusNotifierItem) or an object path of the caller.
  if (service.startsWith(QLatin1Char('/'))) {
    // A bare path carries no bus name, so the caller's own name from the message is used.
    service_ = message.service();
    path_ = service;
  } else {
    service_ = service;
    path_ = QStringLiteral("/StatusNotifierItem");
  }
  // Counts each call, including repeat registrations of the same item.
  ++registrations_;
  emit StatusNotifierItemRegistered(service_ + path_);
}

void StatusNotifierHost::RegisterStatusNotifierHost(const QString&) {}

void StatusNotifierHost::ownerChanged(const QString& name, const QString&, const QString& newOwner) {
  // Only the recorded name losing its owner (new owner empty) clears the item; a name passed to
  // another owner keeps it.
  if (name != service_ || !newOwner.isEmpty()) return;
  const QString gone = service_ + path_;
  service_.clear();
  path_.clear();
  emit StatusNotifierItemUnregistered(gone);
}

QDBusMessage StatusNotifierHost::call(const QDBusMessage& message) {
  // Waits up to 5000 ms, handling events meanwhile so this process can still answer the item if it
  // calls the watcher during the call; a timeout gives an error reply.
  QDBusPendingCall pending = bus_.asyncCall(message, 5000);
  while (!pending.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return pending.reply();
}

bool StatusNotifierHost::activate(QString* error) {
  // `error` is written on every failure, so callers must pass a non-null pointer.
  if (!hasItem()) {
    *error = QStringLiteral("no item is registered");
    return false;
  }
  QDBusMessage m = QDBusMessage::createMethodCall(service_, path_, kItemInterface, QStringLiteral("Activate"));
  // Activate takes the click's x and y; 0, 0 is sent.
  m << 0 << 0;
  const QDBusMessage reply = call(m);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    *error = reply.errorMessage();
    return false;
  }
  return true;
}

bool StatusNotifierHost::clickMenuEntry(const QString& label, QString* error) {
  if (!hasItem()) {
    *error = QStringLiteral("no item is registered");
    return false;
  }
  QDBusMessage get = QDBusMessage::createMethodCall(service_, path_, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kItemInterface << QStringLiteral("Menu");
  const QDBusMessage menuReply = call(get);
  if (menuReply.type() == QDBusMessage::ErrorMessage || menuReply.arguments().isEmpty()) {
    *error = QStringLiteral("the item has no menu: ") + menuReply.errorMessage();
    return false;
  }
  // The Menu property comes back as a variant holding the menu's object path.
  const QString menuPath =
      qvariant_cast<QDBusObjectPath>(qvariant_cast<QDBusVariant>(menuReply.arguments().first()).variant()).path();

  QDBusMessage layout = QDBusMessage::createMethodCall(service_, menuPath, kMenuInterface, QStringLiteral("GetLayout"));
  // Parent id 0 is the root, depth -1 asks for every level, and the empty list asks for all
  // properties; the reply's second argument is the layout tree.
  layout << 0 << -1 << QStringList{};
  const QDBusMessage layoutReply = call(layout);
  if (layoutReply.type() == QDBusMessage::ErrorMessage || layoutReply.arguments().size() < 2) {
    *error = QStringLiteral("no menu layout: ") + layoutReply.errorMessage();
    return false;
  }
  const auto id = findEntry(qvariant_cast<QDBusArgument>(layoutReply.arguments().at(1)), label);
  if (!id) {
    *error = QStringLiteral("the menu has no entry ") + label;
    return false;
  }
  QDBusMessage event = QDBusMessage::createMethodCall(service_, menuPath, kMenuInterface, QStringLiteral("Event"));
  // Event takes the entry id, the event name, a variant of data and a timestamp in seconds.
  event << *id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
        << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
  const QDBusMessage eventReply = call(event);
  if (eventReply.type() == QDBusMessage::ErrorMessage) {
    *error = eventReply.errorMessage();
    return false;
  }
  return true;
}

}  // namespace terva::testing
