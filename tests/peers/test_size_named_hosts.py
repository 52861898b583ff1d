"""tolvanix-size where hosts have names, as on a company network: run inside
private_network.py, whose hosts file names proxy.test, files.test and
other.test (all 127.0.0.1) and unreachable.test (an address with no route).

Every connection goes exactly where the program's own route says: the
proxy variables it reads decide, and nothing under the program (a
toolkit's own proxy logic) sends it anywhere else. A connect that fails at
once ends the query at once with its own error, not a time-out.
"""

import os
import unittest

import servers
import size_command
from servers import PROXY_PASSWORD, PROXY_USER
from size_command import PROGRAM, SizeCommandTest, run

UNREACHABLE = 'Error 10051: Network is unreachable'

nginx = None
squid = None


def setUpModule():
    global nginx, squid
    if os.environ.get('TOLVANIX_PRIVATE_NETWORK') != '1':
        raise RuntimeError('run this module through private_network.py: '
                           'its host names exist only there')
    nginx, squid = servers.start_for_size_command(PROGRAM)


def dead_proxy_url():
    """A proxy, by name, that takes no connection: whatever reaches it
    fails."""
    return f'http://other.test:{servers.free_port()}'


class RouteTest(SizeCommandTest):

    def test_the_proxy_variables_and_options_alone_decide(self):
        url = nginx.url('/files/1025.bin', host='files.test')
        through_squid = size_command.proxy_url_with_login(squid, host='proxy.test')
        dead = dead_proxy_url()
        for variables, args, via_proxy in [
            ({'http_proxy': through_squid}, [], True),
            ({'http_proxy': dead, 'HTTP_PROXY': dead, 'all_proxy': dead},
             ['--no-proxy'], False),
            ({'http_proxy': through_squid, 'no_proxy': 'files.test'}, [], False),
            ({'https_proxy': dead, 'HTTPS_PROXY': dead}, [], False),
            ({'http_proxy': dead, 'HTTP_PROXY': dead},
             ['--proxy', f'proxy.test:{squid.port}', '--proxy-user', PROXY_USER],
             True),
        ]:
            with self.subTest(variables=variables, args=args):
                nginx.site_log.new_entries()
                squid.access_log.new_entries()
                out = run(*args, url, variables=variables,
                          proxy_password=PROXY_PASSWORD)
                self.assertSize(out, '1 KB - 1025.bin')
                seen = nginx.site_log.new_entries()
                self.assertEqual([(e['uri'], bool(e['via'])) for e in seen],
                                 [('/files/1025.bin', via_proxy)], out)
                squid.wait_until_idle()
                self.assertEqual(
                    [(e['method'], e['url']) for e in squid.access_log.new_entries()],
                    [('HEAD', url)] if via_proxy else [], out)

    def test_a_tunnel_goes_through_the_named_proxy_only(self):
        dead = dead_proxy_url()
        url = nginx.https_url('/files/1025.bin', host='localhost')
        squid.access_log.new_entries()
        out = run('--proxy', f'proxy.test:{squid.port}', '--proxy-user', PROXY_USER,
                  '--cacert', size_command.program_path(nginx.ca_file), url,
                  variables={'http_proxy': dead, 'HTTP_PROXY': dead,
                             'https_proxy': dead, 'HTTPS_PROXY': dead},
                  proxy_password=PROXY_PASSWORD)
        self.assertSize(out, '1 KB - 1025.bin')
        squid.wait_until_idle()
        self.assertEqual(
            [(e['method'], e['url']) for e in squid.access_log.new_entries()],
            [('CONNECT', f'localhost:{nginx.tls_port}')], out)


class CertificateNameTest(SizeCommandTest):
    """One rule for the names in a certificate, as browsers have it: its
    subjectAltName alone, a wildcard for one whole leftmost label and never
    right below a top-level domain."""

    @classmethod
    def setUpClass(cls):
        pki = servers.pki()
        cls.ca = size_command.program_path(pki.ca_file)
        cls.peers = {}
        for name, names, common_name in [
            ('wildcard-tld', 'DNS:*.test', None),
            ('wildcard-files', 'DNS:*.files.test', None),
            ('common-name-only', None, 'files.test'),
        ]:
            peer = servers.TlsAnswerPeer(pki.make_server(name, names, common_name))
            cls.addClassCleanup(peer.stop)
            cls.peers[name] = peer.start()

    def test_names_by_subject_alt_name_only(self):
        for peer, host, shown in [
            ('wildcard-files', 'a.files.test', None),
            ('wildcard-files', 'files.test', 'Error 12038: Certificate is for another name'),
            ('wildcard-tld', 'files.test', 'Error 12038: Certificate is for another name'),
            ('common-name-only', 'files.test', 'Error 12038: Certificate names no host'),
        ]:
            with self.subTest(peer=peer, host=host):
                url = f'https://{host}:{self.peers[peer].port}/files/1025.bin'
                out = run('--cacert', self.ca, url)
                if shown:
                    self.assertFails(out, shown)
                else:
                    self.assertSize(out, '1 KB - 1025.bin')

    def test_an_absolute_name_is_the_same_host(self):
        out = run('--cacert', self.ca,
                  nginx.https_url('/files/1025.bin', host='localhost.'))
        self.assertSize(out, '1 KB - 1025.bin')


class ConnectFailingAtOnceTest(SizeCommandTest):

    def test_an_unreachable_network_is_told_at_once(self):
        # The time limit is far longer than the case may take; a query that
        # waited for it would end with 10060 instead.
        for args in [
            ['http://192.0.2.1:8080/file.bin'],
            ['http://unreachable.test:8080/file.bin'],
            ['--proxy', 'unreachable.test:3128', 'http://files.test/file.bin'],
        ]:
            with self.subTest(args=args):
                out = run('--timeout', '20', *args, limit=15)
                self.assertFails(out, UNREACHABLE)


if __name__ == '__main__':
    unittest.main()
