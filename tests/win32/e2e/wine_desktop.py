"""A private Windows desktop for tests and screenshots: Xvfb on a free
display and a Wine prefix of its own (a hard-linked clone of a prepared
one, so it costs no time and no disk), with its own wineserver.

Everything started here is stopped by stop(), by process id, even when the
start failed half way.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

WINE_DIR = '/usr/lib/wine'
WINE_FONTS = '/usr/share/wine/fonts'
START_LIMIT = 30  # seconds

# Files the prefix rewrites in place: these are copied, the rest linked.
_PRIVATE = ('system.reg', 'user.reg', 'userdef.reg', '.update-timestamp')


def _exit_on_signal(number, frame):
    raise SystemExit(128 + number)


def _tool(name):
    path = shutil.which(name, path=WINE_DIR + os.pathsep + os.environ.get('PATH', ''))
    if not path:
        raise RuntimeError(f'{name} is missing: run dev/packages.sh')
    return path


class WineDesktop:
    def __init__(self, template_prefix, dpi=96, screen='1280x1024x24', extra_env=None,
                 wrap=None):
        """`wrap`, when given, turns each Wine command line into the one to
        run (to run Wine in another namespace, say)."""
        if not os.path.isfile(os.path.join(template_prefix, 'system.reg')):
            raise RuntimeError(f'{template_prefix} is no Wine prefix: '
                               'source dev/wine-env.sh and run start_wine first')
        self.template = template_prefix
        self.dpi = dpi
        self.screen = screen
        self.extra_env = dict(extra_env or {})
        self.xvfb = None
        self.display = None
        self.dir = None
        self.prefix = None
        self.wine64 = _tool('wine64')
        self.wineserver = _tool('wineserver')
        self.wrap = wrap or (lambda argv: argv)

    # -- life cycle ----------------------------------------------------

    def start(self):
        # A test run stopped from outside still takes its desktop down.
        if threading.current_thread() is threading.main_thread():
            signal.signal(signal.SIGTERM, _exit_on_signal)
        try:
            parent = os.path.dirname(os.path.abspath(self.template))
            self.dir = tempfile.mkdtemp(prefix='wine-desktop-', dir=parent)
            self._start_xvfb()
            self._clone_prefix()
            self._start_wine()
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.prefix:
            subprocess.run(self.wrap([self.wineserver, '-k']), env=self.env(),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            subprocess.run(self.wrap([self.wineserver, '-w']), env=self.env(),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False, timeout=30)
        if self.xvfb is not None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
            self.xvfb = None
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None
            self.prefix = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    # -- running things ------------------------------------------------

    def env(self, **overrides):
        env = dict(os.environ)
        env.update(WINEPREFIX=self.prefix or '', WINEDEBUG='-all',
                   WINEDLLOVERRIDES='mscoree,mshtml=', DISPLAY=self.display or '',
                   PATH=WINE_DIR + os.pathsep + env.get('PATH', ''))
        env.pop('WAYLAND_DISPLAY', None)
        env.update(self.extra_env)
        env.update(overrides)
        return env

    def run(self, *args, env=None, **kw):
        """A Windows program to its end; output to DEVNULL unless asked.
        `env`: variables to set for it alone."""
        kw.setdefault('stdin', subprocess.DEVNULL)
        kw.setdefault('stdout', subprocess.DEVNULL)
        kw.setdefault('stderr', subprocess.DEVNULL)
        return subprocess.run(self.wrap([self.wine64, *args]), env=self.env(**(env or {})), **kw)

    def popen(self, *args, log=None, env=None, **kw):
        """A Windows program left running; its output to `log`."""
        kw.setdefault('stdin', subprocess.DEVNULL)
        out = open(log, 'ab') if log else subprocess.DEVNULL
        kw.setdefault('stdout', out)
        kw.setdefault('stderr', subprocess.STDOUT if log else subprocess.DEVNULL)
        try:
            return subprocess.Popen(self.wrap([self.wine64, *args]), env=self.env(**(env or {})),
                                    **kw)
        finally:
            if log:
                out.close()

    def reg(self, *args, env=None):
        completed = self.run('reg', *args, env=env, stdout=subprocess.PIPE)
        return completed.returncode, completed.stdout.decode('utf-8', 'replace')

    def windows_path(self, unix_path):
        # Wine's Z: drive is the Unix root.
        return 'Z:' + os.path.abspath(unix_path).replace('/', '\\')

    # -- the pieces ----------------------------------------------------

    def _start_xvfb(self):
        xvfb = _tool('Xvfb')
        read, write = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                [xvfb, '-displayfd', str(write), '-screen', '0', self.screen,
                 '-nolisten', 'tcp', '-dpi', str(self.dpi)],
                pass_fds=(write,), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)
            os.close(write)
            write = None
            number = b''
            deadline = time.monotonic() + START_LIMIT
            while not number.endswith(b'\n'):
                if time.monotonic() > deadline or self.xvfb.poll() is not None:
                    raise RuntimeError('Xvfb did not start')
                chunk = os.read(read, 16)
                if not chunk:
                    raise RuntimeError('Xvfb did not say its display')
                number += chunk
            self.display = ':' + number.decode().strip()
            with open(os.path.join(self.dir, 'xvfb.pid'), 'w') as f:
                f.write(str(self.xvfb.pid))
        finally:
            os.close(read)
            if write is not None:
                os.close(write)

    def _clone_prefix(self):
        self.prefix = os.path.join(self.dir, 'prefix')
        # Hard links: the same file system, no copying of 700 MB of DLLs.
        subprocess.run(['cp', '-al', self.template, self.prefix], check=True)
        stray = os.path.join(self.prefix, 'wineserver')
        if os.path.isfile(stray):
            os.remove(stray)
        for name in _PRIVATE:
            self._make_private(os.path.join(self.prefix, name))
        windows = os.path.join(self.prefix, 'drive_c', 'windows')
        for name in os.listdir(windows):
            if name.lower().endswith('.ini'):
                self._make_private(os.path.join(windows, name))
        # Wine's own fonts (Tahoma, Webdings, MS Sans Serif) are installed
        # beside Wine but not in the prefix.
        fonts = os.path.join(windows, 'Fonts')
        os.makedirs(fonts, exist_ok=True)
        if os.path.isdir(WINE_FONTS):
            for name in os.listdir(WINE_FONTS):
                target = os.path.join(fonts, name)
                if not os.path.exists(target):
                    os.symlink(os.path.join(WINE_FONTS, name), target)

    @staticmethod
    def _make_private(path):
        if os.path.isfile(path):
            with open(path, 'rb') as f:
                data = f.read()
            os.remove(path)
            with open(path, 'wb') as f:
                f.write(data)

    def _settings(self):
        """The desktop's settings, in the prefix's own registry file: in
        place before any Wine process starts, so every one of them (the
        desktop's own included) sees them."""
        def text(value):
            return '"' + value.replace('\\', '\\\\').replace('"', '\\"') + '"'
        keys = {
            # There is no window manager: Wine draws the title bars itself,
            # and waits for no manager's answer when a window hides.
            r'Software\Wine\X11 Driver': {'Decorated': text('N'), 'Managed': text('N')},
            # The metric twins of fonts Windows has and Debian lacks; Wine's
            # own MS Sans Serif lacks Cyrillic.
            r'Software\Wine\Fonts\Replacements': {
                'Arial': text('Liberation Sans'),
                'Courier New': text('Liberation Mono'),
                'Microsoft Sans Serif': text('Liberation Sans'),
            },
            r'Control Panel\Desktop': {'LogPixels': f'dword:{self.dpi:08x}'},
        }
        lines = []
        for key, values in keys.items():
            lines.append('\n[' + key.replace('\\', '\\\\') + '] 0')
            lines += [f'{text(name)}={value}' for name, value in values.items()]
        with open(os.path.join(self.prefix, 'user.reg'), 'a', encoding='ascii') as f:
            f.write('\n'.join(lines) + '\n')

    def _start_wine(self):
        # The server and the prefix's services start on DEVNULL: whatever
        # starts them hands them its stdio, and a pipe they hold open would
        # keep a reader waiting for ever.
        self._settings()
        subprocess.run(self.wrap([self.wineserver, '-p']), env=self.env(), check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.run('cmd', '/c', 'exit', check=True)


def clean_up(parent):
    """Takes down what desktops killed before their own stop() left behind
    in `parent`: their Xvfb (by the process id they noted), their wineserver
    (by their prefix), their files."""
    for name in os.listdir(parent):
        folder = os.path.join(parent, name)
        if not name.startswith('wine-desktop-') or not os.path.isdir(folder):
            continue
        prefix = os.path.join(folder, 'prefix')
        if os.path.isfile(os.path.join(prefix, 'system.reg')):
            env = dict(os.environ, WINEPREFIX=prefix,
                       PATH=WINE_DIR + os.pathsep + os.environ.get('PATH', ''))
            subprocess.run([_tool('wineserver'), '-k'], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        try:
            with open(os.path.join(folder, 'xvfb.pid')) as f:
                pid = int(f.read())
            with open(f'/proc/{pid}/cmdline', 'rb') as f:
                if b'Xvfb' in f.read():
                    os.kill(pid, signal.SIGKILL)
        except (OSError, ValueError):
            pass
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == '--clean-up':
        if os.path.isdir(sys.argv[2]):
            clean_up(sys.argv[2])
    else:
        sys.exit('usage: wine_desktop.py --clean-up FOLDER')
