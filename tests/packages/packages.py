"""Where the packages under test are, and what they must hold.

TOLVANIX_PACKAGE_DIR is the build folder that `--target package` (or cpack)
left them in, TOLVANIX_VERSION the project's version, TOLVANIX_SOURCE_DIR the
source tree.
"""

import glob
import os
import subprocess

VERSION = os.environ.get('TOLVANIX_VERSION', '')
PACKAGE_DIR = os.environ.get('TOLVANIX_PACKAGE_DIR', '')
SOURCE_DIR = os.environ.get('TOLVANIX_SOURCE_DIR', '')

APP_ID = 'org.tolvanix.Tolvanix'
# Every file the Debian package installs.
DEB_FILES = {
    '/usr/bin/tolvanix',
    '/usr/bin/tolvanix-size',
    f'/usr/share/applications/{APP_ID}.desktop',
    f'/usr/share/metainfo/{APP_ID}.metainfo.xml',
    '/usr/share/icons/hicolor/16x16/apps/tolvanix.png',
    '/usr/share/icons/hicolor/32x32/apps/tolvanix.png',
    '/usr/share/icons/hicolor/48x48/apps/tolvanix.png',
    '/usr/share/icons/hicolor/256x256/apps/tolvanix.png',
    '/usr/share/man/man1/tolvanix.1.gz',
    '/usr/share/man/man1/tolvanix-size.1.gz',
    '/usr/share/doc/tolvanix/copyright',
}
# Beside the programs on Windows, installed or in the zip.
WINDOWS_FILES = {'tolvanix.exe', 'tolvanix-size.exe', 'LICENSE', 'README.txt'}


def check_environment():
    for name, value in (('TOLVANIX_VERSION', VERSION), ('TOLVANIX_PACKAGE_DIR', PACKAGE_DIR),
                        ('TOLVANIX_SOURCE_DIR', SOURCE_DIR)):
        if not value:
            raise RuntimeError(f'{name} is not set: run the tests with ctest')


def the_file(pattern):
    """The one package in PACKAGE_DIR named by pattern."""
    check_environment()
    found = glob.glob(os.path.join(PACKAGE_DIR, pattern))
    if len(found) != 1:
        raise RuntimeError(f'expected one {pattern} in {PACKAGE_DIR}, found {found}: '
                           'build the packages with --target package')
    return found[0]


def deb_path():
    return the_file(f'tolvanix_{VERSION}_*.deb')


def run(*argv, **kw):
    """A command to its end, its output as text; never reads stdin."""
    kw.setdefault('stdin', subprocess.DEVNULL)
    kw.setdefault('capture_output', True)
    kw.setdefault('timeout', 300)
    return subprocess.run(argv, text=True, **kw)


def check_output(*argv, **kw):
    done = run(*argv, **kw)
    if done.returncode != 0:
        raise AssertionError(f'$ {" ".join(argv)}\nexit status {done.returncode}\n'
                             f'{done.stdout}{done.stderr}')
    return done.stdout
