"""tolvanix-size against a real nginx and a real squid on loopback.

The program is the one named by TOLVANIX_SIZE.  Every case says what the
user must see: the result line on stdout, or the last line of stderr.
"""

import json
import re
import subprocess
import unittest

import servers
import size_command
from servers import (NAMED_AS, NAMED_FILE, NAMED_SIZE, NO_HEAD_FILE,
                     PRIVATE_FILE, PROXY_PASSWORD, PROXY_USER, SITE_PASSWORD,
                     SITE_USER, basic_credentials)
from size_command import PROGRAM, SizeCommandTest, run

TOO_MANY = 'Error 302: Too many redirects (more than 20)'
UNAUTHORIZED = 'Error 401: Unauthorized'
PROXY_LOGIN_NEEDED = 'Error 407: Proxy Authentication Required'
REFUSED = 'Error 10061: Connection refused'
WRONG_PASSWORD = 'Kx9-wrong-NUMBAT-0042'
REFUSED_HEAD = 'Error 405: Method Not Allowed'
GOT_FROM_GET = 'Размер получен из ответа на GET с диапазоном'

nginx = None
squid = None


def setUpModule():
    global nginx, squid
    nginx, squid = servers.start_for_size_command(PROGRAM)


def through_proxy(*args, **kw):
    return size_command.through_proxy(squid, *args, **kw)


class DirectTest(SizeCommandTest):

    def test_size_and_name_of_files(self):
        for path, shown in [
            ('/files/empty.bin', '0 bytes - empty.bin'),
            ('/files/one.bin', '1 bytes - one.bin'),
            ('/files/1024.bin', '1,024 bytes - 1024.bin'),
            ('/files/1025.bin', '1 KB - 1025.bin'),
            ('/files/2560.bin', '2 KB - 2560.bin'),
            ('/files/1048576.bin', '1,024 KB - 1048576.bin'),
            ('/files/1310720.bin', '1.25 MB - 1310720.bin'),
            ('/files/1394688.bin', '1.33 MB - 1394688.bin'),
            ('/files/1572864.bin', '1.5 MB - 1572864.bin'),
            ('/files/2097152.bin', '2. MB - 2097152.bin'),
            ('/files/big.iso', '5,120. MB - big.iso'),
            ('/files/my%20file.bin', '1 KB - my file.bin'),
            ('/dynamic/page.html', 'размер неизвестен - page.html'),
        ]:
            with self.subTest(path=path):
                self.assertSize(run(nginx.url(path)), shown)

    def test_verbose_adds_the_raw_answer_header(self):
        for verbose in (False, True):
            with self.subTest(verbose=verbose):
                args = ['--verbose'] if verbose else []
                out = run(*args, nginx.url('/files/1025.bin'))
                self.assertSize(out, '1 KB - 1025.bin')
                header = out.out_lines[2:]
                if verbose:
                    self.assertRegex(header[0] if header else '',
                                     r'^HTTP/1\.[01] 200 OK$', out)
                    self.assertIn('content-length: 1025',
                                  [h.lower() for h in header], out)
                else:
                    self.assertEqual(header, [], out)

    def test_log_tells_connection_request_and_answer(self):
        out = run(nginx.url('/files/1025.bin'))
        self.assertSize(out, '1 KB - 1025.bin')
        self.assertIn('0 - Соединение [127.0.0.1]', out.err_lines, out)
        self.assertEqual(out.requests_sent(), ['/files/1025.bin'], out)
        self.assertTrue(out.log_lines(r'Получено: \d+ байт'), out)
        numbers = [int(line.split(' ', 1)[0]) for line in out.err_lines
                   if re.match(r'^\d+ - ', line)]
        self.assertEqual(numbers, list(range(len(numbers))), out)

    def test_ipv6_loopback(self):
        if not nginx.ipv6:
            self.skipTest('::1 is not available on this machine')
        out = run(f'http://[::1]:{nginx.port}/files/1572864.bin')
        self.assertSize(out, '1.5 MB - 1572864.bin')

    def test_host_name_localhost(self):
        if not servers.localhost_in_hosts_file():
            self.skipTest('/etc/hosts does not name localhost; '
                          'it must not be looked up elsewhere')
        out = run(nginx.url('/files/1025.bin', host='localhost'))
        self.assertSize(out, '1 KB - 1025.bin')


class AnswerWithoutSizeTest(SizeCommandTest):

    def test_error_answers(self):
        for path, shown in [
            ('/files/missing.bin', 'Error 404: Not Found'),
            ('/forbidden/x.bin', 'Error 403: Forbidden'),
            ('/private/secret.bin', UNAUTHORIZED),
        ]:
            with self.subTest(path=path):
                self.assertFails(run(nginx.url(path)), shown)

    def test_other_answers_end_with_their_status(self):
        # Outside the error table: the log notes it, and for a script it is
        # an error with the server's reason phrase.
        for path, status, reason in [('/status/304', 304, 'Not Modified'),
                                     ('/status/201', 201, 'Created')]:
            with self.subTest(path=path):
                out = run(nginx.url(path))
                self.assertFails(out, f'Error {status}: {reason}')
                self.assertFalse(re.search(r'(bytes|KB|MB|неизвестен) - ',
                                           out.stdout), out)
                self.assertEqual(
                    out.log_lines(f'Ответ {status}: размер не сообщается'),
                    [f'Ответ {status}: размер не сообщается'], out)


class RangedGetTest(SizeCommandTest):
    """A site that refuses HEAD but serves files with ranges: the size comes
    from one GET for the first byte, whose body is never read."""

    def asked(self, path):
        """What nginx saw for path since the last look (the HEAD and the
        GET): method, Range, Accept-Encoding and its own status, per request.
        The program may be gone before nginx has logged the GET, whose
        body it never reads: wait for both."""
        return [(e['method'], e['range'], e['accept_encoding'], e['status'])
                for e in nginx.site_log.wait_for(2, lambda e: e['uri'] == path)]

    def test_size_from_the_ranged_get(self):
        for path, shown, get_status in [
            (f'/no-head/{NO_HEAD_FILE}', f'2 KB - {NO_HEAD_FILE}', '206'),
            ('/no-head/big.iso', '5,120. MB - big.iso', '206'),
            # No first byte: nginx ignores the range and sends the whole
            # (empty) file, 200 with its Content-Length.
            ('/no-head/empty.bin', '0 bytes - empty.bin', '200'),
        ]:
            with self.subTest(path=path):
                nginx.site_log.new_entries()
                out = run(nginx.url(path))
                self.assertSize(out, shown)
                self.assertEqual(out.log_lines(GOT_FROM_GET), [GOT_FROM_GET], out)
                self.assertEqual(out.requests_sent(), [path, path], out)
                self.assertEqual(self.asked(path),
                                 [('HEAD', '', '', '405'),
                                  ('GET', 'bytes=0-0', 'identity', get_status)], out)

    def test_verbose_and_json_show_the_get(self):
        url = nginx.url(f'/no-head/{NO_HEAD_FILE}')
        out = run('--verbose', url)
        self.assertSize(out, f'2 KB - {NO_HEAD_FILE}')
        self.assertRegex(out.out_lines[2], r'^HTTP/1\.[01] 206 Partial Content$', out)
        self.assertIn('content-range: bytes 0-0/2560',
                      [h.lower() for h in out.out_lines[3:]], out)
        out = run('--json', url)
        self.assertEqual(out.status, 0, out)
        [got] = [json.loads(line) for line in out.out_lines]
        self.assertEqual((got['status'], got['size'], got['file_name'], got['method']),
                         (206, 2560, NO_HEAD_FILE, 'GET'), out)

    def test_a_get_that_tells_nothing_leaves_the_heads_answer(self):
        path = '/no-head/missing.bin'
        nginx.site_log.new_entries()
        self.assertFails(run(nginx.url(path)), REFUSED_HEAD)
        self.assertEqual(self.asked(path), [('HEAD', '', '', '405'),
                                            ('GET', 'bytes=0-0', 'identity', '404')])

    def test_through_squid(self):
        path = f'/no-head/{NO_HEAD_FILE}'
        nginx.site_log.new_entries()
        out = through_proxy(nginx.url(path))
        self.assertSize(out, f'2 KB - {NO_HEAD_FILE}')
        self.assertEqual(out.requests_sent(), [nginx.url(path)] * 2, out)
        seen = nginx.site_log.wait_for(2)
        self.assertEqual([(e['method'], e['range'], bool(e['via'])) for e in seen],
                         [('HEAD', '', True), ('GET', 'bytes=0-0', True)], out)

    def test_the_site_login_goes_with_both(self):
        path = f'/private/no-head/{PRIVATE_FILE}'
        login = basic_credentials(SITE_USER, SITE_PASSWORD)
        for password, shown in [(SITE_PASSWORD, None), (WRONG_PASSWORD, REFUSED_HEAD)]:
            with self.subTest(password=password):
                nginx.site_log.new_entries()
                out = run('--user', SITE_USER, nginx.url(path), password=password)
                if shown:
                    self.assertFails(out, shown)
                else:
                    self.assertSize(out, f'1.5 MB - {PRIVATE_FILE}')
                    seen = nginx.site_log.wait_for(2)
                    self.assertEqual([(e['method'], e['auth'], e['status']) for e in seen],
                                     [('HEAD', login, '405'), ('GET', login, '206')], out)


class ServerFileNameTest(SizeCommandTest):

    def test_content_disposition_names_the_file(self):
        url = nginx.url(f'/named/{NAMED_FILE}')
        self.assertSize(run(url), f'3 KB - {NAMED_AS}')
        out = run('--json', url)
        [got] = [json.loads(line) for line in out.out_lines]
        self.assertEqual((got['file_name'], got['size'], got['method']),
                         (NAMED_AS, NAMED_SIZE, 'HEAD'), out)

    def test_a_fragment_is_not_part_of_the_name(self):
        self.assertSize(run(nginx.url('/files/1025.bin#page=2')), '1 KB - 1025.bin')


class SiteLoginTest(SizeCommandTest):

    def test_basic_login(self):
        for user, password, expect_size in [
            (SITE_USER, SITE_PASSWORD, True),
            (SITE_USER, WRONG_PASSWORD, False),
            ('nobody', SITE_PASSWORD, False),
        ]:
            with self.subTest(user=user, password=password):
                out = run('--user', user, nginx.url('/private/secret.bin'),
                          password=password)
                if expect_size:
                    self.assertSize(out, '1.5 MB - secret.bin')
                else:
                    self.assertFails(out, UNAUTHORIZED)

    def test_login_kept_after_redirect_on_same_origin(self):
        out = run('--user', SITE_USER, nginx.url('/r/private'),
                  password=SITE_PASSWORD)
        self.assertSize(out, '1.5 MB - secret.bin')

    def test_login_not_sent_to_other_origin(self):
        login = basic_credentials(SITE_USER, SITE_PASSWORD)
        for via_proxy in (False, True):
            with self.subTest(via_proxy=via_proxy):
                nginx.site_log.new_entries()
                nginx.other_log.new_entries()
                args = ('--user', SITE_USER, nginx.url('/r/other-origin'))
                out = (through_proxy(*args, password=SITE_PASSWORD)
                       if via_proxy else run(*args, password=SITE_PASSWORD))
                self.assertSize(out, '1 KB - 1025.bin')
                first = nginx.site_log.new_entries()
                second = nginx.other_log.new_entries()
                self.assertEqual([(e['uri'], e['auth']) for e in first],
                                 [('/r/other-origin', login)], out)
                self.assertEqual([(e['uri'], e['auth']) for e in second],
                                 [('/seen/1025.bin', '')], out)
                # The follow-up took the same road as the first request.
                self.assertEqual(bool(second[0]['via']), via_proxy, out)


class RedirectTest(SizeCommandTest):

    def test_each_redirect_code_is_followed(self):
        for code, shown in [
            (301, '1 KB - 1025.bin'),
            (302, '2 KB - 2560.bin'),
            (303, '1.5 MB - 1572864.bin'),
            (307, '1.25 MB - 1310720.bin'),
            (308, '2. MB - 2097152.bin'),
        ]:
            with self.subTest(code=code):
                self.assertSize(run(nginx.url(f'/r/{code}')), shown)

    def test_relative_location_resolved_against_current_url(self):
        for path, resolved, shown in [
            ('/r/up-relative', '/files/1394688.bin', '1.33 MB - 1394688.bin'),
            ('/files/sibling', '/files/1048576.bin', '1,024 KB - 1048576.bin'),
        ]:
            with self.subTest(path=path):
                out = run(nginx.url(path))
                self.assertSize(out, shown)
                self.assertEqual(out.requests_sent(), [path, resolved], out)

    def test_chains(self):
        for hops in (3, 20):
            with self.subTest(hops=hops):
                out = run(nginx.url(f'/hop/{hops}'))
                self.assertSize(out, '1 KB - 1025.bin')
                self.assertEqual(
                    out.requests_sent(),
                    [f'/hop/{n}' for n in range(hops, 0, -1)]
                    + ['/files/1025.bin'], out)
                self.assertEqual(len(out.log_lines(r'Переадресация\.\.\.')),
                                 hops, out)

    def test_too_many_redirects(self):
        for path in (f'/hop/{servers.LONGEST_CHAIN}', '/r/loop'):
            with self.subTest(path=path):
                self.assertFails(run(nginx.url(path)), TOO_MANY)

    def test_redirect_to_another_scheme_is_refused(self):
        target = f'ftp://127.0.0.1:{nginx.port}/files/1025.bin'
        self.assertFails(run(nginx.url('/r/ftp')),
                         'Error 301: Redirect to an unsupported address: '
                         + target)


class BytesTest(SizeCommandTest):
    """The server's bytes stay bytes: a Location is followed as it came
    (each byte that is not ASCII percent-encoded as it is), and a UTF-8
    name is shown as the name, whatever the system's code page."""

    @classmethod
    def setUpClass(cls):
        cls.peer = servers.BytesPeer().start()
        cls.addClassCleanup(cls.peer.stop)

    def test_a_location_is_followed_byte_for_byte(self):
        for start, followed in [
            ('/start-utf8', b'HEAD /%D1%84%D0%B0%D0%B9%D0%BB.bin HTTP/1.1'),
            ('/start-latin1', b'HEAD /caf%E9.bin HTTP/1.1'),
        ]:
            with self.subTest(start=start):
                self.peer.requests.clear()
                out = run(self.peer.url(start, scheme='http'))
                self.assertSize(out, '1 KB - ' + servers.BytesPeer.NAME)
                self.assertEqual(self.peer.requests,
                                 [f'HEAD {start} HTTP/1.1'.encode(), followed], out)

    def test_an_address_given_with_a_byte_that_is_no_utf8(self):
        if size_command.UNDER_WINE:
            self.skipTest("a Windows command line is UTF-16: it holds no such byte")
        self.peer.requests.clear()
        out = run(self.peer.url('/caf', scheme='http').encode() + b'\xe9.bin')
        self.assertSize(out, '1 KB - ' + servers.BytesPeer.NAME)
        self.assertEqual(self.peer.requests, [b'HEAD /caf%E9.bin HTTP/1.1'], out)


class ProxyTest(SizeCommandTest):

    def test_proxy_login(self):
        for login, password, expect_size in [
            (True, PROXY_PASSWORD, True),
            (False, None, False),
            (True, WRONG_PASSWORD, False),
        ]:
            with self.subTest(login=login, password=password):
                out = through_proxy(nginx.url('/files/1572864.bin'),
                                    login=login, proxy_password=password)
                if expect_size:
                    self.assertSize(out, '1.5 MB - 1572864.bin')
                else:
                    self.assertFails(out, PROXY_LOGIN_NEEDED)

    def test_request_line_carries_absolute_url(self):
        nginx.site_log.new_entries()
        url = nginx.url('/files/1025.bin')
        out = through_proxy(url)
        self.assertSize(out, '1 KB - 1025.bin')
        self.assertEqual(out.requests_sent(), [url], out)
        seen = nginx.site_log.new_entries()
        self.assertEqual([(e['uri'], bool(e['via'])) for e in seen],
                         [('/files/1025.bin', True)], out)

    def test_redirect_followed_through_proxy(self):
        nginx.site_log.new_entries()
        out = through_proxy(nginx.url('/r/302'))
        self.assertSize(out, '2 KB - 2560.bin')
        self.assertEqual(out.requests_sent(),
                         [nginx.url('/r/302'), nginx.url('/files/2560.bin')],
                         out)
        seen = nginx.site_log.new_entries()
        self.assertEqual([(e['uri'], bool(e['via'])) for e in seen],
                         [('/r/302', True), ('/files/2560.bin', True)], out)

    def test_site_and_proxy_logins_together(self):
        out = through_proxy('--user', SITE_USER,
                            nginx.url('/private/secret.bin'),
                            password=SITE_PASSWORD)
        self.assertSize(out, '1.5 MB - secret.bin')


class NetworkErrorTest(SizeCommandTest):

    def test_nothing_listening(self):
        dead = servers.free_port()
        url = f'http://127.0.0.1:{dead}/files/1025.bin'
        for road, args in [('direct', [url]),
                           ('proxy', ['--proxy', f'127.0.0.1:{dead}', url])]:
            with self.subTest(road=road):
                out = run(*args)
                self.assertFails(out, REFUSED)
                self.assertTrue(out.log_lines(r'Error № 10061'), out)

    def test_unknown_host(self):
        probe = subprocess.run(['unshare', '-n', 'true'],
                               capture_output=True, text=True)
        if probe.returncode != 0:
            self.skipTest('cannot cut the network off with unshare -n: '
                          + probe.stderr.strip())
        out = run('http://no-such-host.invalid/a', no_network=True)
        self.assertFails(out, 'Error 11001: Host not found')


class ArgumentsTest(SizeCommandTest):

    def test_bad_arguments_show_usage(self):
        url = nginx.url('/files/1025.bin')
        for args in ([], ['--bogus', url], ['--proxy'],
                     ['--proxy', squid.address], ['--proxy', 'no-port', url]):
            with self.subTest(args=args):
                out = run(*args)
                self.assertEqual(out.status, 2, out)
                self.assertEqual(out.stdout, '', out)
                self.assertIn('--proxy', out.stderr, out)


class SecretsTest(SizeCommandTest):

    def test_passwords_never_shown(self):
        secrets = [SITE_PASSWORD, PROXY_PASSWORD, WRONG_PASSWORD,
                   basic_credentials(SITE_USER, SITE_PASSWORD)[6:],
                   basic_credentials(PROXY_USER, PROXY_PASSWORD)[6:],
                   basic_credentials(SITE_USER, WRONG_PASSWORD)[6:]]
        private = nginx.url('/private/secret.bin')
        for name, out in [
            ('both logins right', through_proxy(
                '--verbose', '--user', SITE_USER, private,
                password=SITE_PASSWORD)),
            ('site password wrong', run(
                '--verbose', '--user', SITE_USER, private,
                password=WRONG_PASSWORD)),
            ('proxy password wrong', through_proxy(
                '--verbose', private, proxy_password=WRONG_PASSWORD)),
        ]:
            with self.subTest(name):
                self.assertIn(out.status, (0, 1), out)
                for secret in secrets:
                    self.assertNotIn(secret, out.stdout + out.stderr, out)


if __name__ == '__main__':
    unittest.main()
