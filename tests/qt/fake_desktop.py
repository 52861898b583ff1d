"""A stand-in for the desktop's notification service and tray host.

Owns org.freedesktop.Notifications and org.kde.StatusNotifierWatcher on the
session bus, records what the program asks of them, and, when a test says
so through org.tolvanix.TestDesktop, answers as a user would: clicks or
dismisses a notification, lets it expire, clicks the tray icon.

Signals go out from the owner of the names, as a real service's do; calls
into the program never wait for its answer, so a message box that a click
opens cannot block this service.

The notification service renders no markup unless told to, and can start
later than the program or start again with other capabilities, as a daemon
that is restarted does (StartNotifications). It can be slow to answer Notify
(NotifyDelay), as a busy daemon is; it replaces a notification that is still
on screen when asked to, and gives a new id otherwise, as the freedesktop.org
notification protocol has it. The tray host can go away and come back, as a
panel that restarts does (TrayHost).

Run: python3 fake_desktop.py [--notifications-later]   (stops on SIGTERM)
"""

import json
import signal
import sys

from gi.repository import Gio, GLib

NOTIFICATIONS_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>"""

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>"""

CONTROL_XML = """
<node>
  <interface name="org.tolvanix.TestDesktop">
    <method name="Notifications"><arg type="s" direction="out"/></method>
    <method name="TrayItems"><arg type="s" direction="out"/></method>
    <method name="Click"><arg type="u" direction="in"/></method>
    <method name="Close"><arg type="u" direction="in"/><arg type="u" direction="in"/></method>
    <method name="TrayClick"><arg type="s" direction="in"/></method>
    <method name="StartNotifications"><arg type="as" direction="in"/></method>
    <method name="CapabilitiesAsked"><arg type="u" direction="out"/></method>
    <method name="NotifyDelay"><arg type="u" direction="in"/></method>
    <method name="OnScreen"><arg type="s" direction="out"/></method>
    <method name="TrayHost">
      <arg type="b" direction="in"/><arg type="b" direction="in"/>
    </method>
  </interface>
</node>"""

NOTIFICATIONS_PATH = '/org/freedesktop/Notifications'
WATCHER_PATH = '/StatusNotifierWatcher'
CONTROL_PATH = '/org/tolvanix/TestDesktop'
NOTIFICATIONS = 'org.freedesktop.Notifications'
WATCHER = 'org.kde.StatusNotifierWatcher'
NAMES = (NOTIFICATIONS, WATCHER, 'org.tolvanix.TestDesktop')


class FakeDesktop:
    def __init__(self, bus):
        self.bus = bus
        self.notifications = []   # every Notify call, in order
        self.on_screen = []       # ids of the notifications that stand
        self.next_id = 1
        self.notify_delay_ms = 0
        self.host_registered = True
        self.items = []           # registered tray items: (bus name, path)
        self.capabilities = ['body', 'actions']
        self.capabilities_asked = 0

    # -- org.freedesktop.Notifications --------------------------------------
    def notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        if replaces in self.on_screen:
            nid = replaces
        else:
            nid = self.next_id
            self.next_id += 1
            self.on_screen.append(nid)
        self.notifications.append({
            'id': nid, 'app': app, 'replaces': replaces, 'icon': icon,
            'summary': summary, 'body': body, 'actions': list(actions),
            'hints': {k: str(v) for k, v in hints.items()}, 'timeout': timeout,
            'answered': False})
        return nid

    def emit(self, name, params):
        self.bus.emit_signal(None, NOTIFICATIONS_PATH, 'org.freedesktop.Notifications',
                             name, params)

    def later(self, fn, *args):
        GLib.idle_add(lambda: fn(*args) and False)

    def click(self, nid):
        # What a notification service does on a click: the default action,
        # then the notification goes away as dismissed.
        self.emit('ActionInvoked', GLib.Variant('(us)', (nid, 'default')))
        self.close(nid, 2)

    def close(self, nid, reason):
        if nid in self.on_screen:
            self.on_screen.remove(nid)
        self.emit('NotificationClosed', GLib.Variant('(uu)', (nid, reason)))

    def tray_click(self, button):
        method = {'left': 'Activate', 'right': 'ContextMenu'}[button]
        for name, path in self.items:
            # Fire and forget: the program may answer with a message box.
            self.bus.call(name, path, 'org.kde.StatusNotifierItem', method,
                          GLib.Variant('(ii)', (0, 0)), None,
                          Gio.DBusCallFlags.NO_AUTO_START, -1, None, None, None)

    # -- dispatch ------------------------------------------------------------
    def on_call(self, conn, sender, path, iface, method, params, invocation):
        args = params.unpack()
        reply = None
        if iface == 'org.freedesktop.Notifications':
            if method == 'GetCapabilities':
                self.capabilities_asked += 1
                reply = GLib.Variant('(as)', (self.capabilities,))
            elif method == 'GetServerInformation':
                reply = GLib.Variant('(ssss)', ('fake', 'tolvanix-tests', '1', '1.2'))
            elif method == 'Notify':
                reply = GLib.Variant('(u)', (self.notify(*args),))
                record = self.notifications[-1]

                def answer():
                    record['answered'] = True
                    invocation.return_value(reply)
                    return False
                if self.notify_delay_ms:
                    GLib.timeout_add(self.notify_delay_ms, answer)
                else:
                    answer()
                return
            elif method == 'CloseNotification':
                self.later(self.close, args[0], 3)
        elif iface == 'org.kde.StatusNotifierWatcher':
            if method == 'RegisterStatusNotifierItem':
                service = args[0]
                item = (service, '/StatusNotifierItem') if not service.startswith('/') \
                    else (sender, service)
                self.items.append(item)
                conn.emit_signal(None, WATCHER_PATH, iface, 'StatusNotifierItemRegistered',
                                 GLib.Variant('(s)', (item[0],)))
        elif iface == 'org.tolvanix.TestDesktop':
            if method == 'Notifications':
                reply = GLib.Variant('(s)', (json.dumps(self.notifications),))
            elif method == 'TrayItems':
                reply = GLib.Variant('(s)', (json.dumps(self.items),))
            elif method == 'Click':
                self.later(self.click, args[0])
            elif method == 'Close':
                self.later(self.close, args[0], args[1])
            elif method == 'TrayClick':
                self.later(self.tray_click, args[0])
            elif method == 'StartNotifications':
                self.start_notifications(args[0])
            elif method == 'CapabilitiesAsked':
                reply = GLib.Variant('(u)', (self.capabilities_asked,))
            elif method == 'NotifyDelay':
                self.notify_delay_ms = args[0]
            elif method == 'OnScreen':
                reply = GLib.Variant('(s)', (json.dumps(self.on_screen),))
            elif method == 'TrayHost':
                self.tray_host(*args)
        invocation.return_value(reply)

    def start_notifications(self, capabilities):
        """The notification service (re)starts: the name changes hands, and
        its new owner has these capabilities."""
        self.capabilities = list(capabilities)
        release_name(self.bus, NOTIFICATIONS)
        request_name(self.bus, NOTIFICATIONS)

    def tray_host(self, present, with_watcher):
        """The notification area goes away or comes back, as a panel that
        restarts does. With the watcher (a panel that holds it), the items
        go too and must register again; without it (a desktop that keeps
        its watcher apart, as KDE does), only the host comes and goes."""
        if with_watcher:
            if present:
                request_name(self.bus, WATCHER)
            else:
                self.items = []
                release_name(self.bus, WATCHER)
        else:
            self.host_registered = present
            self.bus.emit_signal(None, WATCHER_PATH, WATCHER, 'StatusNotifierHost' +
                                 ('Registered' if present else 'Unregistered'), None)

    def on_get_property(self, conn, sender, path, iface, name):
        return {
            'RegisteredStatusNotifierItems': GLib.Variant('as', [i[0] for i in self.items]),
            'IsStatusNotifierHostRegistered': GLib.Variant('b', self.host_registered),
            'ProtocolVersion': GLib.Variant('i', 0),
        }.get(name)


def _call_bus(bus, method, params):
    bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                  method, params, None, Gio.DBusCallFlags.NONE, -1, None)


def request_name(bus, name):
    _call_bus(bus, 'RequestName', GLib.Variant('(su)', (name, 4)))


def release_name(bus, name):
    _call_bus(bus, 'ReleaseName', GLib.Variant('(s)', (name,)))


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    desktop = FakeDesktop(bus)
    for xml, path in ((NOTIFICATIONS_XML, NOTIFICATIONS_PATH), (WATCHER_XML, WATCHER_PATH),
                      (CONTROL_XML, CONTROL_PATH)):
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        bus.register_object(path, info, desktop.on_call, desktop.on_get_property, None)
    loop = GLib.MainLoop()
    later = '--notifications-later' in sys.argv[1:]
    for name in NAMES:
        if not (later and name == NOTIFICATIONS):
            request_name(bus, name)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    print('ready', flush=True)
    loop.run()
    return 0


if __name__ == '__main__':
    sys.exit(main())
