"""tolvanix-size against a hostile server: it must never hang, crash or
show a size the server did not give.

Each case says what the user sees: the first line of standard output for a
size, or the last line of standard error for a failure.  The program's own
30 s time-out is the only slow thing here, so those cases start first, run
in the background and are collected at the end.
"""

import base64
import contextlib
import os
import subprocess
import sys
import tempfile
import time
import unittest

import servers
from hostile_server import (Close, HostileServer, Pause, Reset, Send,
                            answer, redirect)

PROGRAM = os.environ.get('TOLVANIX_SIZE', '')
RUN_LIMIT = 60             # seconds; far beyond the program's 30 s time-out
MAX_RSS_KB = 50 * 1024

NOT_HTTP = 'Error 0: Not an HTTP answer'
TOO_LARGE = 'Error 0: Answer header too large'
NO_ANSWER = 'Error 0: Connection closed without an answer'
TIMED_OUT = 'Error 10060: Connection timed out'
TOO_MANY = 'Error 302: Too many redirects (more than 20)'
UNKNOWN = 'размер неизвестен'
SITE_USER, SITE_PASSWORD = 'u', 'site-secret'
PROXY_USER, PROXY_PASSWORD = 'pu', 'proxy-secret'

server = HostileServer()
slow = {}                  # path -> the background run that must time out
tally = {True: 0, False: 0}


def basic(user, password):
    return 'Basic ' + base64.b64encode(f'{user}:{password}'.encode()).decode()


class Outcome:

    def __init__(self, argv, status, stdout, stderr, max_rss_kb):
        self.argv, self.status, self.max_rss_kb = argv, status, max_rss_kb
        self.stdout = stdout.decode('utf-8', 'replace')
        self.stderr = stderr.decode('utf-8', 'replace')
        self.out_lines = self.stdout.splitlines()
        self.err_lines = [l for l in self.stderr.splitlines() if l.strip()]

    def __str__(self):
        return (f'\n$ {" ".join(self.argv)}\nexit status: {self.status}, '
                f'peak RSS {self.max_rss_kb} KB\n--- stdout\n{self.stdout}'
                f'--- stderr\n{self.stderr[-4000:]}---')


class Run:
    """The program running in the background, its output in files."""

    def __init__(self, *args, password=None, proxy_password=None):
        env = servers.program_environment(password, proxy_password)
        self.argv = [PROGRAM, *args]
        self.out, self.err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.process = subprocess.Popen(self.argv, env=env,
                                        stdin=subprocess.DEVNULL,
                                        stdout=self.out, stderr=self.err)

    def finish(self):
        # wait4 gives this child's own peak memory.
        deadline = time.monotonic() + RUN_LIMIT
        pid, killed = self.process.pid, False
        while True:
            done, status, usage = os.wait4(pid, os.WNOHANG)
            if done:
                break
            if time.monotonic() > deadline:
                os.kill(pid, 9)
                _, status, usage = os.wait4(pid, 0)
                killed = True
                break
            time.sleep(0.01)
        self.process.returncode = os.waitstatus_to_exitcode(status)
        streams = []
        for f in (self.out, self.err):
            f.seek(0)
            streams.append(f.read())
            f.close()
        outcome = Outcome(self.argv, self.process.returncode, *streams,
                          usage.ru_maxrss)
        if killed:
            raise AssertionError(f'still running after {RUN_LIMIT} s{outcome}')
        return outcome

    def kill(self):
        if self.process.returncode is None:
            self.process.kill()
            self.process.wait()
        self.out.close()
        self.err.close()


def run(*args, **kw):
    return Run(*args, **kw).finish()


def setUpModule():
    if not os.access(PROGRAM, os.X_OK):
        raise unittest.SkipTest('set TOLVANIX_SIZE to the tolvanix-size program')
    server.start()
    unittest.addModuleCleanup(server.stop)
    for path in SLOW:
        slow[path] = Run(server.url(path))
        unittest.addModuleCleanup(slow[path].kill)


def tearDownModule():
    print(f'\nhostile cases: {tally[True]} passed, {tally[False]} failed',
          file=sys.stderr)


class HostileTest(unittest.TestCase):
    maxDiff = None

    @contextlib.contextmanager
    def case(self, name, **params):
        with self.subTest(name, **params):
            passed = False
            try:
                yield
                passed = True
            finally:
                tally[passed] += 1

    def assertShows(self, out, expected):
        """`expected` is the size line, or the error line that ends stderr."""
        if expected.startswith('Error '):
            self.assertEqual(out.status, 1, out)
            self.assertEqual(out.err_lines[-1:], [expected], out)
            self.assertNotRegex(out.stdout, r' - ', out)
        else:
            self.assertEqual(out.status, 0, out)
            self.assertEqual(out.out_lines[:1], [expected], out)

    def script_and_run(self, path, steps, expected):
        server.script(path, steps)
        server.take_requests()
        out = run(server.url(path))
        self.assertShows(out, expected)
        return out


# Paths whose answer never completes: the program must give up by itself.
SLOW = ['/silent', '/stall', '/trickle']


class TimeOutTest(HostileTest):

    def test_no_complete_answer_ends_in_the_time_out(self):
        for path in SLOW:
            with self.case(path):
                self.assertShows(slow[path].finish(), TIMED_OUT)


def ok(size, name='f.bin'):
    return f'{size} - {name}'


def fields(*lines, status='200 OK', body=b''):
    return [Send(answer(status, *lines, body=body))]


def header_of(total, *lines):
    """A 200 answer whose header block is exactly `total` bytes long."""
    head = answer('200 OK', *lines)
    pad = total - len(head) - len('X-Pad: \r\n')
    return [Send(answer('200 OK', *lines, 'X-Pad: ' + 'p' * pad))]


class AnswerTest(HostileTest):

    def test_built_in_hostile_answers(self):
        for path, expected in [
            ('/drip', ok('3 KB', 'drip')),            # a byte at a time
            ('/pieces', ok('1.25 MB', 'pieces')),     # uneven pieces after a 100
            ('/huge', TOO_LARGE),                     # 8 MB that never ends
            ('/reset', ok(UNKNOWN, 'reset')),         # RST inside Content-Length
            ('/close', NO_ANSWER),
        ]:
            with self.case(path):
                out = run(server.url(path))
                self.assertShows(out, expected)
                self.assertLess(out.max_rss_kb, MAX_RSS_KB, out)

    def test_answers(self):
        cl = 'Content-Length: 2048'
        for name, steps, expected in [
            # Not HTTP at all: never a size.
            ('garbage', [Send(b'\x00\xff\x13garbage\r\n\r\n')], NOT_HTTP),
            ('http/0.9 body', [Send(b'<html>Content-Length: 5</html>'), Close()],
             NOT_HTTP),
            ('http/0.9 header-like body',
             [Send(b'Content-Length: 5120\r\n\r\nbody'), Close()], NOT_HTTP),
            ('icy', [Send(b'ICY 200 OK\r\nContent-Length: 5120\r\n\r\n')], NOT_HTTP),
            ('letters in the status', fields(cl, status='2OO OK'), NOT_HTTP),
            ('blank line first', [Send(b'\r\n' + answer('200 OK', cl))], NOT_HTTP),
            ('reset inside the status code',
             [Send(b'HTTP/1.1 20'), Pause(0.5), Reset()], NOT_HTTP),
            ('only an interim answer, then close',
             [Send(answer('100 Continue')), Close()], NOT_HTTP),
            # Interim answers are passed over, with their fields.
            ('interim answers first',
             [Send(answer('100 Continue', 'Content-Length: 1')
                   + answer('103 Early Hints', 'Link: </s.css>; rel=preload')),
              Pause(0.05), Send(answer('200 OK', cl))], ok('2 KB')),
            ('a thousand interim answers',
             [Send(answer('100 Continue') * 1000 + answer('200 OK', cl))],
             ok('2 KB')),
            ('interim answers past 64 KB', [Send(answer('100 Continue') * 3000)],
             TOO_LARGE),
            # Names and spaces as servers write them.
            ('lower case', fields('content-length: 2048'), ok('2 KB')),
            ('upper case, spaces', fields('CONTENT-LENGTH   :   2048   '), ok('2 KB')),
            ('tabs', fields('Content-Length:\t2048\t'), ok('2 KB')),
            ('no space', fields('Content-Length:2048'), ok('2 KB')),
            ('bare LF line ends',
             [Send(b'HTTP/1.1 200 OK\nContent-Length: 2048\n\n')], ok('2 KB')),
            ('HTTP/1.0, no reason phrase',
             [Send(b'HTTP/1.0 200\r\nContent-Length: 2048\r\n\r\n')], ok('2 KB')),
            ('bytes outside ASCII in other fields',
             [Send(b'HTTP/1.1 200 OK\r\nX-Name: \xff\xfe\x00z\r\n'
                   b'Content-Length: 2048\r\n\r\n')], ok('2 KB')),
            # Folded lines continue the field before them.
            ('folded value', fields('Content-Length:', ' 2048'), ok('2 KB')),
            ('folded field before', fields('X-Long: a', '\tb', cl), ok('2 KB')),
            ('digits split by a fold', fields('Content-Length: 20', ' 48'),
             ok(UNKNOWN)),
            # Content-Length values.
            ('equal duplicates', fields(cl, cl), ok('2 KB')),
            ('equal list', fields('Content-Length: 2048, 2048'), ok('2 KB')),
            ('differing duplicates', fields(cl, 'Content-Length: 4096'), ok(UNKNOWN)),
            ('letters', fields('Content-Length: 2048abc'), ok(UNKNOWN)),
            ('hex', fields('Content-Length: 0x800'), ok(UNKNOWN)),
            ('plus sign', fields('Content-Length: +2048'), ok(UNKNOWN)),
            ('minus sign', fields('Content-Length: -2048'), ok(UNKNOWN)),
            ('30 digits', fields('Content-Length: ' + '9' * 30), ok(UNKNOWN)),
            ('2^63', fields('Content-Length: 9223372036854775808'), ok(UNKNOWN)),
            ('2^63 - 1', fields('Content-Length: 9223372036854775807'),
             ok('8,796,093,022,208. MB')),
            ('full-width digits', fields('Content-Length: ２０４８'), ok(UNKNOWN)),
            ('empty', fields('Content-Length: '), ok(UNKNOWN)),
            ('none', fields('Content-Type: text/plain'), ok(UNKNOWN)),
            # A HEAD answer with a body: the body is never read as header.
            ('body after the header',
             fields(cl, body=answer('200 OK', 'Content-Length: 999')
                    + b'x' * 1024 * 1024), ok('2 KB')),
            ('body after an error status',
             fields(cl, status='404 Not Found', body=answer('200 OK', cl)),
             'Error 404: Not Found'),
            # The server closes before the empty line: judged as it stands,
            # without a line that was cut.
            ('close after a whole line',
             [Send(b'HTTP/1.0 200 OK\r\nContent-Length: 2048\r\n'), Close()],
             ok('2 KB')),
            ('close inside the value',
             [Send(b'HTTP/1.0 200 OK\r\nContent-Length: 20'), Close()], ok(UNKNOWN)),
            # The header limit is 64 KB, whatever size the pieces have.
            ('header of exactly 64 KB', header_of(65536, cl), ok('2 KB')),
            ('header one byte over 64 KB', header_of(65537, cl), TOO_LARGE),
            ('long line in small pieces',
             [Send(b'HTTP/1.1 200 OK\r\nX: ' + b'a' * 70000, sizes=(1000,))],
             TOO_LARGE),
        ]:
            with self.case(name):
                out = self.script_and_run('/f.bin', steps, expected)
                self.assertLess(out.max_rss_kb, MAX_RSS_KB, out)


class RedirectTest(HostileTest):

    def test_long_chains_end(self):
        for path, expected, requests in [
            ('/chain/20', ok('1 KB', 'end.bin'), 21),
            ('/chain/25', TOO_MANY, 21),
            ('/loop', TOO_MANY, 21),
        ]:
            with self.case(path):
                server.take_requests()
                self.assertShows(run(server.url(path)), expected)
                self.assertEqual(len(server.take_requests()), requests)

    def test_locations(self):
        a, b = server.ports
        for location, status, expected, follow_up in [
            ('../file/2048/relative.bin', '301 Moved Permanently',
             ok('2 KB', 'relative.bin'), (a, '/file/2048/relative.bin')),
            (f'//127.0.0.1:{b}/file/2048/proto.bin', '302 Found',
             ok('2 KB', 'proto.bin'), (b, '/file/2048/proto.bin')),
            ('/file/2048/with space.bin', '303 See Other',
             ok('2 KB', 'with space.bin'), (a, '/file/2048/with%20space.bin')),
            ('   /file/2048/padded.bin   ', '307 Temporary Redirect',
             ok('2 KB', 'padded.bin'), (a, '/file/2048/padded.bin')),
            (f'HTTP://127.0.0.1:{b}/file/2048/abs.bin', '308 Permanent Redirect',
             ok('2 KB', 'abs.bin'), (b, '/file/2048/abs.bin')),
            ('file:///etc/passwd', '302 Found',
             'Error 302: Redirect to an unsupported address: file:///etc/passwd',
             None),
            ('javascript:alert(1)', '301 Moved Permanently',
             'Error 301: Redirect to an unsupported address: javascript:alert(1)',
             None),
            (f'https://127.0.0.1:{a}/x', '302 Found',
             f'Error 302: Redirect to an unsupported address: https://127.0.0.1:{a}/x',
             None),
            (f'http://u:p@127.0.0.1:{a}/x', '302 Found',
             f'Error 302: Invalid redirect address: http://u:p@127.0.0.1:{a}/x',
             None),
            ('http://127.0.0.1:99999/x', '307 Temporary Redirect',
             'Error 307: Invalid redirect address: http://127.0.0.1:99999/x', None),
            ('', '302 Found', 'Error 302: Redirect without a Location', None),
        ]:
            with self.case(location, status=status):
                self.script_and_run('/dir/start', redirect(location, status), expected)
                seen = [(r.port, r.target) for r in server.take_requests()]
                self.assertEqual(seen, [(a, '/dir/start')]
                                 + ([follow_up] if follow_up else []))

    def test_nothing_a_server_sends_reaches_the_terminal_raw(self):
        # Escapes that would retitle, clear or recolour the user's terminal.
        for location, expected in [
            ('/x\x1b]0;owned\x07', 'Error 302: Invalid redirect address: /x\\x1b]0;owned\\x07'),
            ('ftp://h/\u009b2J', 'Error 302: Redirect to an unsupported address: ftp://h/\\u009b2J'),
        ]:
            with self.case(location):
                out = self.script_and_run('/dir/escape', redirect(location), expected)
                for control in ('\x1b', '\x07', '\u009b'):
                    self.assertNotIn(control, out.stderr, out)

    def test_site_login_stays_with_its_site(self):
        a, b = server.ports
        same, other = '/file/2048/same.bin', f'http://127.0.0.1:{b}/file/2048/other.bin'
        login = basic(SITE_USER, SITE_PASSWORD)
        proxy_login = basic(PROXY_USER, PROXY_PASSWORD)
        for via_proxy in (False, True):
            for location, name, second_login in [(same, 'same.bin', login),
                                                 (other, 'other.bin', None)]:
                with self.case(name, via_proxy=via_proxy):
                    server.script('/login', redirect(location))
                    server.take_requests()
                    road = (['--proxy', f'127.0.0.1:{a}', '--proxy-user', PROXY_USER]
                            if via_proxy else [])
                    out = run(*road, '--user', SITE_USER, server.url('/login'),
                              password=SITE_PASSWORD, proxy_password=PROXY_PASSWORD)
                    self.assertShows(out, ok('2 KB', name))
                    first, second = server.take_requests()
                    self.assertEqual(first.header('Authorization'), [login])
                    self.assertEqual(second.header('Authorization'),
                                     [second_login] if second_login else [])
                    # Through the proxy both requests go to it, with its login.
                    self.assertEqual((first.port, second.port), (a, a) if via_proxy
                                     else (a, a if location == same else b))
                    for request in (first, second):
                        self.assertEqual(request.header('Proxy-Authorization'),
                                         [proxy_login] if via_proxy else [])
                        self.assertEqual(request.target.startswith('http://'),
                                         via_proxy)


if __name__ == '__main__':
    unittest.main()
