"""Photographs the window after it sized a file, at 96 dpi and at 1.5 times
that (as a 144 dpi desktop draws it), and collapsed.

Run through session.sh (a private display and bus):
    screenshot.py PROGRAM OUTPUT_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

os.environ['TOLVANIX'] = os.path.abspath(sys.argv[1])
import test_desktop as t  # noqa: E402


def capture(window, path):
    xwd = subprocess.run(['xwd', '-id', window, '-silent'], capture_output=True, check=True)
    subprocess.run(['convert', 'xwd:-', path], input=xwd.stdout, check=True)
    print(path)


def main(out):
    os.makedirs(out, exist_ok=True)
    desktop, nginx = t.FakeDesktop(), t.Nginx()
    owners = []
    try:
        nginx.start()
        for name, scale, file in (('qt-96', '1', '1572864.bin'), ('qt-144', '1.5', '2097152.bin')):
            root = tempfile.mkdtemp(prefix='tolvanix-shot-')
            app = t.Tolvanix(root, '[Form]\nAutoSize=1\nConnectingMessage=0\n')
            app.env['QT_SCALE_FACTOR'] = scale
            try:
                seen = len(desktop.notifications())
                icons = len(desktop.tray_items() or [])
                app.start()
                window = app.wait_window()
                # Its own tray icon says the program has loaded and watches
                # the clipboard; the last program's may still be listed.
                t.wait_for('the tray icon', lambda: len(desktop.tray_items() or []) > icons)
                url = nginx.url('/files/' + file)

                def copy():
                    owner = subprocess.Popen(['xclip', '-selection', 'clipboard', '-quiet'],
                                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL, start_new_session=True)
                    owners.append(owner)
                    owner.stdin.write(url.encode())
                    owner.stdin.close()

                def sized():
                    return any(n['summary'] == file for n in desktop.notifications()[seen:])
                copy()
                try:
                    t.wait_for('the result', sized, limit=8)
                except AssertionError:
                    # A picture, not a test: a copy the program missed while
                    # it settled is made once more.
                    copy()
                    t.wait_for('the result', sized)
                capture(window, os.path.join(out, name + '.png'))
                if scale == '1':
                    def height():
                        geometry = subprocess.run(['xdotool', 'getwindowgeometry', window],
                                                  capture_output=True, text=True).stdout
                        return int(geometry.rstrip().rsplit('x', 1)[1])
                    expanded = height()
                    # ExpandButton (expand/collapse), at its place in the layout.
                    subprocess.run(['xdotool', 'mousemove', '--window', window, '500', '185',
                                    'click', '1'], check=True)
                    t.wait_for('the collapsed window', lambda: height() < expanded)
                    capture(window, os.path.join(out, name + '-collapsed.png'))
                app.terminate()
            finally:
                app.stop()
                shutil.rmtree(root, ignore_errors=True)
    finally:
        for owner in owners:
            t.stop_process(owner)
        nginx.stop()
        desktop.stop()


if __name__ == '__main__':
    main(sys.argv[2])
