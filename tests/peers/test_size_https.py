"""tolvanix-size over https, against a real nginx with certificates of a
test CA made for this run, a real squid that tunnels CONNECT, and peers
whose handshake never ends or never starts, all on loopback.

Every case says what the user sees (the result line on stdout, or the last
line of stderr and exit status 1) and, where it matters, what the servers
saw.  The test CA is trusted in one of two ways: `--cacert FILE`, or as one
of the system's roots (SSL_CERT_FILE on Linux; under Wine, a fresh prefix
made in a mount namespace where the system's bundle holds the test CA).
"""

import json
import os
import unittest
import urllib.parse

import servers
import size_command
from servers import (NO_HEAD_FILE, PRIVATE_FILE, PROXY_PASSWORD, PROXY_USER,
                     SITE_PASSWORD, SITE_USER, basic_credentials)
from size_command import (PROGRAM, UNDER_WINE, SizeCommandTest, program_path,
                          run)

UNTRUSTED = 'Error 12045: Certificate not trusted'
WRONG_NAME = 'Error 12038: Certificate is for another name'
BAD_DATES = 'Error 12037: Certificate expired or not yet valid'
NO_SECURE_CHANNEL = 'Error 12157: Secure connection failed'
TIMED_OUT = 'Error 10060: Connection timed out'
UNAUTHORIZED = 'Error 401: Unauthorized'
PROXY_LOGIN_NEEDED = 'Error 407: Proxy Authentication Required'
WRONG_PASSWORD = 'Kx9-wrong-NUMBAT-0042'

nginx = None
squid = None
stalled = None
closing = None


def setUpModule():
    global nginx, squid, stalled, closing
    nginx, squid = servers.start_for_size_command(PROGRAM)
    stalled = servers.StalledPeer().start()
    unittest.addModuleCleanup(stalled.stop)
    closing = servers.ClosingPeer().start()
    unittest.addModuleCleanup(closing.stop)


def cacert(path=None):
    """--cacert with the test CA, or with the file given."""
    return ('--cacert', program_path(path or nginx.ca_file))


def through_proxy(*args, **kw):
    return size_command.through_proxy(squid, *args, **kw)


def target(url):
    """The path of an address, as nginx logs it (query left out)."""
    return urllib.parse.urlsplit(url).path


def hosts():
    """The hosts the good certificate is for, as a URL writes them, that
    this machine can reach without resolving a name elsewhere."""
    found = ['127.0.0.1']
    if nginx.ipv6:
        found.append('[::1]')
    if servers.localhost_in_hosts_file():
        found.append('localhost')
    return found


class HttpsTest(SizeCommandTest):

    def setUp(self):
        nginx.site_log.new_entries()

    def seen(self, count=0):
        """(scheme, port, path) of each request nginx answered since the last
        look, once it has logged `count` of them: the program may be gone
        a moment before nginx has logged its last answer."""
        return [(e['scheme'], int(e['port']), target(e['uri']))
                for e in nginx.site_log.wait_for(count)]


class TrustedByFileTest(HttpsTest):
    """--cacert FILE: the certificates in that file are the only roots."""

    def test_sizes_over_https(self):
        # path, what is shown, requests nginx answered: an answer without a
        # size is asked again for its first byte, as over http.
        cases = [('127.0.0.1', path, shown, asked) for path, shown, asked in [
            ('/files/1025.bin', '1 KB - 1025.bin', 1),
            ('/files/big.iso', '5,120. MB - big.iso', 1),
            ('/files/my%20file.bin', '1 KB - my file.bin', 1),
            ('/dynamic/page.html', 'размер неизвестен - page.html', 2),
        ]] + [(host, '/files/1310720.bin', '1.25 MB - 1310720.bin', 1)
              for host in hosts()]
        for host, path, shown, asked in cases:
            with self.subTest(host=host, path=path):
                out = run(*cacert(), nginx.https_url(path, host=host))
                self.assertSize(out, shown)
                self.assertEqual(self.seen(asked),
                                 [('https', nginx.tls_port, target(path))] * asked,
                                 out)

    def test_ranged_get_over_https(self):
        path = f'/no-head/{NO_HEAD_FILE}'
        out = run(*cacert(), nginx.https_url(path))
        self.assertSize(out, f'2 KB - {NO_HEAD_FILE}')
        self.assertEqual(self.seen(2), [('https', nginx.tls_port, path)] * 2, out)

    def test_a_file_of_many_certificates(self):
        # The system's roots and the test CA in one file, as PEM bundles are.
        out = run(*cacert(nginx.bundle_with_test_ca()),
                  nginx.https_url('/files/2560.bin'))
        self.assertSize(out, '2 KB - 2560.bin')
        self.assertEqual(self.seen(1), [('https', nginx.tls_port, '/files/2560.bin')], out)

    def test_a_file_that_cannot_be_read_is_a_mistake_in_the_command(self):
        out = run('--cacert', 'no-such-ca.pem', nginx.https_url('/files/1025.bin'))
        self.assertEqual(out.status, 2, out)
        self.assertIn('--cacert: cannot read no-such-ca.pem.', out.stderr, out)
        self.assertEqual(nginx.site_log.new_entries(), [], out)

    def test_verbose_shows_the_answer(self):
        for verbose in (False, True):
            with self.subTest(verbose=verbose):
                args = ['--verbose'] if verbose else []
                out = run(*args, *cacert(), nginx.https_url('/files/1025.bin'))
                self.assertSize(out, '1 KB - 1025.bin')
                self.assertEqual(self.seen(1),
                                 [('https', nginx.tls_port, '/files/1025.bin')], out)
                header = out.out_lines[2:]
                if verbose:
                    self.assertRegex(header[0] if header else '',
                                     r'^HTTP/1\.[01] 200 OK$', out)
                    self.assertIn('content-length: 1025',
                                  [h.lower() for h in header], out)
                else:
                    self.assertEqual(header, [], out)


class CertificateCheckTest(HttpsTest):
    """What is wrong with a certificate, told as Windows numbers it; the
    request is never sent."""

    def test_each_problem(self):
        pki = servers.pki()
        for name, args, port, host, shown in [
            ('no root for it', [], nginx.tls_port, '127.0.0.1', UNTRUSTED),
            ('another CA only', cacert(pki.unrelated_ca_file), nginx.tls_port,
             '127.0.0.1', UNTRUSTED),
            ('for another name', cacert(), nginx.tls_other_name_port,
             '127.0.0.1', WRONG_NAME),
            ('expired', cacert(), nginx.tls_expired_port, '127.0.0.1', BAD_DATES),
            # Neither trusted nor in date: trust comes first.
            ('expired, no root for it', [], nginx.tls_expired_port,
             '127.0.0.1', UNTRUSTED),
        ] + ([('for another name, by host name', cacert(),
               nginx.tls_other_name_port, 'localhost', WRONG_NAME)]
             if servers.localhost_in_hosts_file() else []):
            with self.subTest(name):
                out = run(*args, nginx.https_url('/files/1025.bin', port, host))
                self.assertFails(out, shown)
                self.assertEqual(self.seen(), [], out)

    def test_the_check_holds_after_a_redirect(self):
        for port, shown in [(nginx.tls_expired_port, BAD_DATES),
                            (nginx.tls_other_name_port, WRONG_NAME)]:
            with self.subTest(port=port):
                out = run(*cacert(), nginx.redirecting_url(
                    nginx.https_url('/files/1025.bin', port)))
                self.assertFails(out, shown)
                self.assertEqual(self.seen(1), [('http', nginx.port, '/r/to')], out)


class SystemTrustTest(HttpsTest):
    """The test CA as one of the system's roots, no --cacert."""

    store = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if UNDER_WINE:
            why = servers.PrivateTrustStore.unavailable()
            if why:
                raise unittest.SkipTest('Wine trusts only the roots it found '
                                        'when its prefix was made, and no '
                                        f'prefix can be made with others: {why}')
            cls.store = servers.PrivateTrustStore(
                nginx.bundle_with_test_ca(),
                wine64=os.environ['TOLVANIX_WINE']).start()
            cls.addClassCleanup(cls.store.stop)

    def run_trusting(self, *args):
        if self.store:
            return run(*args, trust_store=self.store)
        # Qt does not read SSL_CERT_FILE itself; the program does.
        return run(*args, variables={'SSL_CERT_FILE': nginx.bundle_with_test_ca()})

    def test_sized_without_cacert(self):
        for host in hosts():
            with self.subTest(host=host):
                out = self.run_trusting(nginx.https_url('/files/1572864.bin', host=host))
                self.assertSize(out, '1.5 MB - 1572864.bin')
                self.assertEqual(self.seen(1),
                                 [('https', nginx.tls_port, '/files/1572864.bin')], out)

    def test_the_other_checks_still_hold(self):
        for port, shown in [(nginx.tls_expired_port, BAD_DATES),
                            (nginx.tls_other_name_port, WRONG_NAME)]:
            with self.subTest(port=port):
                self.assertFails(self.run_trusting(nginx.https_url('/files/1025.bin', port)),
                                 shown)

    def test_cacert_replaces_the_system_roots(self):
        out = self.run_trusting(*cacert(servers.pki().unrelated_ca_file),
                                nginx.https_url('/files/1025.bin'))
        self.assertFails(out, UNTRUSTED)


class HandshakeFailureTest(HttpsTest):

    def test_no_tls_on_the_other_side(self):
        for name, url, peer in [
            ('plain http port', f'https://127.0.0.1:{nginx.port}/files/1025.bin', None),
            ('closes at once', closing.url('/files/1025.bin'), closing),
        ]:
            with self.subTest(name):
                before = peer.accepted if peer else 0
                out = run(*cacert(), url)
                self.assertFails(out, NO_SECURE_CHANNEL)
                if peer:
                    self.assertGreater(peer.wait_for_connections(before + 1),
                                       before, out)
                else:
                    # nginx took the TLS hello for a broken request line.
                    seen = nginx.site_log.wait_for(1)
                    self.assertEqual([(e['scheme'], e['method'], e['status'])
                                      for e in seen], [('http', '', '400')], out)

    def test_a_stalled_handshake_times_out(self):
        before = stalled.accepted
        out = run('--timeout', '1', *cacert(), stalled.url('/files/1025.bin'))
        self.assertFails(out, TIMED_OUT)
        self.assertGreater(stalled.wait_for_connections(before + 1), before, out)

    def test_redirect_to_https_on_a_plain_port(self):
        out = run(*cacert(), nginx.url('/r/https'))
        self.assertFails(out, NO_SECURE_CHANNEL)
        # The redirect, then the TLS hello taken for a broken request line.
        self.assertEqual([(e['scheme'], target(e['uri']), e['status'])
                          for e in nginx.site_log.wait_for(2)],
                         [('http', '/r/https', '301'), ('http', '', '400')], out)


class RedirectTest(HttpsTest):

    def test_between_http_and_https(self):
        plain, tls = nginx.port, nginx.tls_port
        for name, url, shown, road in [
            ('http to https', nginx.redirecting_url(nginx.https_url('/files/2560.bin')),
             '2 KB - 2560.bin', [('http', plain, '/r/to'),
                                 ('https', tls, '/files/2560.bin')]),
            ('https to http', nginx.redirecting_url(nginx.url('/files/1025.bin'),
                                                    secure=True),
             '1 KB - 1025.bin', [('https', tls, '/r/to'),
                                 ('http', plain, '/files/1025.bin')]),
            ('https, relative', nginx.https_url('/r/302'), '2 KB - 2560.bin',
             [('https', tls, '/r/302'), ('https', tls, '/files/2560.bin')]),
            ('https, absolute', nginx.https_url('/r/308'), '2. MB - 2097152.bin',
             [('https', tls, '/r/308'), ('https', tls, '/files/2097152.bin')]),
        ]:
            with self.subTest(name):
                out = run(*cacert(), url)
                self.assertSize(out, shown)
                self.assertEqual(self.seen(len(road)), road, out)

    def test_json_tells_the_final_address(self):
        final = nginx.https_url('/files/1048576.bin')
        url = nginx.redirecting_url(final)
        out = run('--json', *cacert(), url)
        self.assertEqual(out.status, 0, out)
        [got] = [json.loads(line) for line in out.out_lines]
        self.assertEqual((got['url'], got['final_url'], got['status'], got['size'],
                          got['error']), (url, final, 200, 1048576, None), out)
        self.assertEqual(self.seen(2), [('http', nginx.port, '/r/to'),
                                        ('https', nginx.tls_port, '/files/1048576.bin')],
                         out)

    def test_http_to_https_needs_trust_too(self):
        out = run(nginx.redirecting_url(nginx.https_url('/files/2560.bin')))
        self.assertFails(out, UNTRUSTED)
        self.assertEqual(self.seen(1), [('http', nginx.port, '/r/to')], out)


class SiteLoginTest(HttpsTest):

    def test_login_goes_to_its_origin_only(self):
        login = basic_credentials(SITE_USER, SITE_PASSWORD)
        private = f'/private/{PRIVATE_FILE}'
        plain, tls = nginx.port, nginx.tls_port
        for name, url, password, shown, road in [
            ('over https', nginx.https_url(private), SITE_PASSWORD, None,
             [('https', tls, private, login)]),
            ('wrong password', nginx.https_url(private), WRONG_PASSWORD,
             UNAUTHORIZED,
             [('https', tls, private, basic_credentials(SITE_USER, WRONG_PASSWORD))]),
            ('kept on the same origin', nginx.https_url('/r/private'),
             SITE_PASSWORD, None,
             [('https', tls, '/r/private', login), ('https', tls, private, login)]),
            # Same host, another scheme and port: another origin.
            ('not sent after https to http',
             nginx.redirecting_url(nginx.url(private), secure=True), SITE_PASSWORD,
             UNAUTHORIZED, [('https', tls, '/r/to', login), ('http', plain, private, '')]),
            ('not sent after http to https',
             nginx.redirecting_url(nginx.https_url(private)), SITE_PASSWORD,
             UNAUTHORIZED, [('http', plain, '/r/to', login), ('https', tls, private, '')]),
        ]:
            with self.subTest(name):
                out = run('--user', SITE_USER, *cacert(), url, password=password)
                if shown:
                    self.assertFails(out, shown)
                else:
                    self.assertSize(out, f'1.5 MB - {PRIVATE_FILE}')
                self.assertEqual(
                    [(e['scheme'], int(e['port']), target(e['uri']), e['auth'])
                     for e in nginx.site_log.wait_for(len(road))], road, out)


class ProxyTest(HttpsTest):
    """https through squid: CONNECT host:port, then TLS inside the tunnel."""

    def setUp(self):
        super().setUp()
        squid.wait_until_idle()
        squid.access_log.new_entries()

    def connects(self, port):
        """squid's CONNECTs to port since the last look: (code, status, user)."""
        squid.wait_until_idle()
        wanted = f'127.0.0.1:{port}'
        return [(e['code'], e['status'], e['user'])
                for e in squid.access_log.new_entries()
                if e['method'] == 'CONNECT' and e['url'] == wanted]

    def test_same_origin_redirects_ask_on_one_connection(self):
        # Each hop to the same server asks on the connection the last answer
        # left open: one TCP and one TLS handshake for the whole chain.
        for route, go in (('direct', run), ('tunnel', through_proxy)):
            with self.subTest(route=route):
                out = go(*cacert(), nginx.https_url('/hop/3'))
                self.assertSize(out, '1 KB - 1025.bin')
                seen = nginx.site_log.wait_for(4)
                self.assertEqual([e['uri'] for e in seen],
                                 ['/hop/3', '/hop/2', '/hop/1', '/files/1025.bin'], out)
                self.assertEqual({e['connection'] for e in seen}, {seen[0]['connection']}, out)
                self.assertEqual([e['connection_requests'] for e in seen],
                                 ['1', '2', '3', '4'], out)
                if route == 'tunnel':
                    self.assertEqual(len(self.connects(nginx.tls_port)), 1, out)

    def test_tunnel(self):
        out = through_proxy(*cacert(), nginx.https_url('/files/1025.bin'))
        self.assertSize(out, '1 KB - 1025.bin')
        self.assertEqual(self.connects(nginx.tls_port),
                         [('TCP_TUNNEL', '200', PROXY_USER)], out)
        # Origin form inside the tunnel; the proxy's login and Via stay out.
        seen = nginx.site_log.wait_for(1)
        self.assertEqual([(e['request'], e['scheme'], e['proxy_auth'], e['via'])
                          for e in seen],
                         [('HEAD /files/1025.bin HTTP/1.1', 'https', '', '')], out)

    def test_proxy_login_refused(self):
        for login, password in [(False, None), (True, WRONG_PASSWORD)]:
            with self.subTest(login=login, password=password):
                out = through_proxy(*cacert(), nginx.https_url('/files/1025.bin'),
                                    login=login, proxy_password=password)
                self.assertFails(out, PROXY_LOGIN_NEEDED)
                tried = self.connects(nginx.tls_port)
                self.assertTrue(tried, out)
                self.assertEqual({(code, status) for code, status, _ in tried},
                                 {('TCP_DENIED', '407')}, out)
                self.assertEqual(nginx.site_log.new_entries(), [], out)

    def test_certificate_checked_through_the_tunnel(self):
        for port, args, shown in [(nginx.tls_other_name_port, cacert(), WRONG_NAME),
                                  (nginx.tls_port, (), UNTRUSTED)]:
            with self.subTest(port=port):
                out = through_proxy(*args, nginx.https_url('/files/1025.bin', port))
                self.assertFails(out, shown)
                self.assertEqual([code for code, _, _ in self.connects(port)],
                                 ['TCP_TUNNEL'], out)
                self.assertEqual(nginx.site_log.new_entries(), [], out)

    def test_site_login_and_redirect_through_the_tunnel(self):
        login = basic_credentials(SITE_USER, SITE_PASSWORD)
        out = through_proxy('--user', SITE_USER, *cacert(),
                            nginx.https_url('/r/private'), password=SITE_PASSWORD)
        self.assertSize(out, f'1.5 MB - {PRIVATE_FILE}')
        seen = nginx.site_log.wait_for(2)
        self.assertEqual([(target(e['uri']), e['auth'], e['proxy_auth']) for e in seen],
                         [('/r/private', login, ''),
                          (f'/private/{PRIVATE_FILE}', login, '')], out)
        self.assertEqual(set(self.connects(nginx.tls_port)),
                         {('TCP_TUNNEL', '200', PROXY_USER)}, out)

    def test_proxy_variables(self):
        login = size_command.proxy_url_with_login(squid)
        for variables, tunneled in [
            ({'https_proxy': login}, True),
            ({'HTTPS_PROXY': login}, True),
            ({'all_proxy': login}, True),
            # http_proxy is for http addresses only.
            ({'http_proxy': login}, False),
            ({'https_proxy': login, 'no_proxy': '127.0.0.1'}, False),
        ]:
            with self.subTest(variables=variables):
                out = run(*cacert(), nginx.https_url('/files/1025.bin'),
                          variables=variables)
                self.assertSize(out, '1 KB - 1025.bin')
                self.assertEqual(self.connects(nginx.tls_port),
                                 [('TCP_TUNNEL', '200', PROXY_USER)] if tunneled
                                 else [], out)
                self.assertEqual(self.seen(1), [('https', nginx.tls_port,
                                                 '/files/1025.bin')], out)

    def test_http_to_https_through_the_proxy(self):
        out = through_proxy(*cacert(), nginx.redirecting_url(
            nginx.https_url('/files/2560.bin')))
        self.assertSize(out, '2 KB - 2560.bin')
        # The http request goes to squid in absolute form, and squid says so
        # (Via); the https one through a tunnel, which squid cannot read.
        seen = nginx.site_log.wait_for(2)
        self.assertEqual([(e['scheme'], target(e['uri']), bool(e['via'])) for e in seen],
                         [('http', '/r/to', True), ('https', '/files/2560.bin', False)],
                         out)
        self.assertEqual(self.connects(nginx.tls_port),
                         [('TCP_TUNNEL', '200', PROXY_USER)], out)


class SecretsTest(HttpsTest):

    def test_passwords_never_shown(self):
        secrets = [SITE_PASSWORD, PROXY_PASSWORD,
                   basic_credentials(SITE_USER, SITE_PASSWORD)[6:],
                   basic_credentials(PROXY_USER, PROXY_PASSWORD)[6:]]
        out = through_proxy('--verbose', '--user', SITE_USER, *cacert(),
                            nginx.https_url(f'/private/{PRIVATE_FILE}'),
                            password=SITE_PASSWORD)
        self.assertSize(out, f'1.5 MB - {PRIVATE_FILE}')
        self.assertEqual(self.seen(1),
                         [('https', nginx.tls_port, f'/private/{PRIVATE_FILE}')], out)
        for secret in secrets:
            self.assertNotIn(secret, out.stdout + out.stderr, out)


if __name__ == '__main__':
    unittest.main()
