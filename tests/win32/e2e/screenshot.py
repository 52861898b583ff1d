"""Photographs tolvanix.exe's window on a private Wine desktop, after it
sized a file on a loopback nginx.

    screenshot.py --exe tolvanix.exe --driver driver.exe --dpi 144 --out shot.png
                  [--collapsed shot-collapsed.png]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'peers'))

import servers  # noqa: E402
from driver import Driver  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402

WAIT_MS = 20000


def shoot(desktop, out):
    env = desktop.env()
    window = subprocess.run(
        ['xdotool', 'search', '--sync', '--onlyvisible', '--name', '^Tolvanix$'],
        env=env, check=True, stdout=subprocess.PIPE, timeout=30).stdout.split()[0].decode()
    # Painting is done by the time a message round trip comes back, but the
    # X server may still be drawing: a moment's grace.
    subprocess.run(['xdotool', 'sleep', '0.5'], env=env, check=True)
    xwd = subprocess.run(['xwd', '-id', window, '-silent'], env=env, check=True,
                         stdout=subprocess.PIPE).stdout
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    subprocess.run(['convert', 'xwd:-', out], input=xwd, check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--exe', required=True)
    parser.add_argument('--driver', required=True)
    parser.add_argument('--prefix', default=os.environ.get('WINEPREFIX', ''))
    parser.add_argument('--dpi', type=int, default=96)
    parser.add_argument('--out', required=True)
    parser.add_argument('--collapsed')
    args = parser.parse_args()

    for tool in ('xdotool', 'xwd', 'convert'):
        if not shutil.which(tool):
            sys.exit(f'{tool} is missing: run dev/packages.sh')

    work = tempfile.mkdtemp(prefix='tolvanix-shot-')
    nginx = servers.Nginx()
    try:
        nginx.start()
        with WineDesktop(args.prefix, dpi=args.dpi, extra_env={'LC_ALL': 'ru_RU.UTF-8'}) as desktop:
            exe = os.path.join(work, 'tolvanix.exe')
            shutil.copy(args.exe, exe)
            with open(os.path.join(work, 'pref.ini'), 'wb') as f:
                f.write(b'[Form]\r\nConnectingMessage=0\r\n')
            program = desktop.popen(exe, log=os.path.join(work, 'program.log'))
            try:
                with Driver(desktop, args.driver) as driver:
                    driver.call('find-window', WAIT_MS)
                    # Clear of the tray's own window in the top-left corner.
                    driver.call('move', 60, 60)
                    driver.call('set-text', 'AddressBox', nginx.url('/files/1572864.bin'))
                    driver.call('click', 'GetSizeButton')
                    driver.call('wait-text', 'ResultLine', '1572864.bin', WAIT_MS)
                    print(f'{args.dpi} DPI: {driver.call("window")}')
                    # The pointer away from the tooltips.
                    subprocess.run(['xdotool', 'mousemove', '5', '1000'], env=desktop.env(),
                                   check=True)
                    shoot(desktop, args.out)
                    if args.collapsed:
                        driver.call('click', 'ExpandButton')
                        driver.call('window')
                        shoot(desktop, args.collapsed)
                    driver.call('close')
                program.wait(30)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
    finally:
        nginx.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
