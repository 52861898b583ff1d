#!/usr/bin/env python3
"""Prints what the program costs, beside what a user would otherwise use.

Figures only: nothing here passes or fails. Run through bench/run.sh.
"""
import argparse
import contextlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, 'tests', 'peers'))

import servers  # noqa: E402  (the real-server harness of the tests)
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
        to_tls = DelayRelay(nginx.tls_port, DELAY).start()
        relays.append(to_tls)
        file_path, chain_path = '/files/1572864.bin', '/hop/3'
        login = f'{servers.PROXY_USER}:{servers.PROXY_PASSWORD}'
        plain = f'http://127.0.0.1:{nginx.port}{file_path}'
        secure = nginx.https_url(file_path)
        # name, URL, proxy, round trips a hop at most (None: the row others
        # count from), the row without delay it is counted from. The relay
        # delays data only: its own TCP handshake on loopback costs nothing.
        # https: TLS 1.2 takes two round trips (1.3 one), a tunnel one more.
        cases = [
            ('direct, no delay', plain, None, None, None),
            ('direct, 50 ms round trip', f'http://127.0.0.1:{to_nginx.port}{file_path}', None, 1,
             'direct, no delay'),
            ('3 redirects, 50 ms round trip', f'http://127.0.0.1:{to_nginx.port}{chain_path}',
             None, 4, 'direct, no delay'),
            ('through squid, 50 ms round trip', plain, f'127.0.0.1:{to_squid.port}', 1,
             'direct, no delay'),
            ('https direct, no delay', secure, None, None, None),
            ('https direct, 50 ms round trip', nginx.https_url(file_path, port=to_tls.port), None, 3,
             'https direct, no delay'),
            ('https through squid, 50 ms round trip', secure, f'127.0.0.1:{to_squid.port}', 4,
             'https direct, no delay'),
            # Same-origin hops ask on the connection the last answer left
            # open: one handshake, then one round trip a hop.
            ('https 3 redirects, 50 ms round trip', nginx.https_url(chain_path, port=to_tls.port),
             None, 6, 'https direct, no delay'),
        ]
        rows = []
        for name, url, proxy, limit, base in cases:
            ours = [size_command, url]
            curl = ['curl', '-sI', '-o', '/dev/null', url]
            if url.startswith('https:'):
                ours[1:1] = ['--cacert', nginx.ca_file]
                curl[1:1] = ['--cacert', nginx.ca_file]
            hops = 4 if url.endswith(chain_path) else 1
            if hops > 1:
                curl.insert(1, '-L')
            if proxy:
                ours[1:1] = ['--proxy', proxy, '--proxy-user', servers.PROXY_USER]
                curl[1:1] = ['-x', f'http://{proxy}', '--proxy-user', login]
            t_ours = median_seconds(ours, runs, env)
            t_curl = median_seconds(curl, runs, env)
            rows.append((name, hops, t_ours, t_curl, limit, base))
        return rows
    finally:
        for relay in relays:
            relay.stop()
        squid.stop()
        nginx.stop()


def timed_with_peak(argv, stdin_path, env=None, stdout=subprocess.DEVNULL):
    """Wall time and peak resident memory (KB) of one run. GNU time forks
    the command itself, so the figure is the command's own; for xargs it is
    its largest process, a curl."""
    with open(stdin_path, 'rb') as stdin, tempfile.TemporaryFile() as report:
        start = time.perf_counter()
        done = subprocess.run(['/usr/bin/time', '-f', '%M', '-o', f'/dev/fd/{report.fileno()}',
                               *argv], stdin=stdin, stdout=stdout,
                              stderr=subprocess.DEVNULL, env=env, pass_fds=(report.fileno(),))
        seconds = time.perf_counter() - start
        if done.returncode != 0:
            raise RuntimeError(f'{argv} failed with {done.returncode}')
        report.seek(0)
        return seconds, int(report.read().split()[-1])


def many_rows(size_command, runs, count=100):
    """`count` addresses on the local nginx through the delaying relay:
    the size command with its defaults against curl four at a time."""
    env = dict(os.environ, LANG='C', LC_ALL='C')
    for name in ('http_proxy', 'https_proxy', 'HTTPS_PROXY', 'all_proxy', 'ALL_PROXY'):
        env.pop(name, None)
    nginx = servers.Nginx()
    relay = None
    try:
        nginx.start()
        relay = DelayRelay(nginx.port, DELAY).start()
        names = sorted(servers.FILES)
        with tempfile.NamedTemporaryFile('w', suffix='.txt', delete=False) as f:
            list_path = f.name
            for n in range(count):
                name = urllib.parse.quote(names[n % len(names)])
                f.write(f'http://127.0.0.1:{relay.port}/files/{name}?n={n}\n')
        tools = [
            ('tolvanix-size -', [size_command, '-']),
            ('xargs -P 4 -n 1 curl -sI', ['xargs', '-P', '4', '-n', '1', 'curl', '-sI']),
        ]
        rows = []
        for name, argv in tools:
            measured = [timed_with_peak(argv, list_path, env) for _ in range(runs)]
            rows.append((name, statistics.median(t for t, _ in measured),
                         max(kb for _, kb in measured)))
        os.remove(list_path)
        return count, rows
    finally:
        if relay:
            relay.stop()
        nginx.stop()


BATCH_PARALLEL = 32  # the most tolvanix-size takes
BATCH_INSTRUCTION_LISTS = (200, 2000)  # addresses a callgrind run is given


class BatchTool:
    """One command of the batch section: its figures over the rounds."""

    def __init__(self, name, argv, counts_lines):
        self.name, self.argv, self.counts_lines = name, argv, counts_lines
        self.seconds, self.peak_kb = [], {}
        self.instructions_per_address = None


def _batch_list(folder, port, count):
    """`count` distinct addresses of the small files nginx serves: the
    query string makes each one its own, the files stay the same."""
    names = sorted(servers.FILES)
    path = os.path.join(folder, f'{count}.txt')
    uris = [f'/files/{urllib.parse.quote(names[n % len(names)])}?n={n}' for n in range(count)]
    with open(path, 'w') as f:
        f.writelines(f'http://127.0.0.1:{port}{uri}\n' for uri in uris)
    return path, set(uris)


def _run_batch(tool, list_path, uris, nginx, env, folder):
    """One run of `tool` over the list, and a check that every address was
    sized: a failure would leave a figure of less work than it claims. The
    exit status, a line for each address (tolvanix-size), and nginx's log
    (both): a 200 for each address, once."""
    with open(os.path.join(folder, 'out.txt'), 'w+b') as out:
        seconds, kb = timed_with_peak(tool.argv, list_path, env,
                                      out if tool.counts_lines else subprocess.DEVNULL)
        out.seek(0)
        lines = sum(1 for _ in out)
    entries = nginx.site_log.wait_for(len(uris))
    answered = [e['uri'] for e in entries if e['status'] == '200']
    problems = []
    if tool.counts_lines and lines != len(uris):
        problems.append(f'{lines} lines for {len(uris)} addresses')
    if len(entries) != len(uris) or len(answered) != len(uris) or set(answered) != uris:
        problems.append(f'nginx logged {len(entries)} requests, {len(answered)} answered 200, '
                        f'{len(set(answered) & uris)} of the {len(uris)} addresses')
    if problems:
        raise RuntimeError(f'{tool.name}: ' + '; '.join(problems) + '\n' + nginx.diagnostics())
    return seconds, kb


def _instructions(tool, list_path, uris, nginx, env, folder):
    """The instructions one run of `tool` over the list executes, counted by
    callgrind: the same for the same binary and list whatever else the
    machine is doing, so two builds compare where their times are noise."""
    out_file = os.path.join(folder, 'callgrind.out')
    with open(list_path) as stdin:
        done = subprocess.run(['valgrind', '--tool=callgrind', f'--callgrind-out-file={out_file}',
                               *tool.argv], stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, env=env)
    nginx.site_log.wait_for(len(uris))  # these requests are not the next run's
    counted = re.search(r'Collected : (\d+)', done.stderr)
    if done.returncode != 0 or not counted:
        raise RuntimeError(f'{tool.name} under callgrind: exit {done.returncode}\n'
                           f'{done.stderr[-2000:]}')
    return int(counted.group(1))


def batch_rows(size_command, baseline_command, runs, count=10000, small=1000):
    """`count` addresses on the local nginx without delay, 32 at a time:
    tolvanix-size (and the baseline's, when given) against xargs and curl.
    Each round runs every command once, so that a machine busier for a
    while weighs on all of them alike; every other round in reverse."""
    # Some 32,000 connections a round to one port, each leaving a client
    # port in TIME_WAIT for a minute: loopback takes them back early
    # (net.ipv4.tcp_tw_reuse, 2 by default), and a run short of ports
    # fails its check rather than printing a figure.
    env = servers.program_environment()
    nginx = servers.Nginx()
    folder = tempfile.mkdtemp(prefix='tolvanix-batch-')
    try:
        nginx.start()
        big_list, big_uris = _batch_list(folder, nginx.port, count)
        small_list, small_uris = _batch_list(folder, nginx.port, small)
        ours = ['--parallel', str(BATCH_PARALLEL), '-']
        tools = [BatchTool(f'tolvanix-size --parallel {BATCH_PARALLEL} -',
                           [size_command, *ours], True)]
        if baseline_command:
            tools.append(BatchTool(f'baseline: tolvanix-size --parallel {BATCH_PARALLEL} -',
                                   [baseline_command, *ours], True))
        tools.append(BatchTool(f'xargs -P {BATCH_PARALLEL} -n 1 curl -sI',
                               ['xargs', '-P', str(BATCH_PARALLEL), '-n', '1', 'curl', '-sI'],
                               False))
        # The shorter list only for tolvanix-size: its memory, set beside
        # the longer list's, shows whether it grows with the list.
        jobs = [(tool, count) for tool in tools]
        jobs += [(tool, small) for tool in tools if tool.counts_lines]
        lists = {count: (big_list, big_uris), small: (small_list, small_uris)}
        for round_number in range(runs):
            for tool, n in (jobs if round_number % 2 == 0 else reversed(jobs)):
                seconds, kb = _run_batch(tool, *lists[n], nginx, env, folder)
                if n == count:
                    tool.seconds.append(seconds)
                tool.peak_kb[n] = max(kb, tool.peak_kb.get(n, 0))
        # Instructions an address: the slope between two lists, so that
        # start-up and exit, the same for both, drop out.
        if shutil.which('valgrind'):
            few, more = BATCH_INSTRUCTION_LISTS
            few_list = _batch_list(folder, nginx.port, few)
            more_list = _batch_list(folder, nginx.port, more)
            for tool in tools:
                if tool.counts_lines:
                    slope = (_instructions(tool, *more_list, nginx, env, folder) -
                             _instructions(tool, *few_list, nginx, env, folder)) / (more - few)
                    tool.instructions_per_address = slope
        return count, small, tools
    finally:
        nginx.stop()
        shutil.rmtree(folder, ignore_errors=True)


def slow_peer_seconds(size_command, runs, count=8, delay_ms=1000):
    """`count` addresses on a peer that answers each after `delay_ms`."""
    from test_size_many import DelayedPeer  # the tests' own delayed peer
    env = dict(os.environ, LANG='C', LC_ALL='C')
    peer = DelayedPeer()
    peer.start()
    try:
        urls = [peer.url(delay_ms, f'{n}.bin', 'bench') for n in range(count)]
        return count, delay_ms, median_seconds([size_command, *urls], runs, env)
    finally:
        peer.stop()


def print_many(result, slow, runs):
    count, rows = result
    print(f'## Many addresses ({count} on the local nginx, a round trip of {int(DELAY * 2000)} ms '
          f'each; median of {runs} runs)\n')
    print('Four at a time in both: tolvanix-size\'s default, and xargs -P 4. Peak memory: '
          'tolvanix-size\'s one process; for xargs its largest process (a curl), four of which '
          'run at once.\n')
    print('| command | whole list | per address | peak memory |')
    print('|---|---|---|---|')
    for name, seconds, kb in rows:
        print(f'| {name} | {seconds * 1000:.0f} ms | {seconds * 1000 / count:.1f} ms | '
              f'{kb / 1024:.1f} MiB |')
    print(f'\nRatio tolvanix-size / curl pipeline: {rows[0][1] / rows[1][1]:.2f}\n')
    slow_count, delay_ms, seconds = slow
    print(f'{slow_count} addresses on a peer that answers each after {delay_ms} ms, '
          f'tolvanix-size with its defaults: {seconds:.2f} s (four at a time: '
          f'{slow_count / 4 * delay_ms / 1000:.0f} s at least).\n')


def print_batch(result, runs, baseline_command):
    count, small, tools = result
    print(f'## A big batch ({count:,} addresses on the local nginx, no delay; median of {runs} '
          f'runs)\n')
    print(f'{BATCH_PARALLEL} at a time in each: tolvanix-size --parallel {BATCH_PARALLEL} with the '
          f'list on its standard input, and xargs -P {BATCH_PARALLEL} starting a curl for each '
          f'address. Every run is checked whole: exit status, a line for each address, and a '
          f'200 in nginx\'s log for each. Peak memory: tolvanix-size\'s one process; for xargs '
          f'its largest process (a curl); the most of all runs. Beside it, tolvanix-size over '
          f'{small:,} addresses: the same figure for both lists is memory flat in the length of '
          f'the list. A baseline, when given, is another build of tolvanix-size run in the same '
          f'rounds, in turn with this one.\n')
    print(f'| command | whole batch | per address | peak memory | peak memory, {small:,} '
          f'addresses |')
    print('|---|---|---|---|---|')
    for tool in tools:
        seconds = statistics.median(tool.seconds)
        smaller = f'{tool.peak_kb[small] / 1024:.1f} MiB' if small in tool.peak_kb else '-'
        print(f'| {tool.name} | {seconds:.2f} s | {seconds * 1000 / count:.2f} ms | '
              f'{tool.peak_kb[count] / 1024:.1f} MiB | {smaller} |')
    ours, curl = tools[0], tools[-1]
    print(f'\nRatio tolvanix-size / curl pipeline: '
          f'{statistics.median(ours.seconds) / statistics.median(curl.seconds):.2f}')
    counted = [tool for tool in tools if tool.instructions_per_address is not None]
    if counted:
        few, more = BATCH_INSTRUCTION_LISTS
        print(f'\nInstructions an address (callgrind; the difference between {more:,} and '
              f'{few:,} addresses, divided by {more - few:,}): ' +
              ', '.join(f'{tool.name}: {tool.instructions_per_address / 1000:.1f} k'
                        for tool in counted))
    if baseline_command:
        base = tools[1]
        line = (f'\nThis build / baseline ({baseline_command}): time '
                f'{statistics.median(ours.seconds) / statistics.median(base.seconds):.2f}, '
                f'peak memory {ours.peak_kb[count] / base.peak_kb[count]:.2f}')
        if ours.instructions_per_address and base.instructions_per_address:
            line += (f', instructions an address '
                     f'{ours.instructions_per_address / base.instructions_per_address:.2f}')
        print(line)
    print()


def print_latency(rows, runs):
    print(f'## Query latency (whole process, median of {runs} runs; a round trip is '
          f'{int(DELAY * 2000)} ms where delayed)\n')
    print('Round trips: (time - the same tool\'s time without delay) / round trip. The limit: '
          'one a hop for http; for https three (TLS 1.2; two with TLS 1.3), one more through '
          'a proxy\'s tunnel; a same-origin https chain pays the handshake once.\n')
    print('| case | hops | tolvanix-size | curl -sI | ratio | tolvanix-size round trips | curl round trips |')
    print('|---|---|---|---|---|---|---|')
    rtt = DELAY * 2
    by_name = {row[0]: row for row in rows}
    for name, hops, ours, curl, limit, base in rows:
        ours_rt = curl_rt = '-'
        if base:
            ours_rt = f'{(ours - by_name[base][2]) / rtt:.2f} (limit {limit})'
            curl_rt = f'{(curl - by_name[base][3]) / rtt:.2f}'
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


class DesktopCase:
    """One program to start: `floor` names the smallest window it is set
    beside (None for a floor itself); `tray_host` puts a stand-in
    notification area and notification service on the session bus."""

    def __init__(self, name, argv, title, env=None, extra_pids=lambda: [], floor=None,
                 tray_host=False, idle=True, close=True):
        self.name, self.argv, self.title, self.env = name, argv, title, env
        self.extra_pids, self.floor, self.tray_host = extra_pids, floor, tray_host
        self.idle, self.close = idle, close
        self.shown = self.memory = self.cost = self.closed = None


class TrayHost:
    """The tests' stand-in for a desktop's tray host and notification
    service, on the private display's bus."""

    def __init__(self, screen):
        self.process = subprocess.Popen(
            [sys.executable, '-B', os.path.join(ROOT, 'tests/qt/fake_desktop.py')],
            env=screen.environment(), stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
            start_new_session=True)

    def __enter__(self):
        if self.process.stdout.readline().strip() != b'ready':
            self.__exit__()
            raise RuntimeError('the stand-in tray host did not start')
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)


def desktop_rows(runs, idle_seconds, linux_build, windows_build):
    import desktop  # python3-xlib: only for these figures
    linux = os.path.join(linux_build, 'src/qt/tolvanix')
    linux_floor = os.path.join(linux_build, 'bench/minimal_qt_window')
    windows = os.path.join(windows_build, 'src/win32/tolvanix.exe')
    windows_floor = os.path.join(windows_build, 'bench/minimal_win32_window.exe')
    qt_floor, win32_floor = 'Linux: minimal Qt window', 'Windows: minimal Win32 window'
    wine = wine_environment()
    cases = [
        DesktopCase('Linux: tolvanix (Qt, Xvfb), no tray', [linux], 'Tolvanix', floor=qt_floor),
        DesktopCase('Linux: tolvanix (Qt, Xvfb), with a tray host', [linux], 'Tolvanix',
                    floor=qt_floor, tray_host=True, idle=False, close=False),
        DesktopCase(qt_floor, [linux_floor], 'Tolvanix floor'),
        # Wine's desktop always has its notification area.
        DesktopCase('Windows: tolvanix.exe (Wine, Xvfb), with a tray', ['wine64', windows],
                    'Tolvanix', wine, wineservers, floor=win32_floor),
        DesktopCase(win32_floor, ['wine64', windows_floor], 'Tolvanix floor', wine, wineservers),
    ]
    with desktop.PrivateDisplay() as screen:
        wine_restarted = False
        for case in cases:
            if not os.path.exists(case.argv[-1]):
                continue
            if case.env is wine and not wine_restarted:
                # Wine's desktop process, started before this display was,
                # would have no X server to draw on.
                subprocess.run(['wineserver', '-k'], env=wine, stderr=subprocess.DEVNULL)
                subprocess.run(['wineserver', '-w'], env=wine, stderr=subprocess.DEVNULL)
                wine_restarted = True
            host = TrayHost(screen) if case.tray_host else contextlib.nullcontext()
            with host:
                case.shown, case.memory, case.cost = desktop.measure(
                    screen, case.argv, case.title, runs, case.env,
                    idle_seconds if case.idle else 0, case.extra_pids)
                if case.close:
                    case.closed = desktop.measure_close(screen, case.argv, case.title, runs,
                                                        case.env)
    return cases


def _ratio(ours, theirs):
    return f'{ours / theirs:.2f}' if ours is not None and theirs else '-'


def _seconds_or_not(seconds):
    return 'did not end' if seconds is None else f'{seconds:.2f} s'


def _beside_floors(cases):
    """Each measured program with the floor it is set beside."""
    floors = {case.name: case for case in cases if case.floor is None}
    for case in cases:
        floor = floors.get(case.floor)
        if case.floor and case.shown is not None and floor and floor.shown is not None:
            yield case, floor


def print_desktop(cases, runs, idle_seconds):
    print(f'## Start-up and memory (median of {runs} starts on a private Xvfb; launch to the '
          f'window\'s map event; peak resident memory of the program\'s process)\n')
    print('| program | launch to window shown | smallest window | ratio '
          '| peak memory | smallest window | ratio |')
    print('|---|---|---|---|---|---|---|')
    for case, floor in _beside_floors(cases):
        print(f'| {case.name} | {case.shown * 1000:.0f} ms | {floor.shown * 1000:.0f} ms '
              f'| {_ratio(case.shown, floor.shown)} | {case.memory / 1024:.1f} MiB '
              f'| {floor.memory / 1024:.1f} MiB | {_ratio(case.memory, floor.memory)} |')
    print(f'\n## Idle cost ({idle_seconds} s after start-up, all threads; Wine: with its '
          f'wineserver)\n')
    print('| program | CPU time | context switches | smallest window: CPU time '
          '| smallest window: context switches |')
    print('|---|---|---|---|---|')
    for case, floor in _beside_floors(cases):
        if case.cost is not None and floor.cost is not None:
            print(f'| {case.name} | {case.cost[0] * 1000:.0f} ms | {case.cost[1]} '
                  f'| {floor.cost[0] * 1000:.0f} ms | {floor.cost[1]} |')
    print()


def print_close(cases, runs):
    print(f'## Close (the close button\'s message, WM_DELETE_WINDOW, to the end of the process; '
          f'median of {runs}; the process is this script\'s own child)\n')
    print('| program | close to end | smallest window | ratio |')
    print('|---|---|---|---|')
    for case, floor in _beside_floors(cases):
        if case.close:
            print(f'| {case.name} | {_seconds_or_not(case.closed)} '
                  f'| {_seconds_or_not(floor.closed)} | {_ratio(case.closed, floor.closed)} |')
    print()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--runs', type=int, default=15)
    parser.add_argument('--starts', type=int, default=7)
    parser.add_argument('--idle', type=int, default=30)
    parser.add_argument('--many-runs', type=int, default=5)
    parser.add_argument('--batch-runs', type=int, default=3)
    parser.add_argument('--only', action='append',
                        choices=['latency', 'many', 'batch', 'desktop', 'sizes'],
                        help='measure only these (repeatable); all by default')
    parser.add_argument('--size-command', default=os.path.join(ROOT, 'build/linux/src/cli/tolvanix-size'))
    parser.add_argument('--baseline-size-command', metavar='PATH',
                        help='another build of tolvanix-size, run beside this one in the batch '
                             'section (the one before a change, say)')
    parser.add_argument('--linux-build', default=os.path.join(ROOT, 'build/linux'),
                        help='the build folder of the Linux programs (desktop and sizes)')
    parser.add_argument('--windows-build', default=os.path.join(ROOT, 'build/windows-cross'),
                        help='the build folder of the Windows programs (desktop and sizes)')
    args = parser.parse_args()
    sections = set(args.only or ['latency', 'many', 'batch', 'desktop', 'sizes'])
    baseline = args.baseline_size_command
    if baseline and not (os.path.isfile(baseline) and os.access(baseline, os.X_OK)):
        parser.error(f'--baseline-size-command {baseline}: no such program')
    print(f'Measured {time.strftime("%Y-%m-%d")} on {os.cpu_count()} cores.\n')
    if 'latency' in sections:
        print_latency(latency_rows(args.size_command, args.runs), args.runs)
    if 'many' in sections:
        print_many(many_rows(args.size_command, args.many_runs),
                   slow_peer_seconds(args.size_command, args.many_runs), args.many_runs)
    if 'batch' in sections:
        print_batch(batch_rows(args.size_command, baseline, args.batch_runs), args.batch_runs,
                    baseline)
    if 'desktop' in sections:
        rows = desktop_rows(args.starts, args.idle, args.linux_build, args.windows_build)
        print_desktop(rows, args.starts, args.idle)
        print_close(rows, args.starts)
    if 'sizes' in sections:
        print_sizes([os.path.join(args.linux_build, 'src/qt/tolvanix'),
                     os.path.join(args.linux_build, 'src/cli/tolvanix-size'),
                     os.path.join(args.windows_build, 'src/win32/tolvanix.exe'),
                     os.path.join(args.windows_build, 'src/cli/tolvanix-size.exe')])


if __name__ == '__main__':
    main()
