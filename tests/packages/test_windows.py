"""The Windows installer and the portable zip as users meet them: run under
Wine on a private desktop (Xvfb and a cloned prefix, fresh for each test),
the programs asking a real nginx on loopback, the window driven through
Win32 messages by driver.exe, the registry read with reg.exe.

WINEPREFIX names a prepared prefix (dev/wine-env.sh, start_wine);
TOLVANIX_DRIVER the built driver.exe; the packages are found as packages.py
says.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'peers'))
sys.path.insert(0, os.path.join(HERE, '..', 'win32', 'e2e'))

import packages  # noqa: E402
import servers  # noqa: E402  (tests/peers: the nginx the other tests use)
from driver import Driver, DriverError  # noqa: E402
from packages import WINDOWS_FILES  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402

DRIVER = os.environ.get('TOLVANIX_DRIVER', '')
UNINSTALL_KEY = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tolvanix'
RUN_KEY = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
WAIT_MS = 20000   # a guard against a hung program, never a goal
EXIT_LIMIT = 30   # seconds, likewise
# Wine would copy every shortcut into the Linux desktop's own menus.
NO_LINUX_MENUS = {'WINEDLLOVERRIDES': 'mscoree,mshtml=,winemenubuilder.exe=d'}

nginx = None


def setUpModule():
    global nginx
    if not os.path.isfile(DRIVER):
        raise RuntimeError(f'TOLVANIX_DRIVER={DRIVER!r}: no such program')
    nginx = servers.Nginx()
    unittest.addModuleCleanup(nginx.stop)
    nginx.start()


class WindowsPackageTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.desktop = WineDesktop(os.environ.get('WINEPREFIX', ''), extra_env=NO_LINUX_MENUS)
        self.desktop.start()
        self.addCleanup(self.desktop.stop)

    # -- helpers -------------------------------------------------------

    def windows_variable(self, name):
        done = self.desktop.run('cmd', '/c', f'echo %{name}%', stdout=subprocess.PIPE)
        return done.stdout.decode().strip()

    def unix_path(self, windows_path):
        """Where a C: or Z: path of the prefix is on this machine."""
        drive, rest = windows_path[0].lower(), windows_path[3:].replace('\\', '/')
        root = os.path.join(self.desktop.prefix, 'drive_c') if drive == 'c' else '/'
        return os.path.join(root, rest)

    def registry(self, key):
        """The key's values as {name: (type, data)}; None without the key."""
        status, out = self.desktop.reg('query', key)
        if status != 0:
            return None
        values = {}
        for line in out.splitlines():
            parts = line.strip().split('    ', 2)
            if len(parts) == 3 and parts[1].startswith('REG_'):
                values[parts[0]] = (parts[1], parts[2])
        return values

    def size_one_file(self, exe):
        """tolvanix-size.exe asking nginx for one file: its result line."""
        done = self.desktop.run(exe, nginx.url('/files/1025.bin'), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        out = done.stdout.decode('utf-8', 'replace')
        self.assertEqual(done.returncode, 0, out + done.stderr.decode('utf-8', 'replace'))
        return out.splitlines()[0]

    def start_program(self, exe, in_view=True):
        """tolvanix.exe started, and its window found: in view, or (where it
        was hidden in the tray when it last closed) merely there."""
        program = self.desktop.popen(exe)
        self.addCleanup(lambda: program.poll() is None and (program.kill(), program.wait()))
        driver = Driver(self.desktop, DRIVER).__enter__()
        self.addCleanup(driver.close)
        if in_view:
            driver.call('find-window', WAIT_MS)
        else:
            def window_there():
                try:
                    return driver.call('window').startswith('visible=')
                except DriverError:
                    return False
            self.wait_until(window_there, 'the main window was made')
        return program, driver

    def wait_for_exit(self, program):
        try:
            return program.wait(EXIT_LIMIT)
        except subprocess.TimeoutExpired:
            self.fail(f'tolvanix.exe still running after {EXIT_LIMIT} s')

    def run_setup(self):
        setup = packages.the_file(f'tolvanix-{packages.VERSION}-setup.exe')
        done = self.desktop.run(setup, '/S', timeout=120)
        self.assertEqual(done.returncode, 0, 'setup.exe /S failed')
        return self.windows_variable('LOCALAPPDATA') + r'\Programs\Tolvanix'

    def run_uninstaller(self):
        """The quiet uninstall command of the uninstall entry, to its end."""
        command = self.registry(UNINSTALL_KEY)['QuietUninstallString'][1]
        exe, _, arguments = command[1:].partition('" ')
        self.assertEqual(arguments, '/S')
        done = self.desktop.run(exe, arguments, timeout=120)
        self.assertEqual(done.returncode, 0, f'{command} failed')
        # The uninstaller may hand its work to a copy of itself outside the
        # folder; the entry goes last, when it is done.
        self.wait_until(lambda: self.registry(UNINSTALL_KEY) is None,
                        'the uninstall entry went')

    def wait_until(self, condition, what):
        deadline = time.monotonic() + WAIT_MS / 1000
        while not condition():
            if time.monotonic() > deadline:
                self.fail(f'never: {what}')
            time.sleep(0.05)

    def run_value(self):
        value = (self.registry(RUN_KEY) or {}).get('Tolvanix')
        return value and value[1]

    def ini_values(self, path):
        values, section = {}, None
        with open(path, 'rb') as f:
            for line in f.read().decode('cp1252').splitlines():
                line = line.strip()
                if line.startswith('[') and line.endswith(']'):
                    section = line[1:-1]
                elif '=' in line and section:
                    key, value = line.split('=', 1)
                    values[(section, key.strip())] = value.strip()
        return values


class InstallerTest(WindowsPackageTest):

    def test_install_update_while_running_and_uninstall(self):
        folder = self.run_setup()
        unix_folder = self.unix_path(folder)
        self.assertEqual(set(os.listdir(unix_folder)), WINDOWS_FILES | {'uninstall.exe'})
        shortcut = self.unix_path(self.windows_variable('APPDATA')
                                  + r'\Microsoft\Windows\Start Menu\Programs\Tolvanix.lnk')
        self.assertTrue(os.path.isfile(shortcut), shortcut)

        exe = folder + r'\tolvanix.exe'
        uninstaller = f'"{folder}\\uninstall.exe"'
        entry = self.registry(UNINSTALL_KEY)
        self.assertIsNotNone(entry, 'no uninstall entry')
        size_kb = int(entry.pop('EstimatedSize')[1], 16)
        self.assertEqual(entry, {
            'DisplayName': ('REG_SZ', 'Tolvanix'),
            'DisplayVersion': ('REG_SZ', packages.VERSION),
            'Publisher': ('REG_SZ', 'the Tolvanix developers'),
            'DisplayIcon': ('REG_SZ', exe + ',0'),
            'InstallLocation': ('REG_SZ', folder),
            'URLInfoAbout': ('REG_SZ', 'http://tolvanix.org/'),
            'UninstallString': ('REG_SZ', uninstaller),
            'QuietUninstallString': ('REG_SZ', uninstaller + ' /S'),
            'NoModify': ('REG_DWORD', '0x1'),
            'NoRepair': ('REG_DWORD', '0x1'),
        })
        installed_kb = sum(os.path.getsize(os.path.join(unix_folder, name))
                           for name in WINDOWS_FILES) // 1024
        self.assertTrue(installed_kb <= size_kb <= installed_kb + 64, (size_kb, installed_kb))

        self.assertEqual(self.size_one_file(folder + r'\tolvanix-size.exe'), '1 KB - 1025.bin')

        # Started from the Start menu, set to start with Windows, a proxy typed.
        program, driver = self.start_program(exe)
        driver.call('click', 'AutostartCheck')
        self.assertEqual(self.run_value(), f'"{exe}"')
        driver.call('click', 'UseProxyCheck')
        driver.call('set-text', 'ProxyAddressBox', '127.0.0.1:3128')
        # Where such a program waits: hidden in the notification area.
        driver.call('minimize')
        self.wait_until(lambda: 'visible=0' in driver.call('window').split(), 'the window hid')

        # An update while it runs: asked to close, it saves its settings as
        # at any close, and only then are its files replaced.
        self.run_setup()
        self.assertEqual(self.wait_for_exit(program), 0)
        ini = os.path.join(unix_folder, 'pref.ini')
        self.assertEqual(self.ini_values(ini)[('Prox', 'ProxyName')], '127.0.0.1:3128')
        self.assertEqual(set(os.listdir(unix_folder)), WINDOWS_FILES | {'uninstall.exe', 'pref.ini'})

        # Uninstalled while it runs, back in the tray: closed first in the
        # same way.
        program, driver = self.start_program(exe, in_view=False)
        # Started up: it has read the Run value back. The window is found
        # as soon as it is made, a moment before its controls are.
        def autostart_checked():
            try:
                return driver.call('checked', 'AutostartCheck') == '1'
            except DriverError:
                return False
        self.wait_until(autostart_checked, 'the start-with-Windows box was checked')
        self.run_uninstaller()
        self.assertEqual(self.wait_for_exit(program), 0)
        # The user's settings stay where they were, and only they.
        self.assertEqual(os.listdir(unix_folder), ['pref.ini'])
        self.assertEqual(self.ini_values(ini)[('Prox', 'ProxyName')], '127.0.0.1:3128')
        self.assertFalse(os.path.exists(shortcut))
        self.assertIsNone(self.run_value())

    def test_the_run_value_goes_only_with_its_program(self):
        # Table: what the Run value starts -> whether the uninstaller removes it.
        other_copy = r'"C:\Portable\Tolvanix\tolvanix.exe"'
        for points_at_installed in (True, False):
            with self.subTest(points_at_installed=points_at_installed):
                folder = self.run_setup()
                value = f'"{folder}\\tolvanix.exe"' if points_at_installed else other_copy
                status, _ = self.desktop.reg('add', RUN_KEY, '/v', 'Tolvanix', '/t', 'REG_SZ',
                                             '/d', value, '/f')
                self.assertEqual(status, 0)
                self.run_uninstaller()
                self.assertEqual(self.run_value(), None if points_at_installed else value)
                self.assertFalse(os.path.exists(self.unix_path(folder)))


class ZipTest(WindowsPackageTest):

    def test_the_zip_is_a_portable_program(self):
        path = packages.the_file(f'tolvanix-{packages.VERSION}-win64.zip')
        top = f'tolvanix-{packages.VERSION}-win64'
        with zipfile.ZipFile(path) as archive:
            names = {n for n in archive.namelist() if not n.endswith('/')}
            self.assertEqual(names, {f'{top}/{name}' for name in WINDOWS_FILES})
            unpacked = tempfile.mkdtemp(prefix='tolvanix-zip-', dir=self.desktop.dir)
            archive.extractall(unpacked)
        folder = os.path.join(unpacked, top)

        with open(os.path.join(folder, 'README.txt'), 'rb') as f:
            readme = f.read().decode('utf-8')
        self.assertIn('pref.ini', readme)
        self.assertNotIn('\n', readme.replace('\r\n', ''), 'lines end in CR LF')
        with open(os.path.join(folder, 'LICENSE'), 'rb') as f:
            licence = f.read().decode('ascii')
        with open(os.path.join(packages.SOURCE_DIR, 'LICENSE'), encoding='ascii') as f:
            self.assertEqual(licence, f.read().replace('\n', '\r\n'))

        self.assertEqual(self.size_one_file(self.desktop.windows_path(
            os.path.join(folder, 'tolvanix-size.exe'))), '1 KB - 1025.bin')

        # Unpacked anywhere, the window keeps its settings beside itself.
        program, driver = self.start_program(
            self.desktop.windows_path(os.path.join(folder, 'tolvanix.exe')))
        driver.call('close')
        self.assertEqual(self.wait_for_exit(program), 0)
        self.assertTrue(os.path.isfile(os.path.join(folder, 'pref.ini')))


if __name__ == '__main__':
    unittest.main()
