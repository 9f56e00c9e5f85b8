#!/usr/bin/env python3
"""A desktop portal of the tests' own, on a private session bus.

It serves org.freedesktop.portal.RemoteDesktop (and, when asked,
org.freedesktop.portal.Clipboard and KDE's org.kde.keyboard layouts) the way
xdg-desktop-portal does, without asking anyone, and writes every call it gets
as one JSON object a line to the log file. It prints "ready" once its names
are on the bus.
"""
import argparse
import json
import os
import sys
import threading

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DESKTOP = "org.freedesktop.portal.Desktop"
OBJECT = "/org/freedesktop/portal/desktop"
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
CLIPBOARD = "org.freedesktop.portal.Clipboard"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "org.terva.FakePortal"


def plain(value):
    """dbus-python values as JSON ones."""
    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    return str(value)


class Log:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8")
        self.lock = threading.Lock()

    def write(self, **entry):
        with self.lock:
            self.file.write(json.dumps(entry, ensure_ascii=False) + "\n")
            self.file.flush()


def sender_path(sender):
    return sender[1:].replace(".", "_")


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.path = path
        self.portal = portal

    @dbus.service.method(SESSION)
    def Close(self):
        self.portal.log.write(call="Close", session=self.path)
        self.portal.forget(self)

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


class Portal(dbus.service.Object):
    def __init__(self, bus, args, log):
        super().__init__(bus, OBJECT)
        self.bus = bus
        self.args = args
        self.log = log
        self.sessions = {}
        self.clipboard_requested = set()
        self.serial = 0

    def forget(self, session):
        self.sessions.pop(session.path, None)
        session.remove_from_connection()

    def respond(self, sender, options, code, results):
        token = str(options.get("handle_token", "t%d" % len(self.sessions)))
        path = "%s/request/%s/%s" % (OBJECT, sender_path(sender), token)
        request = Request(self.bus, path)

        def answer():
            request.Response(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
            request.remove_from_connection()
            return False

        # After the method's own reply, as the real portal does.
        GLib.timeout_add(5, answer)
        return dbus.ObjectPath(path)

    # RemoteDesktop

    @dbus.service.method(REMOTE_DESKTOP, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        self.log.write(call="CreateSession", options=plain(options))
        token = str(options.get("session_handle_token", "s%d" % len(self.sessions)))
        path = "%s/session/%s/%s" % (OBJECT, sender_path(sender), token)
        self.sessions[path] = Session(self.bus, path, self)
        # A string, as xdg-desktop-portal 1.16 gives it.
        return self.respond(sender, options, 0, {"session_handle": dbus.String(path)})

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        self.log.write(call="SelectDevices", session=str(session), options=plain(options))
        return self.respond(sender, options, 0, {})

    @dbus.service.method(REMOTE_DESKTOP, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent_window, options, sender=None):
        self.log.write(call="Start", session=str(session))
        if self.args.start_code != 0:
            # 1: the user said no; 2: the dialog ended some other way.
            return self.respond(sender, options, self.args.start_code, {})
        results = {"devices": dbus.UInt32(1)}
        if self.args.version >= 2:
            results["clipboard_enabled"] = dbus.Boolean(str(session) in self.clipboard_requested)
            results["restore_token"] = dbus.String("token-%d" % (len(self.sessions)))
        return self.respond(sender, options, 0, results)

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}iu")
    def NotifyKeyboardKeysym(self, session, options, keysym, state):
        known = str(session) in self.sessions
        self.log.write(call="key", session=str(session), keysym=int(keysym), state=int(state), known=known)

    # Clipboard

    def clipboard_only(self):
        if not self.args.clipboard:
            raise dbus.exceptions.DBusException("no clipboard here", name="org.freedesktop.DBus.Error.UnknownMethod")

    @dbus.service.method(CLIPBOARD, in_signature="oa{sv}")
    def RequestClipboard(self, session, options):
        self.clipboard_only()
        self.log.write(call="RequestClipboard", session=str(session))
        self.clipboard_requested.add(str(session))

    @dbus.service.method(CLIPBOARD, in_signature="oa{sv}")
    def SetSelection(self, session, options):
        self.clipboard_only()
        self.log.write(call="SetSelection", session=str(session), options=plain(options))
        self.serial += 1
        serial = self.serial
        # Another program pastes at once.
        GLib.timeout_add(5, lambda: self.SelectionTransfer(session, "text/plain;charset=utf-8", dbus.UInt32(serial)) and False)

    @dbus.service.signal(CLIPBOARD, signature="osu")
    def SelectionTransfer(self, session, mime_type, serial):
        pass

    @dbus.service.method(CLIPBOARD, in_signature="ou", out_signature="h")
    def SelectionWrite(self, session, serial):
        self.clipboard_only()
        read_end, write_end = os.pipe()

        def read_all():
            data = b""
            while True:
                chunk = os.read(read_end, 4096)
                if not chunk:
                    break
                data += chunk
            os.close(read_end)
            self.log.write(call="pasted", serial=int(serial), text=data.decode("utf-8", "replace"))

        threading.Thread(target=read_all, daemon=True).start()
        fd = dbus.types.UnixFd(write_end)
        os.close(write_end)
        return fd

    @dbus.service.method(CLIPBOARD, in_signature="oub")
    def SelectionWriteDone(self, session, serial, success):
        self.log.write(call="SelectionWriteDone", serial=int(serial), success=bool(success))

    # Properties

    def properties(self, interface):
        if interface == REMOTE_DESKTOP:
            return {"AvailableDeviceTypes": dbus.UInt32(7), "version": dbus.UInt32(self.args.version)}
        if interface == CLIPBOARD and self.args.clipboard:
            return {"version": dbus.UInt32(1)}
        raise dbus.exceptions.DBusException("no interface " + interface,
                                            name="org.freedesktop.DBus.Error.UnknownInterface")

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        values = self.properties(str(interface))
        if str(name) not in values:
            raise dbus.exceptions.DBusException("no property " + name,
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return values[str(name)]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties(str(interface))

    # What the desktop does on its own, when the test says so

    @dbus.service.method(CONTROL)
    def CloseSessions(self):
        for session in list(self.sessions.values()):
            session.Closed(dbus.Dictionary({}, signature="sv"))
            self.forget(session)


class Layouts(dbus.service.Object):
    """KDE's keyboard layouts (org.kde.KeyboardLayouts)."""

    def __init__(self, bus, names, active, log):
        super().__init__(bus, "/Layouts")
        self.names = names
        self.active = active
        self.log = log

    @dbus.service.method("org.kde.KeyboardLayouts", out_signature="a(sss)")
    def getLayoutsList(self):
        return [(n, n, n) for n in self.names]

    @dbus.service.method("org.kde.KeyboardLayouts", out_signature="u")
    def getLayout(self):
        return dbus.UInt32(self.active)

    @dbus.service.method("org.kde.KeyboardLayouts", in_signature="u", out_signature="b")
    def setLayout(self, index):
        self.log.write(call="setLayout", index=int(index))
        self.active = int(index)
        return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--version", type=int, default=1)
    parser.add_argument("--clipboard", action="store_true")
    parser.add_argument("--start-code", type=int, default=0)
    parser.add_argument("--kde-layouts", default="")
    parser.add_argument("--kde-active", type=int, default=0)
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    log = Log(args.log)
    names = [dbus.service.BusName(DESKTOP, bus, do_not_queue=True)]
    portal = Portal(bus, args, log)
    layouts = None
    if args.kde_layouts:
        names.append(dbus.service.BusName("org.kde.keyboard", bus, do_not_queue=True))
        layouts = Layouts(bus, args.kde_layouts.split(","), args.kde_active, log)
    print("ready", flush=True)
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN, lambda *a: loop.quit())
    loop.run()
    del portal, layouts, names


if __name__ == "__main__":
    main()
