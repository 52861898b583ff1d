#!/usr/bin/env python3
"""Prints what the program costs, beside what a user would otherwise use.

Figures only: nothing here passes or fails. Run through bench/run.sh.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, 'tests', 'peers'))

import servers  # noqa: E402  (the real-server harness of the tests)
import desktop  # noqa: E402
from relay import DelayRelay  # noqa: E402

DELAY = 0.025  # each direction: one round trip is 50 ms


def median_seconds(argv, runs, env=None):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        times.append(time.perf_counter() - start)
        if done.returncode != 0:
            raise RuntimeError(f'{argv} failed with {done.returncode}')
    return statistics.median(times)


def latency_rows(size_command, runs):
    env = dict(os.environ, LANG='C', LC_ALL='C', TOLVANIX_PROXY_PASSWORD=servers.PROXY_PASSWORD)
    nginx, squid = servers.Nginx(), servers.Squid()
    relays = []
    try:
        nginx.start()
        squid.start()
        to_nginx = DelayRelay(nginx.port, DELAY).start()
        to_squid = DelayRelay(squid.port, DELAY).start()
        relays = [to_nginx, to_squid]
        file_path, chain_path = '/files/1572864.bin', '/hop/3'
        login = f'{servers.PROXY_USER}:{servers.PROXY_PASSWORD}'
        cases = [
            ('direct, no delay', f'http://127.0.0.1:{nginx.port}{file_path}', None, 1, 0),
            ('direct, 50 ms round trip', f'http://127.0.0.1:{to_nginx.port}{file_path}', None, 1, 1),
            ('3 redirects, 50 ms round trip', f'http://127.0.0.1:{to_nginx.port}{chain_path}', None, 4, 1),
            ('through squid, 50 ms round trip', f'http://127.0.0.1:{nginx.port}{file_path}',
             f'127.0.0.1:{to_squid.port}', 1, 1),
        ]
        rows = []
        for name, url, proxy, hops, delayed in cases:
            ours = [size_command, url]
            curl = ['curl', '-sI', '-o', '/dev/null', url]
            if hops > 1:
                curl.insert(1, '-L')
            if proxy:
                ours[1:1] = ['--proxy', proxy, '--proxy-user', servers.PROXY_USER]
                curl[1:1] = ['-x', f'http://{proxy}', '--proxy-user', login]
            t_ours = median_seconds(ours, runs, env)
            t_curl = median_seconds(curl, runs, env)
            rows.append((name, hops, t_ours, t_curl, delayed))
        return rows
    finally:
        for relay in relays:
            relay.stop()
        squid.stop()
        nginx.stop()


def print_latency(rows, runs):
    print(f'## Query latency (whole process, median of {runs} runs; a round trip is '
          f'{int(DELAY * 2000)} ms where delayed)\n')
    print('Round trips: (time - the same tool\'s time without delay) / round trip; the limit is '
          'one round trip a hop.\n')
    print('| case | hops | tolvanix-size | curl -sI | ratio | tolvanix-size round trips | curl round trips |')
    print('|---|---|---|---|---|---|---|')
    rtt = DELAY * 2
    ours_base, curl_base = rows[0][2], rows[0][3]
    for name, hops, ours, curl, delayed in rows:
        ours_rt = f'{(ours - ours_base) / rtt:.2f} (limit {hops})' if delayed else '-'
        curl_rt = f'{(curl - curl_base) / rtt:.2f}' if delayed else '-'
        print(f'| {name} | {hops} | {ours * 1000:.1f} ms | {curl * 1000:.1f} ms | '
              f'{ours / curl:.2f} | {ours_rt} | {curl_rt} |')
    print()


def print_sizes(paths):
    print('## Size on disk\n')
    print('| file | bytes | stripped |')
    print('|---|---|---|')
    for path in paths:
        if not os.path.exists(path):
            continue
        stripped = '-'
        strip = 'x86_64-w64-mingw32-strip' if path.endswith('.exe') else 'strip'
        if shutil.which(strip):
            copy = path + '.bench-stripped'
            shutil.copy(path, copy)
            subprocess.run([strip, copy], check=False)
            stripped = f'{os.path.getsize(copy):,}'
            os.remove(copy)
        print(f'| {os.path.relpath(path, ROOT)} | {os.path.getsize(path):,} | {stripped} |')
    print()


def wine_environment():
    prefix = os.environ.get('WINEPREFIX', os.path.join(ROOT, 'build/windows-cross/wineprefix'))
    return {'WINEPREFIX': prefix, 'WINEDEBUG': '-all', 'WINEDLLOVERRIDES': 'mscoree,mshtml=',
            'PATH': '/usr/lib/wine:' + os.environ['PATH']}


def wineservers():
    found = subprocess.run(['pgrep', '-f', 'wineserver'], capture_output=True, text=True).stdout
    return [int(pid) for pid in found.split()]


def desktop_rows(runs, idle_seconds):
    linux = os.path.join(ROOT, 'build/linux/src/qt/tolvanix')
    linux_floor = os.path.join(ROOT, 'build/linux/bench/minimal_qt_window')
    windows = os.path.join(ROOT, 'build/windows-cross/src/win32/tolvanix.exe')
    windows_floor = os.path.join(ROOT, 'build/windows-cross/bench/minimal_win32_window.exe')
    programs = [
        ('Linux: tolvanix (Qt, Xvfb)', [linux], 'Tolvanix', None, True, lambda: []),
        ('Linux: minimal Qt window', [linux_floor], 'Tolvanix floor', None, True, lambda: []),
        ('Windows: tolvanix.exe (Wine, Xvfb)', ['wine64', windows], 'Tolvanix', wine_environment(),
         True, wineservers),
        ('Windows: minimal Win32 window', ['wine64', windows_floor], 'Tolvanix floor',
         wine_environment(), True, wineservers),
    ]
    rows = []
    with desktop.PrivateDisplay() as screen:
        for name, argv, title, env, idle, extra in programs:
            if not os.path.exists(argv[-1]):
                rows.append((name, None, None, None))
                continue
            shown, memory, cost = desktop.measure(screen, argv, title, runs, env,
                                                  idle_seconds if idle else 0, extra)
            rows.append((name, shown, memory, cost))
    return rows


def print_desktop(rows, runs, idle_seconds):
    print(f'## Start-up and memory (median of {runs} starts on a private Xvfb; peak resident memory '
          f'of the program\'s process)\n')
    print('| program | launch to window shown | peak memory |')
    print('|---|---|---|')
    for name, shown, memory, _ in rows:
        if shown is None:
            print(f'| {name} | not built | - |')
        else:
            print(f'| {name} | {shown * 1000:.0f} ms | {memory / 1024:.1f} MiB |')
    print(f'\n## Idle cost ({idle_seconds} s after start-up, all threads; Wine: with its wineserver)\n')
    print('| program | CPU time | context switches |')
    print('|---|---|---|')
    for name, shown, _, cost in rows:
        if cost is not None:
            print(f'| {name} | {cost[0] * 1000:.0f} ms | {cost[1]} |')
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=15)
    parser.add_argument('--starts', type=int, default=7)
    parser.add_argument('--idle', type=int, default=30)
    parser.add_argument('--size-command', default=os.path.join(ROOT, 'build/linux/src/cli/tolvanix-size'))
    args = parser.parse_args()
    print(f'Measured {time.strftime("%Y-%m-%d")} on {os.cpu_count()} cores.\n')
    print_latency(latency_rows(args.size_command, args.runs), args.runs)
    print_desktop(desktop_rows(args.starts, args.idle), args.starts, args.idle)
    print_sizes([os.path.join(ROOT, p) for p in (
        'build/linux/src/qt/tolvanix', 'build/linux/src/cli/tolvanix-size',
        'build/windows-cross/src/win32/tolvanix.exe', 'build/windows-cross/src/cli/tolvanix-size.exe')])


if __name__ == '__main__':
    main()
