"""Runs a test program beside real servers on loopback that speak http,
https and nothing at all: the Qt socket's tests.

    with_tls_servers.py -- COMMAND...
    with_tls_servers.py --system-roots -- COMMAND...

Started first, each stopped afterwards whatever happens (tests/peers/
servers.py has nginx, squid and the raw peers; see there):
  nginx                  TOLVANIX_NGINX_PORT (http on 127.0.0.1, and ::1
                         when TOLVANIX_NGINX_IPV6 is 1), TOLVANIX_TLS_PORT
                         (https, certificate for localhost, 127.0.0.1, ::1),
                         TOLVANIX_TLS_OTHER_NAME_PORT (for other.invalid),
                         TOLVANIX_TLS_EXPIRED_PORT (expired in 2020)
  the test CA            TOLVANIX_TEST_CA (signed nginx's certificates),
                         TOLVANIX_UNRELATED_CA (signed none of them),
                         TOLVANIX_TEST_CA_HASHED_DIR (a folder as OpenSSL
                         reads one: the CA under its subject hash),
                         TOLVANIX_TEST_CA_PLAIN_DIR (the CA under a plain
                         name only, which OpenSSL never looks for)
  squid                  TOLVANIX_PROXY (127.0.0.1:port), whose user
                         TOLVANIX_PROXY_LOGIN (user:password) may CONNECT
  raw peers              TOLVANIX_CLOSING_PORT (closes each connection at
                         once), TOLVANIX_STALLED_PORT (never says a word)
  openssl s_server       TOLVANIX_NAMES_PORT: without SNI, or with any but
                         "localhost", a certificate whose subject is
                         cn-only.tolvanix.test and whose only name is
                         DNS:*.files.tolvanix.test, from TOLVANIX_NAMES_CA;
                         with SNI "localhost", nginx's good certificate

--system-roots: the command runs in a private mount namespace where
/etc/ssl/certs, the system's trust store, holds the test CA alone (hashed,
and as the bundle ca-certificates.crt), and TOLVANIX_SYSTEM_ROOTS=1. It
needs root; elsewhere the exit status is 77, a skip for ctest.

The exit status is the command's. The command gets no SSL_CERT_FILE or
SSL_CERT_DIR: the tests set them as they need.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'peers'))

import servers  # noqa: E402  (tests/peers)

SKIP = 77
SYSTEM_STORE = '/etc/ssl/certs'


def openssl(folder, *args):
    done = subprocess.run([servers.OPENSSL, *args], cwd=folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise RuntimeError(f'openssl {" ".join(args)} failed:\n'
                           + done.stdout.decode(errors='replace'))


def ca_folder(folder, ca_file, hashed):
    """A folder holding ca_file as test-ca.pem, and under its subject hash
    (`openssl rehash`) when `hashed`."""
    os.makedirs(folder)
    shutil.copy(ca_file, os.path.join(folder, 'test-ca.pem'))
    if hashed:
        openssl(folder, 'rehash', folder)
    return folder


def names_certificate(folder):
    """A CA of its own and a certificate it signed whose subject names a
    host its subjectAltName does not: (ca, cert, key), made in `folder`."""
    os.makedirs(folder)
    def key(name):
        openssl(folder, 'genpkey', '-algorithm', 'EC', '-pkeyopt',
                'ec_paramgen_curve:P-256', '-out', name)
        return name
    key('names-ca.key')
    openssl(folder, 'req', '-x509', '-new', '-key', 'names-ca.key', '-out', 'names-ca.pem',
            '-sha256', '-days', '3650', '-subj', '/CN=Tolvanix Names Test CA',
            '-addext', 'basicConstraints=critical,CA:TRUE',
            '-addext', 'keyUsage=critical,keyCertSign,cRLSign')
    key('names.key')
    openssl(folder, 'req', '-new', '-key', 'names.key', '-out', 'names.csr',
            '-subj', '/CN=cn-only.tolvanix.test')
    with open(os.path.join(folder, 'names.ext'), 'w') as f:
        f.write('basicConstraints = critical,CA:FALSE\n'
                'keyUsage = critical,digitalSignature\n'
                'extendedKeyUsage = serverAuth\n'
                'subjectAltName = DNS:*.files.tolvanix.test\n')
    openssl(folder, 'x509', '-req', '-in', 'names.csr', '-CA', 'names-ca.pem',
            '-CAkey', 'names-ca.key', '-CAcreateserial', '-days', '825', '-sha256',
            '-extfile', 'names.ext', '-out', 'names.pem')
    return tuple(os.path.join(folder, name) for name in ('names-ca.pem', 'names.pem', 'names.key'))


class NamesServer:
    """openssl s_server with the names certificate, and nginx's good one
    for SNI "localhost"; in a process group of its own."""

    STARTUP_LIMIT = 30  # seconds: only a guard

    def __init__(self, cert, key, good):
        self.port = servers.free_port()
        self.argv = [servers.OPENSSL, 's_server', '-quiet', '-www',
                     '-accept', f'127.0.0.1:{self.port}', '-cert', cert, '-key', key,
                     '-servername', 'localhost', '-cert2', good.cert, '-key2', good.key]
        self.process = None

    def start(self):
        self.process = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        start_new_session=True)
        deadline = time.monotonic() + self.STARTUP_LIMIT
        while True:
            try:
                socket.create_connection(('127.0.0.1', self.port), timeout=1).close()
                return
            except OSError:
                pass
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError('openssl s_server did not start')
            time.sleep(0.05)

    def stop(self):
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.process.stderr.close()
        self.process = None


def main(argv):
    if '--' not in argv:
        sys.exit(__doc__)
    options, command = argv[:argv.index('--')], argv[argv.index('--') + 1:]
    system_roots = '--system-roots' in options
    if system_roots:
        why = servers.PrivateTrustStore.unavailable()
        if why:
            print(f'skipped: {why}')
            return SKIP

    env = {k: v for k, v in os.environ.items() if k not in ('SSL_CERT_FILE', 'SSL_CERT_DIR')}
    work = tempfile.mkdtemp(prefix='tolvanix-qt-tls-')
    os.chmod(work, 0o755)
    started = []
    try:
        nginx = servers.Nginx()
        started.append(nginx)
        nginx.start()
        pki = servers.pki()
        names_ca, names_cert, names_key = names_certificate(os.path.join(work, 'names'))
        names = NamesServer(names_cert, names_key, pki.good)
        started.append(names)
        names.start()
        closing = servers.ClosingPeer().start()
        started.append(closing)
        stalled = servers.StalledPeer().start()
        started.append(stalled)
        squid = servers.Squid()
        started.append(squid)
        squid.start()

        env.update(
            TOLVANIX_NGINX_PORT=str(nginx.port),
            TOLVANIX_NGINX_IPV6='1' if nginx.ipv6 else '0',
            TOLVANIX_TLS_PORT=str(nginx.tls_port),
            TOLVANIX_TLS_OTHER_NAME_PORT=str(nginx.tls_other_name_port),
            TOLVANIX_TLS_EXPIRED_PORT=str(nginx.tls_expired_port),
            TOLVANIX_TEST_CA=pki.ca_file,
            TOLVANIX_UNRELATED_CA=pki.unrelated_ca_file,
            TOLVANIX_TEST_CA_HASHED_DIR=ca_folder(os.path.join(work, 'hashed'), pki.ca_file, True),
            TOLVANIX_TEST_CA_PLAIN_DIR=ca_folder(os.path.join(work, 'plain'), pki.ca_file, False),
            TOLVANIX_PROXY=squid.address,
            TOLVANIX_PROXY_LOGIN=f'{servers.PROXY_USER}:{servers.PROXY_PASSWORD}',
            TOLVANIX_CLOSING_PORT=str(closing.port),
            TOLVANIX_STALLED_PORT=str(stalled.port),
            TOLVANIX_NAMES_PORT=str(names.port),
            TOLVANIX_NAMES_CA=names_ca)

        if system_roots:
            store = ca_folder(os.path.join(work, 'system'), pki.ca_file, hashed=True)
            shutil.copy(pki.ca_file, os.path.join(store, 'ca-certificates.crt'))
            env['TOLVANIX_SYSTEM_ROOTS'] = '1'
            # unshare makes the new namespace's mounts private: the machine
            # never sees this one.
            command = ['unshare', '-m', 'sh', '-c',
                       'mount --bind "$1" "$2" && shift 2 && exec "$@"',
                       'sh', store, SYSTEM_STORE, *command]
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL).returncode
    finally:
        for server in reversed(started):
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sys.exit(main(sys.argv[1:]))
