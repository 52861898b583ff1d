"""The real tolvanix on a desktop: an X display, a session bus, a clipboard.

Run through session.sh, which gives a private Xvfb and a private session bus
on which no service starts by itself. Each test starts what it needs: the
stand-in notification service and tray host (fake_desktop.py), a real nginx
on loopback, a real GNOME Keyring, a real window manager; and stops them by
their process ids.

What the program does is seen only where a user would see its effects: the
requests at nginx, the notifications it asks for, the tray icon it
registers, the windows on the display, pref.ini, the autostart entry, and
the addresses handed to the desktop's opener (a stand-in xdg-open).
"""

import base64
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'peers'))

from gi.repository import Gio, GLib  # noqa: E402

from servers import (NAMED_AS, NAMED_FILE, NO_HEAD_FILE, Nginx,  # noqa: E402
                     basic_credentials)

PROGRAM = os.environ.get('TOLVANIX', '')
LIMIT = 20  # seconds to wait for any one thing before failing

PROXY_USER, PROXY_PASSWORD = 'boris', 'Kx9-proxy-WOMBAT-7730'
SITE_USER = 'anna'
KEYRING_PASSWORD = 'unlock-me'


def wait_for(what, probe, limit=LIMIT):
    deadline = time.monotonic() + limit
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f'gave up waiting for {what}')
        time.sleep(0.05)


def stop_process(process, grace=10):
    """Ends a process that a test started, by its id; its group too."""
    if process is None or process.poll() is not None:
        return
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(grace)
            return
        except subprocess.TimeoutExpired:
            continue


def xdotool(*args):
    result = subprocess.run(['xdotool', *args], capture_output=True, text=True, timeout=LIMIT)
    return result.stdout.split()


class FakeDesktop:
    """fake_desktop.py, and the test's side of its control interface."""

    NAME, PATH, IFACE = ('org.tolvanix.TestDesktop', '/org/tolvanix/TestDesktop',
                         'org.tolvanix.TestDesktop')

    def __init__(self, *options):
        self.process = subprocess.Popen(
            [sys.executable, '-B', os.path.join(HERE, 'fake_desktop.py'), *options],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, start_new_session=True)
        if self.process.stdout.readline().strip() != b'ready':
            stop_process(self.process)
            raise RuntimeError('the stand-in desktop services did not start')
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def _call(self, method, args=None, out=None):
        reply = self.bus.call_sync(self.NAME, self.PATH, self.IFACE, method, args,
                                   GLib.VariantType(out) if out else None,
                                   Gio.DBusCallFlags.NONE, LIMIT * 1000, None)
        return reply.unpack()[0] if out else None

    def notifications(self):
        return json.loads(self._call('Notifications', out='(s)'))

    def tray_items(self):
        return json.loads(self._call('TrayItems', out='(s)'))

    def wait_notification(self, what, match):
        def probe():
            return next((n for n in self.notifications() if match(n)), None)
        return wait_for(what, probe)

    def click(self, nid):
        self._call('Click', GLib.Variant('(u)', (nid,)))

    def close(self, nid, reason):
        self._call('Close', GLib.Variant('(uu)', (nid, reason)))

    def tray_click(self, button):
        self._call('TrayClick', GLib.Variant('(s)', (button,)))

    def start_notifications(self, capabilities):
        """The notification service starts, or starts again, with these."""
        self._call('StartNotifications', GLib.Variant('(as)', (capabilities,)))

    def capabilities_asked(self):
        return self._call('CapabilitiesAsked', out='(u)')

    def notify_delay(self, ms):
        """The service answers Notify this much later (it shows at once)."""
        self._call('NotifyDelay', GLib.Variant('(u)', (ms,)))

    def on_screen(self):
        """The ids of the notifications that stand, oldest first."""
        return json.loads(self._call('OnScreen', out='(s)'))

    def tray_host(self, present, with_watcher):
        """The notification area goes away, or comes back (see fake_desktop)."""
        self._call('TrayHost', GLib.Variant('(bb)', (present, with_watcher)))

    def stop(self):
        stop_process(self.process)
        self.process.stdout.close()


class Tolvanix:
    """A copy of the program in a folder of its own, with pref.ini beside it
    (where the program keeps its settings when the folder takes files), and
    a home of its own."""

    def __init__(self, root, ini=None):
        self.root = root
        self.bin = os.path.join(root, 'bin')
        self.program = os.path.join(self.bin, 'tolvanix')
        self.ini_path = os.path.join(self.bin, 'pref.ini')
        self.opened_path = os.path.join(root, 'opened.txt')
        self.autostart_path = os.path.join(root, 'config', 'autostart', 'tolvanix.desktop')
        if not os.path.exists(self.program):
            # The user's own folder that no one else may write to, whatever
            # the umask: the program keeps pref.ini only in such a one.
            os.makedirs(self.bin)
            os.chmod(self.bin, 0o755)
            shutil.copy2(PROGRAM, self.program)
            if ini is not None:
                with open(self.ini_path, 'wb') as f:
                    f.write(ini.replace('\n', '\r\n').encode())
            fakebin = os.path.join(root, 'fakebin')
            os.makedirs(fakebin)
            opener = os.path.join(fakebin, 'xdg-open')
            with open(opener, 'w') as f:
                f.write('#!/bin/sh\nprintf \'%s\\n\' "$@" >> "$TOLVANIX_OPENED"\n')
            os.chmod(opener, stat.S_IRWXU)
            for d in ('home', 'config', 'data', 'cache', 'run'):
                os.makedirs(os.path.join(root, d), mode=0o700, exist_ok=True)
        self.env = dict(os.environ)
        for name in ('XDG_CURRENT_DESKTOP', 'DESKTOP_SESSION', 'KDE_FULL_SESSION',
                     'GNOME_DESKTOP_SESSION_ID', 'BROWSER', 'QT_QPA_PLATFORM'):
            self.env.pop(name, None)
        self.env.update({
            'HOME': os.path.join(root, 'home'),
            'XDG_CONFIG_HOME': os.path.join(root, 'config'),
            'XDG_DATA_HOME': os.path.join(root, 'data'),
            'XDG_CACHE_HOME': os.path.join(root, 'cache'),
            'XDG_RUNTIME_DIR': os.path.join(root, 'run'),
            'PATH': os.path.join(root, 'fakebin') + os.pathsep + os.environ['PATH'],
            'TOLVANIX_OPENED': self.opened_path,
        })
        self.process = None
        self.log = None

    def start(self):
        self.log = open(os.path.join(self.root, f'program-{time.monotonic_ns()}.log'), 'wb')
        self.process = subprocess.Popen([self.program], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        return self

    def windows(self, name='^Tolvanix$'):
        return xdotool('search', '--all', '--onlyvisible', '--pid', str(self.process.pid),
                       '--name', name)

    def wait_window(self, name='^Tolvanix$'):
        return wait_for(f'a window named {name}', lambda: self.windows(name))[0]

    def wait_exit(self):
        return self.process.wait(LIMIT)

    def terminate(self, sig=signal.SIGTERM):
        """Ends the program as the end of the desktop session does."""
        self.process.send_signal(sig)
        return self.wait_exit()

    def stop(self):
        stop_process(self.process)
        if self.log:
            self.log.close()

    def ini(self):
        with open(self.ini_path, 'rb') as f:
            return f.read().decode()

    def ini_value(self, section, key):
        current = None
        for line in self.ini().split('\r\n'):
            if line.startswith('['):
                current = line.strip('[]')
            elif current == section and line.startswith(key + '='):
                return line[len(key) + 1:]
        return None

    def opened(self):
        try:
            with open(self.opened_path) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def output(self):
        with open(self.log.name, errors='replace') as f:
            return f.read()


def window_state(window):
    """How the X server and the window manager see a window: its map state
    (IsViewable, IsUnMapped), its ICCCM state (Normal, Iconic, Withdrawn,
    or None before a window manager managed it), and whether it is the
    active window."""
    info = subprocess.run(['xwininfo', '-id', window], capture_output=True, text=True,
                          timeout=LIMIT).stdout
    mapped = next((line.split(':', 1)[1].strip() for line in info.splitlines()
                   if 'Map State:' in line), None)
    prop = subprocess.run(['xprop', '-id', window, 'WM_STATE'], capture_output=True, text=True,
                          timeout=LIMIT).stdout
    wm_state = next((line.split(':', 1)[1].strip() for line in prop.splitlines()
                     if 'window state:' in line), None)
    active = xdotool('getactivewindow')
    return mapped, wm_state, bool(active) and int(active[0]) == int(window)


class WindowManager:
    """A real window manager on the test's display (xfwm4, as on an Xfce
    desktop): it maps windows in the state their hints ask for, iconifies
    and withdraws them, and reports what it did, as on a user's desktop."""

    def __init__(self, root):
        program = shutil.which('xfwm4')
        if not program:
            raise AssertionError('xfwm4 is missing (dev/packages.sh installs it)')
        home = os.path.join(root, 'window-manager')
        os.makedirs(home, mode=0o700, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, 'config'),
                   XDG_CACHE_HOME=os.path.join(home, 'cache'))
        self.process = subprocess.Popen(
            [program, '--compositor=off', '--sm-client-disable'], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)

        def managing():
            found = subprocess.run(['xprop', '-root', '_NET_SUPPORTING_WM_CHECK'],
                                   capture_output=True, text=True, timeout=LIMIT).stdout
            return 'window id #' in found and self.process.poll() is None
        wait_for('the window manager', managing)

    def stop(self):
        stop_process(self.process)


def press_return(window):
    xdotool('windowfocus', '--sync', window)
    xdotool('key', '--clearmodifiers', 'Return')


def turn_site_login_on(window):
    """With the keyboard, as the box is never stored: from "Get Size !",
    which has the focus at the start, Tab to the site login box."""
    xdotool('windowfocus', '--sync', window)
    xdotool('key', '--clearmodifiers', 'Tab', 'Tab', 'Tab', 'Tab', 'space')


class DesktopTest(unittest.TestCase):
    def setUp(self):
        if not PROGRAM:
            self.skipTest('TOLVANIX is not set')
        self.root = tempfile.mkdtemp(prefix='tolvanix-e2e-')
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.clipboard_owners = []
        self.addCleanup(self._stop_clipboard)
        self.desktop = FakeDesktop()
        self.addCleanup(self.desktop.stop)
        self.nginx = Nginx()
        self.nginx.start()
        self.addCleanup(self.nginx.stop)

    def _stop_clipboard(self):
        for owner in self.clipboard_owners:
            stop_process(owner)

    def program(self, ini=None):
        app = Tolvanix(self.root, ini)
        self.addCleanup(self._stop_app, app)
        return app

    def _stop_app(self, app):
        app.stop()
        if app.log and app.output().strip():
            sys.stderr.write(f'--- output of {app.program}:\n{app.output()}\n')

    def copy(self, text):
        """Puts text on the clipboard, as copying it in any program does."""
        owner = subprocess.Popen(['xclip', '-selection', 'clipboard', '-quiet'],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
        owner.stdin.write(text.encode())
        owner.stdin.close()
        self.clipboard_owners.append(owner)

    def wait_request(self, path):
        seen = []

        def probe():
            seen.extend(self.nginx.site_log.new_entries())
            return next((e for e in seen
                         if e['method'] == 'HEAD' and e['uri'].endswith(path)), None)
        return wait_for(f'HEAD {path} at nginx', probe)

    def start_loaded(self, app):
        # A program started before in the same test left its icon listed:
        # only a new one says that this program has loaded (and watches the
        # clipboard).
        before = len(self.desktop.tray_items() or [])
        app.start()
        main = app.wait_window()
        wait_for('the tray icon', lambda: len(self.desktop.tray_items() or []) > before)
        return main

    # -----------------------------------------------------------------------

    def test_a_copied_link_is_sized_at_once_and_its_dismissed_balloon_opens_it(self):
        app = self.program('[Form]\nAutoSize=1\nConnectingMessage=0\n')
        os.makedirs(os.path.dirname(app.autostart_path))
        with open(app.autostart_path, 'w') as f:
            f.write('[Desktop Entry]\nType=Application\nName=Tolvanix\nExec=/old/place/tolvanix\n')
        self.start_loaded(app)
        # Autostart on: the entry now starts the program from where it is.
        with open(app.autostart_path) as f:
            self.assertIn(f'Exec={app.program}\n', f.read())

        url = self.nginx.url('/files/1048576.bin')
        self.copy(url)
        self.wait_request('/files/1048576.bin')
        result = self.desktop.wait_notification(
            'the result balloon', lambda n: n['summary'] == '1048576.bin')
        self.assertTrue(result['body'].startswith('1,024 KB - 1048576.bin\nResponse time: '),
                        result['body'])
        self.assertTrue(result['body'].endswith('\n' + '-' * 32 + '\nRIGHT CLICK TO DOWNLOAD'))
        self.assertEqual(result['timeout'], 3000)
        self.assertEqual(result['actions'][0], 'default')
        self.assertEqual(result['hints']['image-path'], 'dialog-information')

        # Expired: no act of the user's, nothing opens. Dismissed with no
        # link balloon pending: the address opens (and only that one: the
        # signals come in order, so the expiry was seen before).
        self.desktop.close(result['id'], 1)
        second = self.nginx.url('/files/1025.bin')
        self.copy(second)
        result = self.desktop.wait_notification(
            'the second result balloon', lambda n: n['summary'] == '1025.bin')
        self.desktop.close(result['id'], 2)
        self.assertEqual(wait_for('the address opened', app.opened), [second])

        self.assertEqual(app.terminate(), 0)
        self.assertEqual(app.ini(),
                         '[Form]\r\nAutoSize=1\r\nConnectingMessage=0\r\nCachedLinkMessage=1\r\n'
                         'MinOrNorm=0\r\nVisible=True\r\n'
                         '[Prox]\r\nProxyName=localhost:8080\r\n'
                         '[Auzh]\r\nSiteAuzhName=\r\nSiteAuzhPass=\r\nAuzhName=\r\nAuzhPass=\r\n')
        self.assertTrue(os.path.exists(app.autostart_path))

    def test_a_fast_answer_replaces_the_connecting_balloon_before_its_id_is_known(self):
        app = self.program('[Form]\nAutoSize=1\nConnectingMessage=1\n')
        self.start_loaded(app)
        # A busy notification service: it shows each notification at once,
        # but tells its id only after the server has answered the query.
        self.desktop.notify_delay(1000)
        url = self.nginx.url('/files/1048576.bin')
        self.copy(url)
        result = self.desktop.wait_notification(
            'the result balloon', lambda n: n['summary'] == '1048576.bin' and n['answered'])
        connecting = self.desktop.wait_notification(
            'the connecting balloon', lambda n: n['summary'] == 'Пожалуста подождите...')
        # One balloon at a time: the result took the connecting one's place.
        self.assertEqual(result['replaces'], connecting['id'])
        self.assertEqual(self.desktop.on_screen(), [result['id']])
        self.assertEqual(len(self.desktop.notifications()), 2)

        # The user dismisses every notification the program ever had: the
        # address opens once, for the latest.
        for nid in sorted({n['id'] for n in self.desktop.notifications()}):
            self.desktop.close(nid, 2)
        self.assertEqual(wait_for('the address opened', app.opened), [url])
        time.sleep(1)  # a second opening would come by now
        self.assertEqual(app.opened(), [url])
        self.assertEqual(app.terminate(), 0)

    def test_a_link_that_refuses_head_and_a_download_the_server_names(self):
        app = self.program('[Form]\nAutoSize=1\nConnectingMessage=0\n')
        self.start_loaded(app)
        # HEAD gets 405: the size comes from one GET for the first byte.
        path = f'/no-head/{NO_HEAD_FILE}'
        self.copy(self.nginx.url(path))
        result = self.desktop.wait_notification(
            'the result balloon', lambda n: n['summary'] == NO_HEAD_FILE)
        self.assertTrue(result['body'].startswith(f'2 KB - {NO_HEAD_FILE}\nResponse time: '),
                        result['body'])
        seen = []

        def both_asked():
            seen.extend((e['method'], e['uri'], e['range'], e['status'])
                        for e in self.nginx.site_log.new_entries())
            return len(seen) >= 2
        wait_for('HEAD and GET at nginx', both_asked)
        self.assertEqual(seen, [('HEAD', path, '', '405'), ('GET', path, 'bytes=0-0', '206')])
        # Content-Disposition names the download, in the balloon and the result line.
        self.copy(self.nginx.url(f'/named/{NAMED_FILE}'))
        result = self.desktop.wait_notification(
            'the named result balloon', lambda n: n['summary'] == NAMED_AS)
        self.assertTrue(result['body'].startswith(f'3 KB - {NAMED_AS}\n'), result['body'])
        self.assertEqual(app.terminate(), 0)

    def test_an_https_link_is_sized_and_a_bad_certificate_refused(self):
        app = self.program('[Form]\nAutoSize=1\nConnectingMessage=0\n')
        # The tests' CA among the system's roots, as a company's own CA is
        # added for OpenSSL programs.
        app.env['SSL_CERT_FILE'] = self.nginx.bundle_with_test_ca()
        self.start_loaded(app)
        self.copy(self.nginx.https_url('/files/1025.bin'))
        result = self.desktop.wait_notification(
            'the result balloon', lambda n: n['summary'] == '1025.bin')
        self.assertTrue(result['body'].startswith('1 KB - 1025.bin\nResponse time: '),
                        result['body'])
        self.copy(self.nginx.https_url('/files/2560.bin', self.nginx.tls_other_name_port))
        error = self.desktop.wait_notification(
            'the error balloon', lambda n: n['summary'] == 'Error 12038')
        self.assertEqual(error['body'], 'Certificate is for another name')
        self.assertEqual(app.terminate(), 0)

    def test_a_link_cached_balloon_click_sizes_it_and_the_tray_closes_the_program(self):
        app = self.program()  # a first start: no pref.ini yet
        main = self.start_loaded(app)
        url = self.nginx.url('/files/2560.bin')
        self.copy(url)
        cached = self.desktop.wait_notification(
            'the link balloon', lambda n: n['summary'] == 'Link cached')
        self.assertEqual(cached['body'], '2560.bin\n\n' + '-' * 29 + '\nCLICK TO GET INFO')
        self.assertEqual(cached['timeout'], 2000)
        self.desktop.click(cached['id'])
        self.wait_request('/files/2560.bin')
        result = self.desktop.wait_notification(
            'the result balloon', lambda n: n['summary'] == '2560.bin')
        self.assertTrue(result['body'].startswith('2 KB - 2560.bin\n'), result['body'])
        # The connecting balloon came first and gave way to the result.
        connecting = self.desktop.wait_notification(
            'the connecting balloon', lambda n: n['summary'] == 'Пожалуста подождите...')
        self.assertEqual(connecting['body'], 'Соединение с сервером')
        self.assertEqual(app.opened(), [])

        # Right click on the tray icon, and Yes.
        self.desktop.tray_click('right')
        question = wait_for('the question', lambda: [w for w in app.windows() if w != main])[0]
        press_return(question)
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(app.ini_value('Form', 'Visible'), 'True')
        self.assertEqual(app.ini_value('Form', 'MinOrNorm'), '0')
        self.assertEqual(app.ini_value('Form', 'ConnectingMessage'), '1')
        self.assertEqual(app.ini_value('Prox', 'ProxyName'), 'localhost:8080')
        self.assertFalse(os.path.exists(app.autostart_path))

    def test_started_in_the_tray_a_left_click_brings_the_window_back(self):
        app = self.program('[Form]\nMinOrNorm=1\nVisible=False\n')
        app.start()
        wait_for('the tray icon', self.desktop.tray_items)
        self.assertEqual(app.windows(), [])
        self.desktop.tray_click('left')
        app.wait_window()
        self.assertEqual(app.terminate(signal.SIGHUP), 0)  # its terminal went away
        self.assertEqual(app.ini_value('Form', 'MinOrNorm'), '0')
        self.assertEqual(app.ini_value('Form', 'Visible'), 'True')

    def test_started_in_the_tray_one_click_shows_the_window_under_a_window_manager(self):
        wm = WindowManager(self.root)
        self.addCleanup(wm.stop)
        app = self.program('[Form]\nMinOrNorm=1\nVisible=False\n')
        app.start()
        wait_for('the tray icon', self.desktop.tray_items)
        self.desktop.tray_click('left')
        main = app.wait_window()
        # Mapped, restored and focused, and it stays so: the window
        # manager's late answers to the showing must not send it back.
        wait_for('the window normal and focused',
                 lambda: window_state(main) == ('IsViewable', 'Normal', True))
        time.sleep(1)
        self.assertEqual(window_state(main), ('IsViewable', 'Normal', True))
        self.assertEqual(app.terminate(), 0)
        self.assertEqual(app.ini_value('Form', 'MinOrNorm'), '0')
        self.assertEqual(app.ini_value('Form', 'Visible'), 'True')

    def test_when_the_notification_area_goes_the_window_stays_within_reach(self):
        wm = WindowManager(self.root)
        self.addCleanup(wm.stop)
        for with_watcher in (True, False):
            with self.subTest('the panel holds the watcher' if with_watcher
                              else 'the watcher stays'):
                app = self.program('[Form]\nMinOrNorm=1\nVisible=False\n')
                try:
                    before = len(self.desktop.tray_items())
                    app.start()
                    wait_for('the tray icon', lambda: len(self.desktop.tray_items()) > before)
                    self.assertEqual(app.windows(), [])
                    # Hidden in the area, the window comes back when it goes.
                    self.desktop.tray_host(False, with_watcher)
                    main = app.wait_window()
                    wait_for('the window shown', lambda: window_state(main)[:2] ==
                             ('IsViewable', 'Normal'))
                    # Minimised, it stays on the taskbar: iconic, not withdrawn.
                    xdotool('windowminimize', '--sync', main)
                    wait_for('the window iconic', lambda: window_state(main)[:2] ==
                             ('IsUnMapped', 'Iconic'))
                    time.sleep(1)
                    self.assertEqual(window_state(main)[:2], ('IsUnMapped', 'Iconic'))
                    # The area comes back, and the icon with it: the window
                    # minimised meanwhile goes into it, and a click brings
                    # it back as before.
                    self.desktop.tray_host(True, with_watcher)
                    wait_for('the icon back', self.desktop.tray_items)
                    wait_for('the window in the tray', lambda: window_state(main)[1] in
                             (None, 'Withdrawn'))
                    self.desktop.tray_click('left')
                    main = app.wait_window()
                    wait_for('the window restored', lambda: window_state(main)[:2] ==
                             ('IsViewable', 'Normal'))
                    xdotool('windowminimize', main)
                    wait_for('the window in the tray again', lambda: window_state(main)[1] in
                             (None, 'Withdrawn'))
                    self.assertEqual(app.terminate(), 0)
                    self.assertEqual((app.ini_value('Form', 'MinOrNorm'),
                                      app.ini_value('Form', 'Visible')), ('1', 'False'))
                finally:
                    app.stop()

    def test_a_second_start_shows_the_message_and_changes_nothing(self):
        first = self.program('[Form]\nUseProxy=1\n')
        self.start_loaded(first)
        before = first.ini()
        second = self.program().start()
        press_return(second.wait_window('^Ошибка$'))
        self.assertEqual(second.wait_exit(), 0)
        self.assertEqual(first.ini(), before)
        self.assertEqual(len(self.desktop.tray_items()), 1)
        self.assertIsNone(first.process.poll())
        self.assertEqual(first.terminate(), 0)

    # -- passwords -----------------------------------------------------------

    def proxy_ini(self):
        # An older pref.ini: the proxy password as plain Base64.
        stored = base64.b64encode(PROXY_PASSWORD.encode()).decode()
        return (f'[Form]\nAutoSize=1\nUseProxy=1\nConnectingMessage=0\n'
                f'[Prox]\nProxyName=127.0.0.1:{self.nginx.port}\n'
                f'[Auzh]\nAuzhName={PROXY_USER}\nAuzhPass={stored}\n')

    def query_through_proxy(self, app, path):
        """Sizes a file through the proxy (nginx takes proxy requests too)
        and returns the proxy login it was sent."""
        self.start_loaded(app)
        self.copy(self.nginx.url(path))
        return self.wait_request(path)['proxy_auth']

    def assert_password_not_in(self, app):
        text = app.ini()
        self.assertNotIn(PROXY_PASSWORD, text)
        self.assertNotIn(base64.b64encode(PROXY_PASSWORD.encode()).decode(), text)
        self.assertEqual(app.ini_value('Auzh', 'AuzhPass'), '')

    def start_keyring(self, app):
        env = dict(app.env)
        keyring = subprocess.Popen(
            ['gnome-keyring-daemon', '--foreground', '--components=secrets', '--unlock'],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        keyring.stdin.write(KEYRING_PASSWORD.encode())
        keyring.stdin.close()
        self.addCleanup(stop_process, keyring)
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def owned():
            reply = bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus',
                                  'org.freedesktop.DBus', 'NameHasOwner',
                                  GLib.Variant('(s)', ('org.freedesktop.secrets',)),
                                  GLib.VariantType('(b)'), Gio.DBusCallFlags.NONE, -1, None)
            return reply.unpack()[0]
        wait_for('the keyring', owned)
        return keyring

    def keyring_lookup(self, app, key):
        found = subprocess.run(['secret-tool', 'lookup', 'server', 'Tolvanix', 'user', key],
                               env=app.env, capture_output=True, text=True, timeout=LIMIT)
        return found.stdout

    def keyring_store(self, app, key, secret):
        """Files a password as the program's keyring library does."""
        subprocess.run(['secret-tool', 'store', '--label=Tolvanix', 'xdg:schema',
                        'org.qt.keychain', 'server', 'Tolvanix', 'user', key, 'type',
                        'plaintext'], input=secret, env=app.env, text=True, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIMIT)

    def test_passwords_live_in_the_keyring_across_a_close_and_a_start(self):
        app = self.program(self.proxy_ini())
        self.start_keyring(app)
        login = basic_credentials(PROXY_USER, PROXY_PASSWORD)
        self.assertEqual(self.query_through_proxy(app, '/files/1025.bin'), login)
        self.assertEqual(app.terminate(), 0)
        self.assert_password_not_in(app)
        self.assertEqual(self.keyring_lookup(app, 'AuzhPass'), PROXY_PASSWORD)

        again = self.program()
        self.assertEqual(self.query_through_proxy(again, '/files/1024.bin'), login)
        self.assertEqual(again.terminate(), 0)
        self.assert_password_not_in(again)

    def test_passwords_of_any_length_come_back_after_a_close_and_a_start(self):
        # The passwords an earlier run left in the keyring. Each starts with a
        # letter found nowhere else in pref.ini, so a leak of even one shows.
        self.start_keyring(self.program())
        for length in (1, 16, 100, 200):
            with self.subTest(length=length):
                site = ('ж' + 'Kx9-site-пароль ' * length)[:length]
                proxy = ('щ' + 'Kx9:proxy-WOMBAT ' * length)[:length]
                app = self.program()
                self.keyring_store(app, 'SiteAuzhPass', site)
                self.keyring_store(app, 'AuzhPass', proxy)
                with open(app.ini_path, 'wb') as f:
                    f.write((f'[Form]\r\nAutoSize=1\r\nUseProxy=1\r\nConnectingMessage=0\r\n'
                             f'[Prox]\r\nProxyName=127.0.0.1:{self.nginx.port}\r\n'
                             f'[Auzh]\r\nSiteAuzhName={SITE_USER}\r\nSiteAuzhPass=\r\n'
                             f'AuzhName={PROXY_USER}\r\nAuzhPass=\r\n').encode())
                for run in ('first', 'next'):
                    # Both logins go out with a query, from the boxes as loaded.
                    app = self.program()
                    turn_site_login_on(self.start_loaded(app))
                    path = f'/files/1025.bin?length={length}&run={run}'
                    self.copy(self.nginx.url(path))
                    request = self.wait_request(path)
                    self.assertEqual(request['auth'], basic_credentials(SITE_USER, site), run)
                    self.assertEqual(request['proxy_auth'], basic_credentials(PROXY_USER, proxy),
                                     run)
                    self.assertEqual(app.terminate(), 0)
                    self.assertEqual((app.ini_value('Auzh', 'SiteAuzhPass'),
                                      app.ini_value('Auzh', 'AuzhPass')), ('', ''))
                    ini = app.ini()
                    for password in (site, proxy):
                        self.assertNotIn(password, ini)
                    self.assertEqual(self.keyring_lookup(app, 'SiteAuzhPass'), site)
                    self.assertEqual(self.keyring_lookup(app, 'AuzhPass'), proxy)

    def type_site_password(self, main, password):
        """Turns the site login on, types the password into its box and
        leaves the box, as a user does."""
        turn_site_login_on(main)
        xdotool('key', '--clearmodifiers', 'Tab', 'Tab')  # the user box, the password box
        xdotool('type', '--clearmodifiers', password)
        xdotool('key', '--clearmodifiers', 'Tab')

    def test_a_changed_password_reaches_the_keyring_while_the_window_is_open(self):
        app = self.program('[Auzh]\nSiteAuzhName=anna\n')
        self.start_keyring(app)
        main = self.start_loaded(app)
        self.type_site_password(main, 'Kx9-typed-NUMBAT-2261')
        # Any question of the keyring's comes while the window is there.
        wait_for('the password in the keyring',
                 lambda: self.keyring_lookup(app, 'SiteAuzhPass') == 'Kx9-typed-NUMBAT-2261')
        self.assertIsNone(app.process.poll())
        self.assertEqual(app.terminate(), 0)
        self.assertEqual(app.ini_value('Auzh', 'SiteAuzhPass'), '')
        self.assertNotIn('Kx9-typed-NUMBAT-2261', app.ini())

    def test_a_keyring_that_never_answers_does_not_hold_the_close(self):
        app = self.program('[Auzh]\nSiteAuzhName=anna\n')
        keyring = self.start_keyring(app)
        main = self.start_loaded(app)
        # The keyring stops answering (hung, or its question left unanswered).
        os.kill(keyring.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, keyring.pid, signal.SIGCONT)
        self.type_site_password(main, 'Kx9-lost-DINGO-4410')
        started = time.monotonic()
        self.assertEqual(app.terminate(), 0)
        # Within a second by design; far below the ten seconds it took.
        self.assertLess(time.monotonic() - started, 5)
        # The settings file is written all the same, and the password's loss
        # is said where it still can be.
        self.assertEqual(app.ini_value('Auzh', 'SiteAuzhName'), 'anna')
        self.assertEqual(app.ini_value('Auzh', 'SiteAuzhPass'), '')
        self.assertIn('the password SiteAuzhPass may not be saved', app.output())

    def test_without_a_secret_service_a_password_lasts_for_the_run_only(self):
        app = self.program(self.proxy_ini())
        login = basic_credentials(PROXY_USER, PROXY_PASSWORD)
        self.assertEqual(self.query_through_proxy(app, '/files/1025.bin'), login)
        self.assertEqual(app.terminate(), 0)
        self.assert_password_not_in(app)

    # -- notifications -------------------------------------------------------

    def test_a_service_that_comes_to_read_markup_gets_file_names_as_text(self):
        # Whether the notification service reads markup is asked of each new
        # owner of its name: a file name that is markup must then go out as
        # text, not as a link or bold type.
        for later, quoted, name in (
                # One that read no markup when the program started starts again.
                (False, '%3Ca%20href%3D%22file%3A%2F%2F%2Fetc%22%3Ey%3C%2Fa%3E.zip',
                 '&lt;a href=&quot;file:///etc&quot;&gt;y&lt;/a&gt;.zip'),
                # None runs when the program starts.
                (True, '%3Cb%3Ex%3C%2Fb%3E.zip', '&lt;b&gt;x&lt;/b&gt;.zip')):
            with self.subTest('starts after the program' if later else 'starts again'):
                if later:
                    self.desktop.stop()
                    self.desktop = FakeDesktop('--notifications-later')
                    self.addCleanup(self.desktop.stop)
                app = self.program()
                try:
                    self.start_loaded(app)
                    asked = self.desktop.capabilities_asked()
                    self.desktop.start_notifications(['body', 'body-markup', 'actions'])
                    wait_for('the program to ask the new service',
                             lambda: self.desktop.capabilities_asked() > asked)
                    self.copy(self.nginx.url('/' + quoted))
                    cached = self.desktop.wait_notification(
                        'the link balloon', lambda n: n['summary'] == 'Link cached')
                    self.assertEqual(cached['body'],
                                     name + '\n\n' + '-' * 29 + '\nCLICK TO GET INFO')
                    self.assertEqual(app.terminate(), 0)
                finally:
                    app.stop()  # the next case's program must not find it running


if __name__ == '__main__':
    unittest.main()
