"""tolvanix-size with many addresses: lists, JSON, parallel queries, the
proxy variables, against real nginx and squid on loopback and a peer that
answers after a delay.

The program is the one named by TOLVANIX_SIZE.  Nothing here asserts a
duration: parallelism is what the delayed peer saw (how many requests it
held at once), streaming is an answer read before the next line is written.
"""

import json
import os
import re
import select
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

import servers
import size_command
from servers import PROXY_PASSWORD, PROXY_USER

PROGRAM = os.environ.get('TOLVANIX_SIZE', '')
# Guards against a hung run only.
RUN_LIMIT = 90
PROXY_VARIABLES = ('http_proxy', 'HTTP_PROXY', 'https_proxy', 'HTTPS_PROXY',
                   'all_proxy', 'ALL_PROXY', 'no_proxy', 'NO_PROXY')
JSON_FIELDS = ['url', 'final_url', 'status', 'size', 'size_text', 'file_name',
               'method', 'response_ms', 'error']
DELAYED_SIZE = 2560

nginx = None
squid = None
delayed = None


class DelayedPeer:
    """Answers `HEAD /delay/<ms>/<group>/<name>` with a 200 of DELAYED_SIZE
    bytes after <ms> milliseconds, and remembers, for each group, the most
    requests of it that it held at once.
    """

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(('127.0.0.1', 0))
        self.listener.listen(128)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.held = {}       # group -> requests held now
        self.most_held = {}  # group -> the most held at once
        self.thread = threading.Thread(target=self._accept, daemon=True)

    def start(self):
        self.thread.start()

    def url(self, ms, name, group='any'):
        return f'http://127.0.0.1:{self.port}/delay/{ms}/{group}/{name}'

    def stop(self):
        self.listener.close()
        self.thread.join(10)

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        with conn:
            data = b''
            while b'\r\n\r\n' not in data and len(data) < 65536:
                try:
                    chunk = conn.recv(4096)
                except OSError:
                    return
                if not chunk:
                    return
                data += chunk
            path = data.split(b' ', 2)[1].decode('latin-1') if b' ' in data else ''
            m = re.match(r'^/delay/(\d+)/([^/]*)/', path)
            group = m.group(2) if m else ''
            with self.lock:
                self.held[group] = self.held.get(group, 0) + 1
                self.most_held[group] = max(self.most_held.get(group, 0),
                                            self.held[group])
            time.sleep(int(m.group(1)) / 1000 if m else 0)
            # Let go before answering: the program starts its next request
            # only once it has this answer.
            with self.lock:
                self.held[group] -= 1
            try:
                conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: '
                             + str(DELAYED_SIZE).encode()
                             + b'\r\nConnection: close\r\n\r\n')
            except OSError:
                pass


def setUpModule():
    global nginx, squid, delayed
    nginx, squid = servers.start_for_size_command(PROGRAM)
    delayed = DelayedPeer()
    delayed.start()
    unittest.addModuleCleanup(delayed.stop)


def environment(variables=None, password=None, proxy_password=None):
    """The program's environment: no proxy variable but those given."""
    env = servers.program_environment(password, proxy_password)
    for name in PROXY_VARIABLES:
        env.pop(name, None)
    env.update(variables or {})
    return env


class Outcome:
    def __init__(self, argv, status, stdout, stderr, peak_kb):
        self.argv, self.status, self.peak_kb = argv, status, peak_kb
        self.raw_stdout = stdout
        self.stdout = stdout.decode('utf-8', 'replace')
        self.stderr = stderr.decode('utf-8', 'replace')
        self.out_lines = self.stdout.splitlines()
        self.err_lines = [l for l in self.stderr.splitlines() if l.strip()]

    def json(self, test):
        """The JSON Lines, read strictly: UTF-8, one object a line."""
        try:
            text = self.raw_stdout.decode('utf-8')
        except UnicodeDecodeError as e:
            raise AssertionError(f'stdout is not UTF-8: {e}{self}') from None
        objects = []
        for line in text.splitlines():
            try:
                objects.append(json.loads(line))
            except ValueError as e:
                raise AssertionError(f'not JSON: {line!r}: {e}{self}') from None
            test.assertEqual(list(objects[-1]), JSON_FIELDS, self)
        return objects

    def __str__(self):
        return (f'\n$ {" ".join(self.argv)}\nexit status: {self.status}\n'
                f'--- stdout\n{self.stdout}--- stderr\n{self.stderr[-6000:]}---')


def memory_high_water_kb(pid):
    """The process's own peak resident memory so far.  Not wait4's figure:
    a child that Python starts with vfork inherits Python's peak there."""
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('VmHWM:'):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return None


def run(*args, stdin=b'', variables=None, password=None, proxy_password=None):
    """Runs the program to its end, watching its peak memory."""
    outcome = run_once(args, stdin, variables, password, proxy_password)
    if servers.wine_failed_before_the_program(outcome.status, outcome.raw_stdout,
                                              outcome.stderr):
        outcome = run_once(args, stdin, variables, password, proxy_password)
    return outcome


def run_once(args, stdin, variables, password, proxy_password):
    env = environment(variables, password, proxy_password)
    argv = [PROGRAM, *args]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE,
                                   stdout=out, stderr=err)

        def feed():
            try:
                process.stdin.write(stdin)
            except OSError:
                pass
            finally:
                try:
                    process.stdin.close()
                except OSError:
                    pass
        writer = threading.Thread(target=feed, daemon=True)
        writer.start()
        deadline = time.monotonic() + RUN_LIMIT
        peak_kb = 0
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            peak_kb = memory_high_water_kb(process.pid) or peak_kb
            if time.monotonic() > deadline:
                process.kill()
                _, status, usage = os.wait4(process.pid, 0)
                raise AssertionError(f'$ {" ".join(argv)}\n'
                                     f'still running after {RUN_LIMIT} s')
            time.sleep(0.01)
        process.returncode = os.waitstatus_to_exitcode(status)
        writer.join(10)
        out.seek(0)
        err.seek(0)
        return Outcome(argv, process.returncode, out.read(), err.read(),
                       peak_kb)


def lines_of(*urls):
    return ''.join(u + '\n' for u in urls).encode()


class ManyTest(unittest.TestCase):
    maxDiff = None


class ListTest(ManyTest):

    def test_one_line_each_in_the_order_given(self):
        dead = f'http://127.0.0.1:{servers.free_port()}/files/1025.bin'
        cases = [
            (nginx.url('/files/1572864.bin'), '1.5 MB - 1572864.bin'),
            (nginx.url('/files/missing.bin'), 'Error 404: Not Found'),
            (nginx.url('/r/302'), '2 KB - 2560.bin'),
            (dead, 'Error 10061: Connection refused'),
            (nginx.url('/files/my%20file.bin'), '1 KB - my file.bin'),
            (nginx.url('/dynamic/page.html'), 'размер неизвестен - page.html'),
            (nginx.url('/r/loop'),
             'Error 302: Too many redirects (more than 20)'),
        ]
        # Half on the command line, half from standard input between them.
        listed = [u for u, _ in cases]
        stdin = ('# sizes to check\n\n' + listed[2] + '\r\n   \n  ' + listed[3]
                 + '  \n#' + listed[0] + '\n' + listed[4]).encode()
        out = run(listed[0], listed[1], '-', listed[5], listed[6], stdin=stdin)
        self.assertEqual(out.status, 1, out)
        self.assertEqual(len(out.out_lines), len(cases), out)
        for line, (url, shown) in zip(out.out_lines, cases):
            self.assertRegex(line, '^' + re.escape(shown) + ' {2,}'
                             + re.escape(url) + '$', out)
        self.assertEqual(out.err_lines, [], out)

    def test_exit_status_zero_only_when_every_address_was_sized(self):
        good = [nginx.url('/files/1025.bin'), nginx.url('/r/301')]
        for urls, status in [
            (good, 0),
            (good + [nginx.url('/status/201')], 1),
            ([nginx.url('/forbidden/x.bin')] + good, 1),
        ]:
            with self.subTest(urls=urls):
                out = run('-', stdin=lines_of(*urls))
                self.assertEqual(out.status, status, out)
                self.assertEqual(len(out.out_lines), len(urls), out)

    def test_an_empty_list_prints_nothing(self):
        out = run('-', stdin=b'# nothing\n\n')
        self.assertEqual((out.status, out.stdout, out.stderr), (0, '', ''), out)

    def test_verbose_log_goes_to_standard_error_after_its_address(self):
        urls = [nginx.url('/files/1025.bin'), nginx.url('/r/302')]
        quiet = run(*urls)
        self.assertEqual(quiet.err_lines, [], quiet)
        out = run('--verbose', *urls)
        self.assertEqual(out.status, 0, out)
        self.assertEqual(out.out_lines, quiet.out_lines, out)
        for url in urls:
            self.assertIn(f'{url}: 0 - Соединение [127.0.0.1]', out.err_lines, out)
        for line in out.err_lines:
            self.assertTrue(any(line.startswith(u + ': ') for u in urls), line)
        # The answer that was judged: the last hop's.
        self.assertTrue(any(re.match(re.escape(urls[1]) + r': HTTP/1\.[01] 200 ', l)
                            for l in out.err_lines), out)

    def test_timeout_replaces_the_thirty_seconds(self):
        out = run('--timeout', '0.5', delayed.url(20000, 'slow.bin'),
                  delayed.url(0, 'fast.bin'))
        self.assertEqual(out.status, 1, out)
        self.assertEqual(len(out.out_lines), 2, out)
        self.assertTrue(out.out_lines[0].startswith(
            'Error 10060: Connection timed out '), out)
        self.assertTrue(out.out_lines[1].startswith('2 KB - fast.bin '), out)


class JsonTest(ManyTest):

    def expected(self, url, final=None, status=200, size=None, text=None,
                 name=None, error=None):
        return {'url': url, 'final_url': final or url, 'status': status,
                'size': size, 'size_text': text, 'file_name': name,
                'method': 'HEAD', 'error': error}

    def test_one_object_each_with_every_field(self):
        dead = f'http://127.0.0.1:{servers.free_port()}/files/dead.bin'
        bare = f'127.0.0.1:{nginx.port}/files/1025.bin'
        ftp = f'ftp://127.0.0.1:{nginx.port}/files/1025.bin'
        cases = [
            self.expected(nginx.url('/files/1048576.bin'), size=1048576,
                          text='1,024 KB', name='1048576.bin'),
            self.expected(bare, final='http://' + bare, size=1025, text='1 KB',
                          name='1025.bin'),
            self.expected(nginx.url('/r/303'),
                          final=nginx.url('/files/1572864.bin'), size=1572864,
                          text='1.5 MB', name='1572864.bin'),
            self.expected(nginx.url('/files/my%20file.bin'), size=1025,
                          text='1 KB', name='my file.bin'),
            self.expected(nginx.url('/files/big.iso'), size=5 * 1024 ** 3,
                          text='5,120. MB', name='big.iso'),
            self.expected(nginx.url('/dynamic/page.html'),
                          text='размер неизвестен', name='page.html'),
            self.expected(nginx.url('/files/missing.bin'), status=404,
                          name='missing.bin',
                          error={'code': 404, 'message': 'Not Found'}),
            self.expected(nginx.url('/r/ftp'), status=301, name='ftp',
                          error={'code': 301, 'message':
                                 'Redirect to an unsupported address: ' + ftp}),
            self.expected(dead, status=None, name='dead.bin',
                          error={'code': 10061, 'message': 'Connection refused'}),
        ]
        out = run('--json', *[c['url'] for c in cases[:4]], '-',
                  stdin=lines_of(*[c['url'] for c in cases[4:]]))
        self.assertEqual(out.status, 1, out)
        objects = out.json(self)
        self.assertEqual(len(objects), len(cases), out)
        for got, want in zip(objects, cases):
            with self.subTest(url=want['url']):
                self.assertIsInstance(got.pop('response_ms'), int, out)
                self.assertEqual(got, want, out)

    def test_a_status_the_window_only_notes_is_an_error_with_its_phrase(self):
        out = run('--json', nginx.url('/status/201'))
        self.assertEqual(out.status, 1, out)
        [got] = out.json(self)
        self.assertEqual(got['status'], 201, out)
        self.assertEqual(got['error'], {'code': 201, 'message': 'Created'}, out)
        self.assertEqual(out.err_lines, [], 'no log without --verbose')

    def test_strings_stay_valid_whatever_the_list_holds(self):
        # Quotes, backslashes, control characters (C0 and C1) and bytes that
        # are not UTF-8, in addresses from a file.
        odd = [b'http://127.0.0.1:' + str(nginx.port).encode() + tail
               for tail in (b'/files/a"b\\c\x1b[2J.bin', b'/files/\xff\xfe.bin',
                            b'/files/\xc2\x9b31m.bin', b'/files/\x07\xc2\x85.bin')]
        out = run('--json', '-', stdin=b'\n'.join(odd) + b'\n')
        self.assertEqual(out.status, 1, out)
        # Line ends aside (CR LF on Windows), no control character at all.
        for byte in out.raw_stdout.replace(b'\r\n', b'\n'):
            self.assertFalse(byte < 0x20 and byte != 0x0A, out)
        self.assertNotRegex(out.raw_stdout, b'\xc2[\x80-\x9f]', out)
        objects = out.json(self)
        self.assertEqual([o['url'] for o in objects],
                         [u.decode('utf-8', 'replace') for u in odd], out)
        for got in objects:
            self.assertIsNotNone(got['error'], out)
            self.assertIsInstance(got['error']['message'], str, out)


class ParallelTest(ManyTest):
    DELAY_MS = 1000

    def test_queries_run_side_by_side_as_many_as_asked(self):
        for group, (args, most) in enumerate([([], 4), (['--parallel', '2'], 2),
                                              (['--parallel=8'], 8)]):
            with self.subTest(args=args):
                urls = [delayed.url(self.DELAY_MS, f'{n}.bin', f'side{group}')
                        for n in range(8)]
                out = run(*args, *urls)
                self.assertEqual(out.status, 0, out)
                self.assertEqual(delayed.most_held[f'side{group}'], most, out)
                self.assertEqual(
                    [l.split()[-1] for l in out.out_lines], urls, out)

    def test_results_keep_the_input_order_when_answers_do_not(self):
        delays = [900, 0, 500, 100, 0, 300]
        urls = [delayed.url(ms, f'{n}.bin') for n, ms in enumerate(delays)]
        out = run('--json', '--parallel', '6', '-', stdin=lines_of(*urls))
        self.assertEqual(out.status, 0, out)
        self.assertEqual([o['url'] for o in out.json(self)], urls, out)
        self.assertEqual([o['file_name'] for o in out.json(self)],
                         [f'{n}.bin' for n in range(len(delays))], out)

    def test_standard_input_is_read_as_it_comes_and_results_printed_at_once(self):
        # Each line is written only after the answer to the one before has
        # been printed: a program that waited for the end of its input, or
        # held its results back, would hang here.
        urls = [nginx.url('/files/1025.bin'), nginx.url('/files/2560.bin'),
                nginx.url('/files/missing.bin')]
        process = subprocess.Popen([PROGRAM, '-'], env=environment(),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        try:
            for url in urls:
                process.stdin.write(url.encode() + b'\n')
                process.stdin.flush()
                ready, _, _ = select.select([process.stdout], [], [], RUN_LIMIT)
                self.assertTrue(ready, f'no answer for {url} within {RUN_LIMIT} s')
                line = process.stdout.readline().decode()
                self.assertTrue(line.rstrip('\r\n').endswith(url), line)
                self.assertIsNone(process.poll(), 'it ended before its input did')
            process.stdin.close()
            self.assertEqual(process.wait(RUN_LIMIT), 1)
            self.assertEqual(process.stdout.read(), b'')
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stdout.close()
            process.stderr.close()

    def test_memory_does_not_grow_with_the_list(self):
        def peak(count):
            urls = [nginx.url(f'/files/{n}.bin') for n in range(count)]
            out = run('--parallel', '8', '-', stdin=lines_of(*urls))
            self.assertEqual(out.status, 1, out)
            self.assertEqual(len(out.out_lines), count, out)
            return out.peak_kb
        short, long = peak(200), peak(4000)
        self.assertGreater(short, 0, 'no figure from /proc')
        self.assertLess(long - short, 4 * 1024,
                        f'peak memory: {short} KB for 200 addresses, '
                        f'{long} KB for 4000')


class ProxyVariablesTest(ManyTest):

    def login_url(self, user=PROXY_USER, password=PROXY_PASSWORD):
        return size_command.proxy_url_with_login(squid, user, password)

    def assertRoute(self, out, via_proxy, url):
        self.assertEqual(out.status, 0, out)
        self.assertEqual(out.out_lines[:1], ['1 KB - 1025.bin'], out)
        seen = nginx.site_log.new_entries()
        self.assertEqual([(e['uri'], bool(e['via'])) for e in seen],
                         [(urllib.parse.urlsplit(url).path, via_proxy)], out)
        # The proxy takes its login; the site never sees it.
        self.assertEqual([e['proxy_auth'] for e in seen], [''], out)
        self.assertNotIn(PROXY_PASSWORD, out.stdout + out.stderr, out)

    def test_each_variable(self):
        url = nginx.url('/files/1025.bin')
        login = self.login_url()
        for variables, args, via_proxy in [
            ({'http_proxy': login}, [], True),
            ({'HTTP_PROXY': login}, [], False),
            ({'all_proxy': login}, [], True),
            ({'ALL_PROXY': login}, [], True),
            ({'https_proxy': login, 'HTTPS_PROXY': login}, [], False),
            ({'http_proxy': login, 'no_proxy': '127.0.0.1'}, [], False),
            ({'http_proxy': login, 'NO_PROXY': 'example.test, 127.0.0.1'}, [], False),
            ({'http_proxy': login, 'no_proxy': '*'}, [], False),
            ({'http_proxy': login, 'no_proxy': 'localhost,127.0.0.2'}, [], True),
            ({'http_proxy': 'http://127.0.0.1:1'}, ['--no-proxy'], False),
            ({'http_proxy': 'http://127.0.0.1:1'},
             ['--proxy', squid.address, '--proxy-user', PROXY_USER], True),
        ]:
            with self.subTest(variables=variables, args=args):
                nginx.site_log.new_entries()
                out = run('--verbose', *args, url, variables=variables,
                          proxy_password=PROXY_PASSWORD)
                self.assertRoute(out, via_proxy, url)

    def test_a_proxy_variable_without_its_login_meets_the_proxys_refusal(self):
        for variables, shown in [
            ({'http_proxy': f'http://{squid.address}/'},
             'Error 407: Proxy Authentication Required'),
            ({'http_proxy': self.login_url(password='Kx9-wrong-NUMBAT-0042')},
             'Error 407: Proxy Authentication Required'),
            ({'all_proxy': f'127.0.0.1:{servers.free_port()}'},
             'Error 10061: Connection refused'),
        ]:
            with self.subTest(variables=variables):
                out = run(nginx.url('/files/1025.bin'), variables=variables)
                self.assertEqual(out.status, 1, out)
                self.assertEqual(out.err_lines[-1:], [shown], out)

    def test_every_address_of_a_list_takes_its_own_road(self):
        nginx.site_log.new_entries()
        urls = [nginx.url('/files/1025.bin'),
                nginx.url('/files/2560.bin', host='localhost')]
        with open('/etc/hosts') as f:
            if 'localhost' not in f.read():
                self.skipTest('/etc/hosts does not name localhost')
        out = run('--json', *urls, variables={'http_proxy': self.login_url(),
                                              'no_proxy': 'localhost'})
        self.assertEqual(out.status, 0, out)
        self.assertEqual([o['size'] for o in out.json(self)], [1025, 2560], out)
        seen = {e['uri']: bool(e['via']) for e in nginx.site_log.new_entries()}
        self.assertEqual(seen, {'/files/1025.bin': True, '/files/2560.bin': False},
                         out)


class ArgumentsTest(ManyTest):

    def test_bad_arguments_exit_with_two(self):
        url = nginx.url('/files/1025.bin')
        for args in ([], ['--bogus', url], ['--proxy', 'no-port', url],
                     ['--proxy', 'http://127.0.0.1:3128', url],
                     ['--parallel', '0', url], ['--parallel', '33', url],
                     ['--parallel', 'x', url], ['--timeout', '0', url],
                     ['--timeout', 'soon', url], ['--json']):
            with self.subTest(args=args):
                out = run(*args)
                self.assertEqual(out.status, 2, out)
                self.assertEqual(out.stdout, '', out)
                self.assertIn('Usage: tolvanix-size', out.stderr, out)

    def test_help_tells_every_option(self):
        out = run('--help')
        self.assertEqual(out.status, 0, out)
        for word in ('--parallel', '--timeout', '--json', '--proxy ', '--no-proxy',
                     '--proxy-user', '--user', '--verbose', 'http_proxy',
                     'https_proxy', 'all_proxy', 'no_proxy', 'standard input',
                     'Exit status'):
            self.assertIn(word, out.stdout, out)


if __name__ == '__main__':
    unittest.main()
