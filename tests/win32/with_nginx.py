"""Runs a test program beside a real nginx on loopback, or cut off from
every network.

    with_nginx.py -- COMMAND...        nginx started first; its ports in
                                       TOLVANIX_NGINX_PORT (127.0.0.1 and
                                       ::1), TOLVANIX_NGINX_OTHER_PORT
                                       (127.0.0.1 only), TOLVANIX_NGINX_IPV6;
                                       its https ports (the same site) in
                                       TOLVANIX_NGINX_TLS_PORT (certificate
                                       for localhost, 127.0.0.1, ::1),
                                       TOLVANIX_NGINX_TLS_OTHER_NAME_PORT
                                       (for another name only),
                                       TOLVANIX_NGINX_TLS_EXPIRED_PORT;
                                       TOLVANIX_TEST_CA_FILE, the CA that
                                       signed them, and
                                       TOLVANIX_UNRELATED_CA_FILE, one that
                                       signed none, as Wine names them (Z:),
                                       like the servers' certificates:
                                       TOLVANIX_GOOD_CERTIFICATE,
                                       TOLVANIX_OTHER_NAME_CERTIFICATE,
                                       TOLVANIX_EXPIRED_CERTIFICATE;
                                       and TOLVANIX_TLS_CLOSE_NOTIFY_PORT, an
                                       https peer that ends its answer with
                                       close_notify alone (see
                                       CloseNotifyPeer)
    with_nginx.py --no-network -- COMMAND...
                                       under `unshare -n`, no nginx;
                                       TOLVANIX_NO_NETWORK=1

The exit status is the command's; 77 (a skip for ctest) when the network
cannot be cut off here. nginx is stopped by its process group, whatever
happens.
"""

import os
import socket
import ssl
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'peers'))

SKIP = 77


def wine_path(path):
    """A Linux path as a program under Wine names it: Wine's Z: is /."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


class CloseNotifyPeer:
    """An https server on 127.0.0.1 with the test CA's certificate for
    localhost, 127.0.0.1 and ::1: it answers a request with a header block
    (Content-Length: 1025), then ends TLS with close_notify and keeps the TCP
    connection open until the client closes it.  `port`."""

    ANSWER = b'HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n\r\n'

    def __init__(self, certificate):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate.cert, certificate.key)
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(('127.0.0.1', 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def stop(self):
        self.listener.close()

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(conn,), daemon=True).start()

    def _serve(self, conn):
        conn.settimeout(60)  # a guard: the client closes long before
        try:
            tls = self.context.wrap_socket(conn, server_side=True)
            request = b''
            while b'\r\n\r\n' not in request:
                data = tls.recv(4096)
                if not data:
                    return
                request += data
            tls.sendall(self.ANSWER)
            # Sends close_notify, then waits for the client's, or its close.
            tls.unwrap()
        except (OSError, ssl.SSLError):
            pass
        finally:
            conn.close()


def main(argv):
    no_network = '--no-network' in argv[:argv.index('--')] if '--' in argv else False
    if '--' not in argv:
        sys.exit(__doc__)
    command = argv[argv.index('--') + 1:]
    env = dict(os.environ)

    if no_network:
        probe = subprocess.run(['unshare', '-n', 'true'], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode != 0:
            print('skipped: cannot cut the network off with unshare -n '
                  '(needs root or user namespaces)')
            return SKIP
        env['TOLVANIX_NO_NETWORK'] = '1'
        return subprocess.run(['unshare', '-n', *command], env=env,
                              stdin=subprocess.DEVNULL).returncode

    import servers  # tests/peers: the same nginx the size command's tests use
    pki = servers.pki()
    nginx = servers.Nginx()
    close_notify_peer = None
    try:
        nginx.start()
        close_notify_peer = CloseNotifyPeer(pki.good)
        env.update(TOLVANIX_NGINX_PORT=str(nginx.port),
                   TOLVANIX_NGINX_OTHER_PORT=str(nginx.other_port),
                   TOLVANIX_NGINX_IPV6='1' if nginx.ipv6 else '0',
                   TOLVANIX_NGINX_TLS_PORT=str(nginx.tls_port),
                   TOLVANIX_NGINX_TLS_OTHER_NAME_PORT=str(nginx.tls_other_name_port),
                   TOLVANIX_NGINX_TLS_EXPIRED_PORT=str(nginx.tls_expired_port),
                   TOLVANIX_TEST_CA_FILE=wine_path(pki.ca_file),
                   TOLVANIX_UNRELATED_CA_FILE=wine_path(pki.unrelated_ca_file),
                   TOLVANIX_GOOD_CERTIFICATE=wine_path(pki.good.cert),
                   TOLVANIX_OTHER_NAME_CERTIFICATE=wine_path(pki.other_name.cert),
                   TOLVANIX_EXPIRED_CERTIFICATE=wine_path(pki.expired.cert),
                   TOLVANIX_TLS_CLOSE_NOTIFY_PORT=str(close_notify_peer.port))
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode
    finally:
        if close_notify_peer:
            close_notify_peer.stop()
        nginx.stop()


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
