"""The Debian package installed as a user installs it, `apt-get install
./tolvanix_<version>_<arch>.deb`, used from /usr/bin against a real nginx on
loopback, and taken away again with `apt-get remove`.

It changes the system, so it runs only as root and only where no tolvanix
package is installed already; otherwise it says why and exits with 77, which
ctest counts as skipped.
"""

import os
import shutil
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'peers'))

import packages  # noqa: E402
import servers  # noqa: E402  (tests/peers: the nginx the other tests use)
from packages import APP_ID, DEB_FILES, check_output, run  # noqa: E402

SKIP = 77
APT = ['apt-get', '--yes', '--quiet', '--option', 'DPkg::Lock::Timeout=300']


def package_status():
    done = run('dpkg-query', '--show', '--showformat=${db:Status-Status}', 'tolvanix')
    return done.stdout.strip() if done.returncode == 0 else 'not-installed'


def apt(*args):
    return check_output(*APT, *args, env=dict(os.environ, DEBIAN_FRONTEND='noninteractive'))


class InstallTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.deb = packages.deb_path()
        self.nginx = servers.Nginx()
        self.addCleanup(self.nginx.stop)
        self.nginx.start()

    def test_install_use_and_remove(self):
        # apt-get takes a local file by a path with a slash in it.
        self.addCleanup(lambda: package_status() == 'not-installed' or
                        run(*APT, 'purge', 'tolvanix',
                            env=dict(os.environ, DEBIAN_FRONTEND='noninteractive')))
        apt('install', os.path.abspath(self.deb))
        self.assertEqual(package_status(), 'installed')
        listed = set(check_output('dpkg-query', '--listfiles', 'tolvanix').split())
        self.assertLessEqual(DEB_FILES, listed)

        # The size command from the PATH users have.
        self.assertEqual(shutil.which('tolvanix-size', path='/usr/bin:/bin'), '/usr/bin/tolvanix-size')
        done = run('/usr/bin/tolvanix-size', self.nginx.url('/files/1025.bin'),
                   env=servers.program_environment(), timeout=60)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.splitlines()[0], '1 KB - 1025.bin', done.stdout)
        self.assertFalse(os.path.exists('/usr/bin/pref.ini'))

        # The menu: the entry where menus look, its program and icon found.
        entry = f'/usr/share/applications/{APP_ID}.desktop'
        done = run('desktop-file-validate', entry)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(shutil.which('tolvanix', path='/usr/bin:/bin'), '/usr/bin/tolvanix')
        self.assertTrue(os.path.isfile('/usr/share/icons/hicolor/48x48/apps/tolvanix.png'))
        # Every library the window needs is there.
        libraries = check_output('ldd', '/usr/bin/tolvanix')
        self.assertNotIn('not found', libraries)
        # man finds the pages.
        self.assertEqual(check_output('man', '--where', 'tolvanix-size').strip(),
                         '/usr/share/man/man1/tolvanix-size.1.gz')

        apt('remove', 'tolvanix')
        # No configuration files: removed is gone.
        self.assertEqual(package_status(), 'not-installed')
        for path in sorted(DEB_FILES):
            with self.subTest(path=path):
                self.assertFalse(os.path.exists(path))


def main():
    if os.geteuid() != 0:
        print('skipped: installing the package needs root (CI runs as root)')
        return SKIP
    status = package_status()
    if status != 'not-installed':
        print(f'skipped: a tolvanix package is here already ({status}); '
              'this test would replace and remove it')
        return SKIP
    program = unittest.main(module=__name__, argv=[sys.argv[0], '-v'], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
