"""tolvanix.exe end to end, as a user meets it: a real window on a private
Wine desktop (Xvfb), driven through Win32 messages by driver.exe, asking a
real nginx on loopback; then pref.ini and the registry looked at.

TOLVANIX_EXE and TOLVANIX_DRIVER name the built programs; WINEPREFIX a
prepared Wine prefix (dev/wine-env.sh, start_wine), cloned for the run.
"""

import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'peers'))

import servers  # noqa: E402  (tests/peers: the nginx the other tests use)
from driver import Driver, DriverError  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402

EXE = os.environ.get('TOLVANIX_EXE', '')
DRIVER = os.environ.get('TOLVANIX_DRIVER', '')
WAIT_MS = 20000           # a guard against a hung program, never a goal
EXIT_LIMIT = 30           # seconds
FOLDER = 'Tolvanix Test'
# Characters beyond any ANSI code page: the settings file and the Run key
# must cope with a folder named so.
UNICODE_FOLDER = 'Tolvanix \u6d4b\u8bd5 \u0442\u0435\u0441\u0442'
RUN_KEY = r'HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
# The users' own code page: Russian Windows (Wine takes it from LC_ALL).
CODE_PAGE = 'cp1251'
RUSSIAN = {'LC_ALL': 'ru_RU.UTF-8'}
# Wine finds a file named beyond ASCII only in a UTF-8 locale that the
# system has; C.UTF-8 is always there (and gives code page 1252).
UNICODE_PATHS = {'LC_ALL': 'C.UTF-8'}

nginx = None
desktop = None


def setUpModule():
    global nginx, desktop
    for name, path in (('TOLVANIX_EXE', EXE), ('TOLVANIX_DRIVER', DRIVER)):
        if not os.path.isfile(path):
            raise RuntimeError(f'{name}={path!r}: no such program')
    nginx = servers.Nginx()
    unittest.addModuleCleanup(nginx.stop)
    nginx.start()
    desktop = WineDesktop(os.environ.get('WINEPREFIX', ''), extra_env=RUSSIAN)
    unittest.addModuleCleanup(desktop.stop)
    desktop.start()


class Program:
    """One run of tolvanix.exe in its own folder."""

    def __init__(self, folder, env=None):
        self.folder = folder
        self.env = env
        self.exe = os.path.join(folder, 'tolvanix.exe')
        self.log = os.path.join(folder, 'program.log')
        self.process = None

    def start(self):
        self.process = desktop.popen(self.exe, log=self.log, env=self.env)
        return self

    def wait(self):
        try:
            return self.process.wait(EXIT_LIMIT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f'tolvanix.exe still running after {EXIT_LIMIT} s') from None

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class WindowTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='tolvanix-e2e-')
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.use_folder(FOLDER)
        self.driver = Driver(desktop, DRIVER).__enter__()
        self.addCleanup(self.driver.close)
        desktop.reg('delete', RUN_KEY, '/v', 'Tolvanix', '/f')

    # -- helpers -------------------------------------------------------

    def use_folder(self, name, env=None):
        self.folder = os.path.join(self.dir, name)
        self.env = env
        os.makedirs(self.folder)
        shutil.copy(EXE, self.folder)
        self.ini = os.path.join(self.folder, 'pref.ini')

    def write_ini(self, text):
        with open(self.ini, 'wb') as f:
            f.write(text.replace('\n', '\r\n').encode(CODE_PAGE))

    def read_ini(self):
        with open(self.ini, 'rb') as f:
            return f.read().decode(CODE_PAGE)

    def ini_values(self):
        values, section = {}, None
        for line in self.read_ini().splitlines():
            line = line.strip()
            if line.startswith('[') and line.endswith(']'):
                section = line[1:-1]
            elif '=' in line and section:
                key, value = line.split('=', 1)
                values[(section, key.strip())] = value.strip()
        return values

    def start(self):
        program = Program(self.folder, self.env).start()
        self.addCleanup(program.kill)
        return program

    def start_and_find(self):
        program = self.start()
        self.call('find-window', WAIT_MS)
        return program

    def call(self, *args):
        return self.driver.call(*args)

    def window(self):
        state = dict(item.split('=', 1) for item in self.call('window').split(' ', 6))
        return state

    def close(self, program):
        self.call('close')
        self.assertEqual(program.wait(), 0)

    def run_key(self):
        status, out = desktop.reg('query', RUN_KEY, '/v', 'Tolvanix')
        if status != 0:
            return None
        for line in out.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[0] == 'Tolvanix':
                return parts[1], parts[2]
        return None

    def query(self, path, expected_line):
        self.call('set-text', 'AddressBox', nginx.url(path))
        self.call('click', 'GetSizeButton')
        self.assertEqual(self.call('wait-text', 'ResultLine', expected_line, WAIT_MS), expected_line)

    # -- the tests -----------------------------------------------------

    def test_first_start_shows_the_defaults(self):
        program = self.start_and_find()
        state = self.window()
        self.assertEqual((state['visible'], state['iconic'], state['caption']),
                         ('1', '0', 'Tolvanix'))
        # 8055 x 6045 twips at 96 DPI.
        self.assertEqual(state['client'], '537x403')
        self.assertEqual(self.call('text', 'VersionLabel'), 'Ver. 1.5.75')
        self.assertIn(self.call('text', 'ExpandButton'), ('6', '\u25bc'))
        self.assertEqual(self.call('text', 'BalloonTimeList'), '3000')
        self.assertEqual(self.call('text', 'ProxyAddressBox'), 'localhost:8080')
        self.assertEqual([self.call('checked', c) for c in ('CaughtLinkMessageCheck', 'ConnectingMessageCheck', 'SizeOnTheFlyCheck',
                                                           'UseProxyCheck', 'AutostartCheck', 'SiteLoginCheck')],
                         ['1', '1', '0', '0', '0', '0'])
        # The frames hold their boxes disabled; the boxes on their edges are not.
        self.assertEqual([self.call('enabled', c) for c in ('ProxyAddressBox', 'ProxyUserBox', 'ProxyPasswordBox',
                                                           'SiteUserBox', 'SitePasswordBox')],
                         ['0'] * 5)
        self.assertEqual(self.call('enabled', 'UseProxyCheck'), '1')
        self.assertEqual(self.call('enabled', 'SiteLoginCheck'), '1')
        self.assertEqual(self.ini_values(), {('Form', 'CachedLinkMessage'): '1',
                                             ('Form', 'ConnectingMessage'): '1'})
        # The focus starts on "Get Size !"; Tab goes the layout's way, past
        # the boxes of the disabled frames.
        self.assertEqual(self.call('focus'), 'GetSizeButton')
        self.assertEqual(self.call('tab-order').split(),
                         ['GetSizeButton', 'AddressBox', 'ExpandButton', 'AutostartCheck', 'SiteLoginCheck', 'UseProxyCheck',
                          'BalloonTimeList', 'ConnectingMessageCheck', 'SizeOnTheFlyCheck', 'CaughtLinkMessageCheck', 'LogList', 'AnswerBox'])
        # Pressed, Tab walks the same ring and leaves the multi-line answer
        # box too (it hands Tab to the window, which must act on it).
        order = self.call('tab-order').split()
        visited = [self.call('press-tab') for _ in order]
        self.assertEqual(visited, order[1:] + order[:1])
        self.close(program)

    def test_query_settings_and_close(self):
        self.write_ini('[Form]\nMessageTime=2000\nConnectingMessage=0\n')
        program = self.start_and_find()
        self.assertEqual(self.call('text', 'BalloonTimeList'), '2000')

        self.query('/files/1025.bin', '1 KB - 1025.bin')
        log = self.call('items', 'LogList').split('\n')
        self.assertEqual(log[-1], '0 - Соединение [127.0.0.1]', log)
        self.assertIn('1 - Посылаю запрос.... /files/1025.bin', log)
        self.assertTrue(self.call('text', 'AnswerBox').startswith('HTTP/1.1 200 OK\r\n'))
        self.assertEqual(self.call('enabled', 'GetSizeButton'), '1')
        # Disabled during the query, "Get Size !" has the focus back.
        self.assertEqual(self.call('focus'), 'GetSizeButton')
        # The next query's log starts afresh: its own lines only, newest on top.
        self.query('/files/2560.bin', '2 KB - 2560.bin')
        log = self.call('items', 'LogList').split('\n')
        self.assertEqual([line.split(' - ', 1)[0] for line in log],
                         [str(n) for n in reversed(range(len(log)))], log)
        self.assertIn('1 - Посылаю запрос.... /files/2560.bin', log)
        # Enter in the address box does what "Get Size !" does.
        self.call('set-text', 'AddressBox', nginx.url('/files/1025.bin'))
        self.call('enter', 'AddressBox')
        self.assertEqual(self.call('wait-text', 'ResultLine', '1 KB - 1025.bin', WAIT_MS),
                         '1 KB - 1025.bin')

        # Check boxes store themselves at once.
        self.call('click', 'UseProxyCheck')
        self.assertEqual(self.ini_values()[('Form', 'UseProxy')], '1')
        self.assertEqual(self.call('enabled', 'ProxyAddressBox'), '1')
        self.call('set-text', 'ProxyAddressBox', '127.0.0.1:3128')
        self.call('click', 'SiteLoginCheck')
        self.assertEqual(self.call('enabled', 'SiteUserBox'), '1')
        self.call('set-text', 'SiteUserBox', 'анна')
        self.call('set-text', 'SitePasswordBox', 'пароль')
        self.call('click', 'AutostartCheck')
        kind, command = self.run_key()
        self.assertEqual(kind, 'REG_SZ')
        self.assertEqual(command, f'"{desktop.windows_path(program.exe)}"')

        self.close(program)
        values = self.ini_values()
        self.assertEqual(values[('Prox', 'ProxyName')], '127.0.0.1:3128')
        self.assertEqual(values[('Auzh', 'SiteAuzhName')], 'анна')
        self.assertTrue(values[('Auzh', 'SiteAuzhPass')].startswith('protected:'))
        self.assertNotIn('пароль', self.read_ini())
        self.assertEqual(values[('Auzh', 'AuzhPass')], '')
        self.assertEqual((values[('Form', 'MinOrNorm')], values[('Form', 'Visible')]),
                         ('0', 'True'))
        self.assertEqual(values[('Form', 'MessageTime')], '2000')  # never written

        # The next start has it all back, and autostart still on.
        program = self.start_and_find()
        self.assertEqual(self.call('text', 'ProxyAddressBox'), '127.0.0.1:3128')
        self.assertEqual(self.call('text', 'SiteUserBox'), 'анна')
        self.assertEqual(self.call('checked', 'AutostartCheck'), '1')
        self.assertEqual(self.call('checked', 'SiteLoginCheck'), '0')  # never stored
        self.call('click', 'AutostartCheck')
        self.assertIsNone(self.run_key())
        self.close(program)

    def test_a_link_that_refuses_head_and_a_download_the_server_names(self):
        program = self.start_and_find()
        # HEAD gets 405: the size comes from one GET for the first byte.
        self.query(f'/no-head/{servers.NO_HEAD_FILE}', f'2 KB - {servers.NO_HEAD_FILE}')
        log = self.call('items', 'LogList').split('\n')
        self.assertEqual(log[0].split(' - ', 1)[1],
                         'Размер получен из ответа на GET с диапазоном', log)
        # The answer shown is the GET's.
        answer = self.call('text', 'AnswerBox')
        self.assertTrue(answer.startswith('HTTP/1.1 206 Partial Content\r\n'), answer)
        self.assertIn('Content-Range: bytes 0-0/2560\r\n', answer)
        # Content-Disposition names the download.
        self.query(f'/named/{servers.NAMED_FILE}', f'3 KB - {servers.NAMED_AS}')
        self.close(program)

    def test_passwords_of_any_length_survive_a_close_and_a_start(self):
        # DPAPI's protected form of all but the shortest is longer than the
        # 254 characters other settings are read to. The boxes take 30 typed
        # characters; the longer ones come through WM_SETTEXT, as a password
        # manager fills them in. Each password starts with a letter that
        # neither Base64 nor the rest of pref.ini holds, so a leak of even one
        # character shows.
        program = self.start_and_find()
        for length in (1, 16, 100, 200):
            with self.subTest(length=length):
                site = ('ж' + 'Kx9-site-пароль ' * length)[:length]
                proxy = ('щ' + 'Kx9:proxy-WOMBAT ' * length)[:length]
                self.call('set-text', 'SitePasswordBox', site)
                self.call('set-text', 'ProxyPasswordBox', proxy)
                self.close(program)
                values, ini = self.ini_values(), self.read_ini()
                for key, password in (('SiteAuzhPass', site), ('AuzhPass', proxy)):
                    self.assertTrue(values[('Auzh', key)].startswith('protected:'), key)
                    self.assertNotIn(password, ini)

                program = self.start_and_find()
                self.assertEqual(self.call('text', 'SitePasswordBox'), site)
                self.assertEqual(self.call('text', 'ProxyPasswordBox'), proxy)
                self.assertNotIn('не удалось прочитать', self.call('items', 'LogList'))
        self.close(program)

    def test_a_stored_password_that_cannot_be_read_is_kept(self):
        # Protected for another user or cut short: DPAPI refuses it, the log
        # says so, and closing with the box left empty does not lose it.
        unreadable = 'protected:' + base64.b64encode(bytes(range(256))).decode()
        self.write_ini(f'[Auzh]\nSiteAuzhPass={unreadable}\n')
        program = self.start_and_find()
        self.assertEqual(self.call('text', 'SitePasswordBox'), '')
        self.assertIn('(SiteAuzhPass) не удалось прочитать', self.call('items', 'LogList'))
        self.close(program)
        self.assertEqual(self.ini_values()[('Auzh', 'SiteAuzhPass')], unreadable)
        self.assertEqual(self.ini_values()[('Auzh', 'AuzhPass')], '')

    def test_a_click_checks_a_greyed_box(self):
        # Stored greyed, the box shows so; a click checks it, as a Windows
        # check box takes a click, and the next one clears it.
        self.write_ini('[Form]\nAutoSize=2\n')
        program = self.start_and_find()
        self.assertEqual(self.call('checked', 'SizeOnTheFlyCheck'), '2')
        self.call('click', 'SizeOnTheFlyCheck')
        self.assertEqual(self.call('checked', 'SizeOnTheFlyCheck'), '1')
        self.assertEqual(self.ini_values()[('Form', 'AutoSize')], '1')
        self.call('click', 'SizeOnTheFlyCheck')
        self.assertEqual(self.call('checked', 'SizeOnTheFlyCheck'), '0')
        self.assertEqual(self.ini_values()[('Form', 'AutoSize')], '0')
        self.close(program)

    def test_a_copied_link_lands_and_its_balloon_asks(self):
        program = self.start_and_find()
        link = nginx.url('/files/2560.bin')
        self.call('set-clipboard', link)
        self.assertEqual(self.call('wait-text', 'AddressBox', link, WAIT_MS), link)
        # Wine's tray never reports balloon clicks: the shell's message, posted.
        self.call('tray', 1029)
        self.assertEqual(self.call('wait-text', 'ResultLine', '2560.bin', WAIT_MS), '2 KB - 2560.bin')
        self.close(program)

    def test_links_and_a_closed_balloon_open_with_the_shell(self):
        opened = os.path.join(self.dir, 'opened.log')
        fake = os.path.join(HERE, 'fake-open.sh')
        for kind in ('Browsers', 'Mailers'):
            desktop.reg('add', r'HKCU\Software\Wine\WineBrowser', '/v', kind, '/t', 'REG_SZ',
                        '/d', fake, '/f')
        self.env = {'TOLVANIX_OPENED_LOG': opened}
        program = self.start_and_find()
        self.call('set-text', 'AddressBox', nginx.url('/files/1025.bin'))
        self.call('click', 'ContactLink')
        self.call('click', 'HomePagePicture')
        # A balloon closed while no link balloon waits: the address goes to the shell.
        self.call('tray', 1028)
        deadline = time.monotonic() + WAIT_MS / 1000
        lines = []
        while len(lines) < 3 and time.monotonic() < deadline:
            time.sleep(0.05)
            if os.path.exists(opened):
                with open(opened) as f:
                    lines = f.read().splitlines()
        self.close(program)
        places = {line.split('|', 1)[0] for line in lines}
        targets = sorted(line.split('|', 1)[1] for line in lines)
        self.assertEqual(targets, sorted(['mailto:de-l-or@tolvanix.org', 'http://tolvanix.org/',
                                          nginx.url('/files/1025.bin')]))
        # Started in "C:\\", whatever the program's own folder.
        self.assertEqual(len(places), 1, places)
        self.assertTrue(places.pop().endswith('/drive_c'))

    def test_a_second_start_is_refused(self):
        self.write_ini('[Form]\nAutoSize=1\n')
        first = self.start_and_find()
        before = self.read_ini()
        second = self.start()
        self.assertEqual(self.call('dialog', 'Ошибка', WAIT_MS), 'Программа уже запущена')
        self.call('press', 'Ошибка', 1)
        self.assertEqual(second.wait(), 0)
        self.assertEqual(self.read_ini(), before)
        self.assertEqual(self.window()['visible'], '1')  # the first one runs on
        self.close(first)

    def test_minimised_to_the_tray_and_back(self):
        program = self.start_and_find()
        self.call('minimize')
        self.wait_for_window(visible='0')
        self.close(program)
        values = self.ini_values()
        self.assertEqual((values[('Form', 'MinOrNorm')], values[('Form', 'Visible')]),
                         ('1', 'False'))

        # It starts again in the tray; a left click on the icon brings it back.
        program = self.start()
        self.wait_for_window(visible='0')
        self.call('tray', 513)
        state = self.wait_for_window(visible='1')
        self.assertEqual(state['iconic'], '0')
        self.close(program)
        values = self.ini_values()
        self.assertEqual((values[('Form', 'MinOrNorm')], values[('Form', 'Visible')]),
                         ('0', 'True'))

    def test_expand_and_collapse(self):
        program = self.start_and_find()
        self.call('click', 'ExpandButton')
        self.wait_for_window(client='537x225')  # 3375 twips: the bottom row whole
        self.assertIn(self.call('text', 'ExpandButton'), ('6', '\u25bc'))
        self.call('click', 'ExpandButton')
        self.wait_for_window(client='537x403')
        self.assertIn(self.call('text', 'ExpandButton'), ('5', '\u25b2'))
        self.close(program)

    def test_a_folder_named_beyond_the_code_page(self):
        self.use_folder(UNICODE_FOLDER, UNICODE_PATHS)
        program = self.start_and_find()
        self.call('click', 'UseProxyCheck')
        self.call('set-text', 'ProxyAddressBox', 'proxy:3128')
        self.call('click', 'AutostartCheck')
        self.assertEqual(self.call('run-key', 'Tolvanix'),
                         f'REG_SZ "{desktop.windows_path(program.exe)}"')
        self.close(program)
        with open(self.ini, 'rb') as f:
            values = f.read().decode('ascii')
        self.assertIn('UseProxy=1\r\n', values)
        self.assertIn('ProxyName=proxy:3128\r\n', values)

    def test_the_end_of_the_session_runs_the_close_steps(self):
        program = self.start_and_find()
        self.call('click', 'UseProxyCheck')
        self.call('set-text', 'ProxyAddressBox', 'proxy.example:8080')
        self.assertEqual(self.call('end-session'), 'agreed')
        self.assertEqual(program.wait(), 0)
        values = self.ini_values()
        self.assertEqual(values[('Prox', 'ProxyName')], 'proxy.example:8080')
        self.assertEqual(values[('Form', 'Visible')], 'True')

    # --

    def wait_for_window(self, **wanted):
        deadline = time.monotonic() + WAIT_MS / 1000
        while True:
            try:
                state = self.window()
                if all(state.get(k) == v for k, v in wanted.items()):
                    return state
            except DriverError:
                state = None
            if time.monotonic() > deadline:
                self.fail(f'window never {wanted}: {state}')
            time.sleep(0.05)


if __name__ == '__main__':
    unittest.main()
