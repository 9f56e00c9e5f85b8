#pragma once
// Whether the desktop's tray is a StatusNotifier tray (KDE, GNOME with
// AppIndicator): a StatusNotifierWatcher with a host registered on the
// session bus, which is also when Qt's tray icon speaks StatusNotifierItem.
// Such a tray reports a click on the icon as its activation, never as a
// double-click.

namespace terva::app {

// Asks the session bus (a short blocking call); false without a bus.
bool statusNotifierTrayPresent();

}  // namespace terva::app
