"""tolvanix.exe sizing https addresses, as a user meets it: a real window
on a private Wine desktop whose system store trusts the tests' own CA
(Wine runs in a private mount namespace whose system bundle holds it, the
machine untouched), a real nginx with TLS, a real squid tunnelling CONNECT.

TOLVANIX_EXE and TOLVANIX_DRIVER name the built programs. Needs root for
the private mount namespace the prefix is made in; skipped otherwise.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'peers'))

import servers  # noqa: E402
from driver import Driver  # noqa: E402
from wine_desktop import WineDesktop, _tool  # noqa: E402

EXE = os.environ.get('TOLVANIX_EXE', '')
DRIVER = os.environ.get('TOLVANIX_DRIVER', '')
WAIT_MS = 20000  # a guard against a hung program, never a goal
EXIT_LIMIT = 30  # seconds

nginx = squid = desktop = None


def setUpModule():
    global nginx, squid, desktop
    for name, path in (('TOLVANIX_EXE', EXE), ('TOLVANIX_DRIVER', DRIVER)):
        if not os.path.isfile(path):
            raise RuntimeError(f'{name}={path!r}: no such program')
    why = servers.PrivateTrustStore.unavailable()
    if why:
        raise unittest.SkipTest(f'no prefix can be made with the test CA among its roots: {why}')
    nginx = servers.Nginx()
    unittest.addModuleCleanup(nginx.stop)
    nginx.start()
    squid = servers.Squid()
    unittest.addModuleCleanup(squid.stop)
    squid.start()
    # A prefix made, and every Wine process run, in a namespace whose system
    # bundle holds the test CA.
    store = servers.PrivateTrustStore(nginx.bundle_with_test_ca(), wine64=_tool('wine64'))
    unittest.addModuleCleanup(store.stop)
    store.start()
    # Its server down, so the registry is on disk before it is cloned.
    for command in ([store.wineserver, '-k'], [store.wineserver, '-w']):
        subprocess.run(store.argv(command), env=store.env(), timeout=60,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
    desktop = WineDesktop(store.prefix, wrap=store.argv)
    unittest.addModuleCleanup(desktop.stop)
    desktop.start()


class HttpsWindowTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        folder = tempfile.mkdtemp(prefix='tolvanix-https-')
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(EXE, folder)
        self.driver = Driver(desktop, DRIVER).__enter__()
        self.addCleanup(self.driver.close)
        self.program = desktop.popen(os.path.join(folder, 'tolvanix.exe'),
                                     log=os.path.join(folder, 'program.log'))
        self.addCleanup(self.stop_program)
        self.call('find-window', WAIT_MS)
        nginx.site_log.new_entries()

    def stop_program(self):
        if self.program.poll() is None:
            try:
                self.call('close')
                self.program.wait(EXIT_LIMIT)
            except (AssertionError, subprocess.TimeoutExpired):
                self.program.kill()
                self.program.wait()

    def call(self, *args):
        return self.driver.call(*args)

    def size(self, url, expected_line):
        self.call('set-text', 'AddressBox', url)
        self.call('click', 'GetSizeButton')
        self.assertEqual(self.call('wait-text', 'ResultLine', expected_line, WAIT_MS),
                         expected_line)

    def wait_until(self, done):
        deadline = time.monotonic() + WAIT_MS / 1000
        while not done():
            if time.monotonic() > deadline:
                raise AssertionError(f'still waiting after {WAIT_MS} ms')
            time.sleep(0.05)

    def log(self):
        return self.call('items', 'LogList').split('\n')

    def test_sized_over_https_directly_and_through_the_proxy(self):
        self.size(nginx.https_url('/files/1025.bin'), '1 KB - 1025.bin')
        self.assertIn('2 - Защищённое соединение установлено', self.log())
        self.assertTrue(self.call('text', 'AnswerBox').startswith('HTTP/1.1 200 OK\r\n'))

        self.call('click', 'UseProxyCheck')
        self.call('set-text', 'ProxyAddressBox', squid.address)
        self.call('set-text', 'ProxyUserBox', servers.PROXY_USER)
        self.call('set-text', 'ProxyPasswordBox', servers.PROXY_PASSWORD)
        self.size(nginx.https_url('/files/2560.bin'), '2 KB - 2560.bin')
        log = self.log()
        self.assertIn(f'1 - Открываю туннель через прокси: CONNECT 127.0.0.1:{nginx.tls_port}',
                      log)
        # The site saw the request, over TLS, without the proxy's login.
        seen = nginx.site_log.new_entries()
        self.assertEqual([e['uri'] for e in seen], ['/files/1025.bin', '/files/2560.bin'])
        self.assertEqual([e['proxy_auth'] for e in seen], ['', ''])

    def test_a_bad_certificate_ends_with_its_error_and_the_window_ready(self):
        for port, code in [(nginx.tls_other_name_port, '12038'),
                           (nginx.tls_expired_port, '12037')]:
            with self.subTest(port=port):
                self.call('set-text', 'AddressBox', nginx.https_url('/files/1025.bin', port))
                self.call('click', 'GetSizeButton')
                self.wait_until(lambda: 'Error №' in self.log()[0])
                self.assertIn(f'Error № {code}', self.log()[0])
                self.assertEqual(self.call('enabled', 'GetSizeButton'), '1')
        self.assertEqual(nginx.site_log.new_entries(), [], 'nothing was asked')


if __name__ == '__main__':
    unittest.main()
