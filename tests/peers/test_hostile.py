"""tolvanix-size against a hostile server: it must never hang, crash or
show a size the server did not give.

Each case says what the user sees: the first line of standard output for a
size, or the last line of standard error for a failure.  The program's own
30 s time-out is the only slow thing here, so those cases start first, run
in the background and are collected at the end.
"""

import base64
import contextlib
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

import servers
from hostile_server import (Close, Forever, HostileServer, Hold, Pause,
                            Reset, Send, answer, redirect)

PROGRAM = os.environ.get('TOLVANIX_SIZE', '')
RUN_LIMIT = 60             # seconds; far beyond the program's 30 s time-out
MAX_RSS_KB = 50 * 1024

NOT_HTTP = 'Error 0: Not an HTTP answer'
TOO_LARGE = 'Error 0: Answer header too large'
NO_ANSWER = 'Error 0: Connection closed without an answer'
CUT_SHORT = 'Error 0: Connection closed in the middle of the answer'
CUT_SHORT_LOG = 'Сервер оборвал ответ, не закончив заголовок'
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
        self.raw_stdout = stdout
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
    for path, (head, get, _) in SLOW_GETS.items():
        server.script(path, head, 'HEAD')
        server.script(path, get, 'GET')
        slow[path] = Run(server.url(path))
        unittest.addModuleCleanup(slow[path].kill)
    # Every slow run has asked all it will before a test counts requests.
    waiting, deadline = set(SLOW_GETS), time.monotonic() + RUN_LIMIT
    while waiting and time.monotonic() < deadline:
        waiting -= {r.path for r in server.take_requests() if r.method == 'GET'}
        time.sleep(0.01)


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
            # RST inside Content-Length: an answer cut short is no answer,
            # and its half a number no size.
            ('/reset', CUT_SHORT),
            ('/close', NO_ANSWER),
        ]:
            with self.case(path):
                out = run(server.url(path))
                self.assertShows(out, expected)
                self.assertLess(out.max_rss_kb, MAX_RSS_KB, out)
                if expected == CUT_SHORT:
                    self.assertIn(CUT_SHORT_LOG, out.stderr, out)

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
            # The server closes before the empty line: the answer was cut
            # short, so nothing in it is a size, not even a whole line.
            ('close after a whole line',
             [Send(b'HTTP/1.0 200 OK\r\nContent-Length: 2048\r\n'), Close()],
             CUT_SHORT),
            ('close inside the value',
             [Send(b'HTTP/1.0 200 OK\r\nContent-Length: 20'), Close()], CUT_SHORT),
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
                if expected == CUT_SHORT:
                    self.assertIn(CUT_SHORT_LOG, out.stderr, out)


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
            (f'ftp://127.0.0.1:{a}/x', '302 Found',
             f'Error 302: Redirect to an unsupported address: ftp://127.0.0.1:{a}/x',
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



# The second question: a HEAD that will not tell the size is followed by one
# GET for the first byte, whose header block alone is read.
GOT_FROM_GET = 'Размер получен из ответа на GET с диапазоном'
REFUSED = fields(status='405 Method Not Allowed')
NO_LENGTH = fields('Content-Type: application/zip')       # a 200 without a size


def partial(complete, *more):
    return fields(f'Content-Range: bytes 0-0/{complete}', 'Content-Length: 1',
                  *more, status='206 Partial Content', body=b'x')


# A GET that never answers: the query's one time-out ends it, and the HEAD's
# answer stands. Started with the other slow cases.
SLOW_GETS = {
    '/slow-get/silent/f.bin': (NO_LENGTH, [Hold()], ok(UNKNOWN)),
    '/slow-get/trickle/f.bin': (fields(status='403 Forbidden'),
                                [Send(b'HTTP/1.1 206 Partial Content\r\n'),
                                 Forever(b'X', pause=1.0)],
                                'Error 403: Forbidden'),
}


class RangedGetTest(HostileTest):

    def head_then_get(self, path, head, get, *args, **kw):
        server.script(path, head, 'HEAD')
        if get is not None:
            server.script(path, get, 'GET')
        server.take_requests()
        return run(*args, server.url(path), **kw)

    def assertAskedRightly(self, out, requests):
        """Every GET asks for the first byte, unencoded; HEAD asks nothing
        of the kind."""
        for r in requests:
            ranged = r.method == 'GET'
            self.assertEqual(r.header('Range'), ['bytes=0-0'] if ranged else [], out)
            self.assertEqual(r.header('Accept-Encoding'), ['identity'] if ranged else [],
                             out)

    def test_second_question(self):
        HG = ['HEAD', 'GET']
        for n, (name, head, get, expected, methods) in enumerate([
            ('405, then 206', REFUSED, partial(2048), ok('2 KB'), HG),
            ('200 without a length, then 206', NO_LENGTH, partial(5 * 1024 ** 3),
             ok('5,120. MB'), HG),
            ('a signed link: 403, then 206', fields(status='403 Forbidden'),
             partial(1048576), ok('1,024 KB'), HG),
            ('501, then 416 with */N', fields(status='501 Not Implemented'),
             fields('Content-Range: bytes */3072', status='416 Range Not Satisfiable'),
             ok('3 KB'), HG),
            ('405, then a 200 that ignored the range', REFUSED,
             fields('Content-Length: 4096', body=b'x' * 4096), ok('4 KB'), HG),
            ('lower-case names', REFUSED,
             fields('content-range: bytes 0-0/2048', status='206 Partial Content'),
             ok('2 KB'), HG),
            # The GET tells nothing: the HEAD's answer stands, as it was.
            ('403 to both', fields(status='403 Forbidden'),
             fields(status='403 Forbidden'), 'Error 403: Forbidden', HG),
            ('405, then an unknown length', REFUSED,
             fields('Content-Range: bytes 0-0/*', status='206 Partial Content'),
             'Error 405: Method Not Allowed', HG),
            ('200 without a length, then */*', NO_LENGTH,
             fields('Content-Range: bytes */*', status='416 Range Not Satisfiable'),
             ok(UNKNOWN), HG),
            # A 206's Content-Length is the part's, not the file's.
            ('200 without a length, then 206 without Content-Range', NO_LENGTH,
             fields('Content-Length: 1', status='206 Partial Content', body=b'x'),
             ok(UNKNOWN), HG),
            ('200 without a length, then two Content-Range fields', NO_LENGTH,
             partial(2048, 'Content-Range: bytes 0-0/4096'), ok(UNKNOWN), HG),
            ('405, then a 200 without a length', REFUSED, NO_LENGTH,
             'Error 405: Method Not Allowed', HG),
            ('405, then 404', REFUSED, fields(status='404 Not Found'),
             'Error 405: Method Not Allowed', HG),
            ('200 without a length, then a GET closed unanswered', NO_LENGTH,
             [Close()], ok(UNKNOWN), HG),
            ('405, then a GET reset inside its header', REFUSED,
             [Send(b'HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/20'),
              Pause(0.3), Reset()], 'Error 405: Method Not Allowed', HG),
            ('405, then a GET closed inside its header', REFUSED,
             [Send(b'HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/2048\r\n'),
              Close()], 'Error 405: Method Not Allowed', HG),
            ('405, then a GET that is not HTTP', REFUSED,
             [Send(b'\x00\xffgarbage\r\n\r\n')], 'Error 405: Method Not Allowed', HG),
            ('405, then a GET header past 64 KB', REFUSED,
             [Send(b'HTTP/1.1 206 Partial Content\r\nX: ' + b'a' * 70000)],
             'Error 405: Method Not Allowed', HG),
            # Redirects on the GET are followed like the HEAD's.
            ('405, then a GET redirect', REFUSED, redirect('/file/4096/moved.bin'),
             ok('4 KB', 'moved.bin'), HG + ['GET']),
            ('405, then a GET redirect nowhere', REFUSED, redirect('ftp://h/x'),
             'Error 405: Method Not Allowed', HG),
            ('405, then a GET redirected to a closed port', REFUSED,
             redirect(f'http://127.0.0.1:{servers.free_port()}/x'),
             'Error 405: Method Not Allowed', HG),
            ('405, then a GET redirect loop', REFUSED, redirect('/loop'),
             'Error 405: Method Not Allowed', HG + ['GET'] * 20),
            # Any other status is final: no second question.
            ('200 with a length', fields('Content-Length: 2048'), None, ok('2 KB'),
             ['HEAD']),
            ('404', fields(status='404 Not Found'), None, 'Error 404: Not Found',
             ['HEAD']),
            ('401', fields(status='401 Unauthorized'), None,
             'Error 401: Unauthorized', ['HEAD']),
            ('407', fields(status='407 Proxy Authentication Required'), None,
             'Error 407: Proxy Authentication Required', ['HEAD']),
            ('416', fields(status='416 Range Not Satisfiable'), None,
             'Error 416: Requested range not satisfiable', ['HEAD']),
            ('500', fields(status='500 Internal Server Error'), None,
             'Error 500: Internal Server Error', ['HEAD']),
            ('503', fields(status='503 Service Unavailable'), None,
             'Error 503: Service Unavailable', ['HEAD']),
        ]):
            with self.case(name):
                path = f'/{n}/f.bin'
                out = self.head_then_get(path, head, get)
                self.assertShows(out, expected)
                seen = server.take_requests()
                self.assertEqual([r.method for r in seen], methods, out)
                self.assertAskedRightly(out, seen)
                # All on the address the HEAD ended at, but for GET's redirect.
                self.assertEqual(seen[1].path if len(seen) > 1 else path, path, out)
                from_get = 'GET' in methods and not expected.startswith(('Error', UNKNOWN))
                self.assertEqual(GOT_FROM_GET in out.stderr, from_get, out)
                self.assertLess(out.max_rss_kb, MAX_RSS_KB, out)

    def test_a_get_that_never_answers_leaves_the_heads_answer(self):
        for path, (_, _, expected) in SLOW_GETS.items():
            with self.case(path):
                out = slow[path].finish()
                self.assertShows(out, expected)
                self.assertNotIn(GOT_FROM_GET, out.stderr, out)

    def test_the_get_follows_where_the_head_was_sent(self):
        server.script('/moved/start', redirect('/moved/f.bin'))
        server.script('/moved/f.bin', REFUSED, 'HEAD')
        server.script('/moved/f.bin', partial(2048), 'GET')
        server.take_requests()
        out = run(server.url('/moved/start'))
        self.assertShows(out, ok('2 KB'))
        seen = [(r.method, r.path) for r in server.take_requests()]
        self.assertEqual(seen, [('HEAD', '/moved/start'), ('HEAD', '/moved/f.bin'),
                                ('GET', '/moved/f.bin')], out)

    def test_the_answer_shown_is_the_gets_and_json_says_so(self):
        get = partial(2048, 'X-Answer: the-get')
        out = self.head_then_get('/shown/f.bin', REFUSED, get, '--verbose')
        self.assertShows(out, ok('2 KB'))
        self.assertEqual(out.out_lines[2:3], ['HTTP/1.1 206 Partial Content'], out)
        self.assertIn('X-Answer: the-get', out.out_lines, out)
        for n, (name, head, get, want) in enumerate([
            ('from the GET', REFUSED, get,
             {'status': 206, 'size': 2048, 'size_text': '2 KB', 'method': 'GET',
              'file_name': 'f.bin', 'error': None}),
            ('from the HEAD', fields('Content-Length: 2048'), None,
             {'status': 200, 'size': 2048, 'size_text': '2 KB', 'method': 'HEAD',
              'file_name': 'f.bin', 'error': None}),
            ('the GET told nothing', NO_LENGTH, [Close()],
             {'status': 200, 'size': None, 'size_text': UNKNOWN, 'method': 'HEAD',
              'file_name': 'f.bin', 'error': None}),
            ('both refused', fields(status='403 Forbidden'), fields(status='403 Forbidden'),
             {'status': 403, 'size': None, 'size_text': None, 'method': 'HEAD',
              'file_name': 'f.bin', 'error': {'code': 403, 'message': 'Forbidden'}}),
        ]):
            with self.case(name):
                path = f'/json-{n}/f.bin'
                out = self.head_then_get(path, head, get, '--json')
                self.assertEqual(out.status, 0 if want['error'] is None else 1, out)
                [got] = [json.loads(line) for line in out.out_lines]
                self.assertEqual({k: got[k] for k in want}, want, out)

    def test_a_body_is_never_read(self):
        # A server that ignores the range and starts on 100 MB, slowly: the
        # size is in the header block, and the program leaves at once. Were it
        # to wait for the body, the body would outlast the program's own
        # 30 s time-out, and the HEAD's 405 would be the result.
        hundred = 100 * 1024 * 1024
        body = [Send(answer('200 OK', f'Content-Length: {hundred}')),
                Forever(b'x' * 65536, pause=0.05)]
        for name, head in [('405', REFUSED), ('200 without a length', NO_LENGTH)]:
            with self.case(name):
                started = time.monotonic()
                out = self.head_then_get(f'/stream-{name[:3]}/f.bin', head, body)
                took = time.monotonic() - started
                self.assertShows(out, ok('100. MB'))
                self.assertIn(GOT_FROM_GET, out.stderr, out)
                self.assertLess(out.max_rss_kb, MAX_RSS_KB, out)
                # 100 MB at 1.3 MB/s takes over a minute; the time-out is 30 s.
                self.assertLess(took, 15, out)

    def test_logins_and_road_as_for_the_head(self):
        a, b = server.ports
        login = basic(SITE_USER, SITE_PASSWORD)
        proxy_login = basic(PROXY_USER, PROXY_PASSWORD)
        elsewhere = f'http://127.0.0.1:{b}/file/2048/elsewhere.bin'
        for via_proxy in (False, True):
            for n, (name, get, shown, logins) in enumerate([
                ('signed link', partial(2048), ok('2 KB', 'f.bin'), [login, login]),
                # A GET redirected to another site goes there without the login.
                ('GET redirected elsewhere', redirect(elsewhere), ok('2 KB', 'elsewhere.bin'),
                 [login, login, None]),
            ]):
                with self.case(name, via_proxy=via_proxy):
                    road = (['--proxy', f'127.0.0.1:{a}', '--proxy-user', PROXY_USER]
                            if via_proxy else [])
                    out = self.head_then_get(
                        f'/login-{n}/f.bin', fields(status='403 Forbidden'), get,
                        *road, '--user', SITE_USER,
                        password=SITE_PASSWORD, proxy_password=PROXY_PASSWORD)
                    self.assertShows(out, shown)
                    seen = server.take_requests()
                    self.assertEqual([r.method for r in seen],
                                     ['HEAD'] + ['GET'] * (len(logins) - 1), out)
                    self.assertAskedRightly(out, seen)
                    self.assertEqual([r.header('Authorization') for r in seen],
                                     [[x] if x else [] for x in logins], out)
                    for r in seen:
                        self.assertEqual(r.header('Proxy-Authorization'),
                                         [proxy_login] if via_proxy else [], out)
                        self.assertEqual(r.target.startswith('http://'), via_proxy, out)
                    self.assertEqual([r.port for r in seen],
                                     [a] * len(seen) if via_proxy
                                     else [a, a, b][:len(seen)], out)


class ServerFileNameTest(HostileTest):
    """The name in Content-Disposition names the file; what cannot be read
    leaves the address's name."""

    def test_content_disposition(self):
        for n, (name, value, shown) in enumerate([
            ('filename', b'attachment; filename=report.pdf', 'report.pdf'),
            ('quoted, with spaces', b'attachment; filename="my report.pdf"',
             'my report.pdf'),
            ('both forms: filename* first', b'attachment; filename="plain.bin"; '
             b"filename*=UTF-8''%D1%84%D0%B0%D0%B9%D0%BB.bin", 'файл.bin'),
            ('both forms, filename* before', b"attachment; filename*=UTF-8''%E2%82%AC.txt; "
             b'filename="euro.txt"', '€.txt'),
            ('Latin-1', b"attachment; filename*=ISO-8859-1''caf%E9.txt", 'café.txt'),
            ('a path', b'attachment; filename="../../etc/passwd"', 'passwd'),
            ('a Windows path', b'attachment; filename="C:\\\\Windows\\\\evil.exe"',
             'evil.exe'),
            ('an encoded path', b"attachment; filename*=UTF-8''..%2F..%2Fetc%2Fshadow",
             'shadow'),
            ('only a folder', b'attachment; filename="dir/"', 'f.bin'),
            ('control characters, encoded',
             b"attachment; filename*=UTF-8''a%1B%5D0%3Bx%07b.zip", 'a]0;xb.zip'),
            ('control characters, raw', b'attachment; filename="a\x1b[2Jb\x7f.zip"',
             'a[2Jb.zip'),
            ('a C1 control', b"attachment; filename*=UTF-8''%C2%9B31mx.zip", '31mx.zip'),
            ('bad percent-encoding alone', b"attachment; filename*=UTF-8''bad%ZZ.bin",
             'f.bin'),
            ('bad percent-encoding, then filename',
             b"attachment; filename*=UTF-8''bad%4.bin; filename=ok.bin", 'ok.bin'),
            ('not UTF-8', b"attachment; filename*=UTF-8''%FF%FE.bin", 'f.bin'),
            ('raw UTF-8', 'attachment; filename="отчёт.pdf"'.encode(), 'отчёт.pdf'),
            ('an unknown charset', b"attachment; filename*=KOI8-R''%C6.bin", 'f.bin'),
            ('no name', b'inline', 'f.bin'),
            ('an empty name', b'attachment; filename=""', 'f.bin'),
        ]):
            with self.case(name):
                steps = [Send(b'HTTP/1.1 200 OK\r\nContent-Length: 2048\r\n'
                              b'Content-Disposition: ' + value + b'\r\n\r\n')]
                out = self.script_and_run(f'/name-{n}/f.bin', steps, ok('2 KB', shown))
                # Nothing the server wrote steers the terminal.
                for control in ('\x1b', '\x07', '\x7f', '\u009b'):
                    self.assertNotIn(control, out.stdout + out.stderr, out)

    def test_raw_bytes_in_the_system_code_page(self):
        # The answer's bytes are read as they came; a name that is not UTF-8
        # is no name to show, and the byte never reaches the output as it
        # came.
        steps = [Send(b'HTTP/1.1 200 OK\r\nContent-Length: 2048\r\n'
                      b'Content-Disposition: attachment; filename="caf\xe9.bin"\r\n\r\n')]
        server.script('/latin/f.bin', steps)
        out = run('--json', server.url('/latin/f.bin'))
        self.assertEqual(out.status, 0, out)
        [got] = [json.loads(line) for line in out.out_lines]
        self.assertIn(got['file_name'], ('f.bin', 'caf\ufffd.bin'), out)
        out = run(server.url('/latin/f.bin'))
        self.assertShows(out, out.out_lines[0])
        out.raw_stdout.decode('utf-8')  # strictly

    def test_the_gets_name_and_the_json(self):
        server.script('/named', REFUSED, 'HEAD')
        server.script('/named', partial(
            4096, 'Content-Disposition: attachment; filename="real-name.bin"'), 'GET')
        out = run(server.url('/named'))
        self.assertShows(out, ok('4 KB', 'real-name.bin'))
        out = run('--json', server.url('/named'))
        [got] = [json.loads(line) for line in out.out_lines]
        self.assertEqual((got['file_name'], got['method'], got['size']),
                         ('real-name.bin', 'GET', 4096), out)

    def test_a_fragment_is_not_part_of_the_name(self):
        server.script('/frag/f.bin', fields('Content-Length: 2048'))
        for url in (server.url('/frag/f.bin#part.zip'), server.url('/frag/f.bin#')):
            with self.case(url):
                server.take_requests()
                out = run(url)
                self.assertShows(out, ok('2 KB'))
                [seen] = server.take_requests()
                self.assertEqual(seen.target, '/frag/f.bin', out)


class OtherStatusTest(HostileTest):
    """A status outside the error table: the size command says so, with the
    server's own phrase, and fails."""

    def test_other_statuses(self):
        for n, (name, steps, expected) in enumerate([
            ('429 with a reason', fields('Retry-After: 5', status='429 Slow Down'),
             'Error 429: Slow Down'),
            ('429 without a reason', [Send(b'HTTP/1.1 429\r\nRetry-After: 5\r\n\r\n')],
             'Error 429: Too Many Requests'),
            ('201', fields(status='201 Created'), 'Error 201: Created'),
            ('299 without a reason', [Send(b'HTTP/1.1 299 \r\n\r\n')],
             'Error 299: Unknown status'),
        ]):
            with self.case(name):
                out = self.script_and_run(f'/other-{n}/f.bin', steps, expected)
                self.assertEqual([r.method for r in server.take_requests()], ['HEAD'],
                                 out)
                self.assertIn(f'Ответ {expected[6:9]}: размер не сообщается', out.stderr, out)


if __name__ == '__main__':
    unittest.main()
