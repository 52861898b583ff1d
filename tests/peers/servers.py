"""Real nginx and squid on loopback for the size command's end-to-end tests.

Every server gets a private config and a private temp folder, listens on
ports the kernel picked a moment earlier, and is stopped by its own process
group id.  Nothing here resolves a host name: all addresses are literals.

https: nginx also listens with certificates of a private test CA (see Pki
and Nginx), made with `openssl` once per process; squid tunnels CONNECT to
them; StalledPeer and ClosingPeer stand for servers whose TLS handshake
never ends or never starts; PrivateTrustStore runs programs (Wine included)
that trust the test CA as one of the system's roots.
"""

import atexit
import base64
import collections
import json
import os
import secrets
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

NGINX = '/usr/sbin/nginx'
SQUID = '/usr/sbin/squid'
NCSA_AUTH = '/usr/lib/squid/basic_ncsa_auth'
OPENSSL = '/usr/bin/openssl'
# The file Debian's OpenSSL, GnuTLS and Wine read the system's roots from.
SYSTEM_BUNDLE = '/etc/ssl/certs/ca-certificates.crt'

# Distinctive passwords, so a leak into the program's output is easy to spot.
SITE_USER, SITE_PASSWORD = 'anna', 'Kx9-site-QUOKKA-5521'
PROXY_USER, PROXY_PASSWORD = 'boris', 'Kx9-proxy-WOMBAT-7730'

# File name -> exact size.  Sparse, so the 5 GiB one costs no disk.
FILES = {
    'empty.bin': 0,
    'one.bin': 1,
    '1024.bin': 1024,
    '1025.bin': 1025,
    '2560.bin': 2560,            # 2.5 KB: ties round to even
    '1048576.bin': 1048576,
    '1310720.bin': 1310720,
    '1394688.bin': 1394688,      # 1362 KB -> 1.33 MB
    '1572864.bin': 1572864,
    '2097152.bin': 2097152,
    'big.iso': 5 * 1024 ** 3,    # needs 64-bit sizes
    'my file.bin': 1025,
}
PRIVATE_FILE, PRIVATE_SIZE = 'secret.bin', 1572864
# Served by a site that answers HEAD with 405, and GET (ranges too) as usual.
NO_HEAD_FILE, NO_HEAD_SIZE = 'no-head.bin', 2560
# Served as a download named by the server: /named/<NAMED_FILE> arrives with
# Content-Disposition naming it NAMED_AS.
NAMED_FILE, NAMED_SIZE, NAMED_AS = 'get.php', 3072, 'real-name.bin'
LONGEST_CHAIN = 21               # /hop/N answers N redirects in a row

STARTUP_LIMIT = 30               # seconds; squid needs a few


def ipv6_loopback_available():
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s:
            s.bind(('::1', 0))
        return True
    except OSError:
        return False


def localhost_in_hosts_file():
    """True when /etc/hosts names localhost: only then may a test use it
    (it must not be looked up elsewhere)."""
    try:
        with open('/etc/hosts') as f:
            return 'localhost' in {n for line in f
                                   for n in line.split('#', 1)[0].split()[1:]}
    except OSError:
        return False


def free_port(also_ipv6=False):
    """A port free on 127.0.0.1 (and on ::1 when asked) right now."""
    for _ in range(50):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s4:
            s4.bind(('127.0.0.1', 0))
            port = s4.getsockname()[1]
            if not also_ipv6:
                return port
            try:
                with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as s6:
                    s6.bind(('::1', port))
                return port
            except OSError:
                continue
    raise RuntimeError('no port free on both 127.0.0.1 and ::1')


def _accepts(port, host='127.0.0.1'):
    try:
        with socket.create_connection((host, port), timeout=1):
            return True
    except OSError:
        return False


def program_environment(password=None, proxy_password=None):
    """The environment to run tolvanix-size in: C locale, exactly the
    passwords given, and none of the caller's proxy variables (the program
    follows them, and a test talks to its own servers only) or
    SSL_CERT_FILE / SSL_CERT_DIR (the system's roots, as users have them)."""
    proxy_variables = ('http_proxy', 'https_proxy', 'all_proxy', 'no_proxy')
    # Nor the caller's choice of trusted roots: a test that wants one says so.
    env = {k: v for k, v in os.environ.items()
           if k not in ('TOLVANIX_PASSWORD', 'TOLVANIX_PROXY_PASSWORD',
                        'SSL_CERT_FILE', 'SSL_CERT_DIR')
           and k.lower() not in proxy_variables}
    env.update(LANG='C', LC_ALL='C', QT_QPA_PLATFORM='offscreen')
    if password is not None:
        env['TOLVANIX_PASSWORD'] = password
    if proxy_password is not None:
        env['TOLVANIX_PROXY_PASSWORD'] = proxy_password
    return env


def wine_failed_before_the_program(status, stdout, stderr):
    """True for a run under Wine that ended in failure without a byte of
    output. The program never does that: every failure writes its line
    first. Wine, rarely and on a busy machine, does, so such a run is
    worth one more try (the tests say so on their own output)."""
    if not os.environ.get('TOLVANIX_WINE') or status == 0 or stdout or stderr:
        return False
    print(f'\n  (Wine ended the program with status {status} before it wrote '
          'anything: running it once more)', file=sys.stderr, flush=True)
    return True


def basic_credentials(user, password):
    return 'Basic ' + base64.b64encode(f'{user}:{password}'.encode()).decode()


def _htpasswd(path, user, password):
    # MD5-crypt: understood by both nginx and basic_ncsa_auth.
    done = subprocess.run(['htpasswd', '-c', '-b', '-m', path, user, password],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise RuntimeError(f'htpasswd failed with status {done.returncode}:\n'
                           + done.stdout.decode(errors='replace'))


def _sparse(path, size):
    with open(path, 'wb') as f:
        f.truncate(size)


# A server certificate and its private key, both PEM files.
ServerCertificate = collections.namedtuple('ServerCertificate', 'cert key')


class Pki:
    """A private certificate authority and the server certificates the tests
    need, made with `openssl` in a folder of their own (the servers' keys EC
    P-256: quick; the CAs' RSA, see _new_ca_key).
    Use pki() for the process's one set; it is removed when Python exits.

    ca_file        the test CA's certificate (PEM): what `--cacert` takes
    unrelated_ca_file  another CA's certificate, that signed none of these
    good           for DNS:localhost, IP:127.0.0.1, IP:::1; valid now
    other_name     for DNS:other.invalid only; valid now
    expired        for the same names as `good`; valid in January 2020 only
    bundle_with_test_ca()  the system's roots plus the test CA, one PEM file

    Every certificate has a serial number of its own: a client that caches
    certificates by issuer and serial never mixes two of them up.  Each CA's
    name carries a random tag, so CAs of two test processes differ by name.
    """

    GOOD_NAMES = 'DNS:localhost, IP:127.0.0.1, IP:::1'
    OTHER_NAMES = 'DNS:other.invalid'

    def __init__(self, folder):
        self.dir = folder
        self._bundle = None
        self._lock = threading.Lock()
        tag = secrets.token_hex(4)
        self.ca_file = self._make_test_ca(f'Tolvanix Test CA {tag}')
        self.unrelated_ca_file, _ = self._make_ca(
            'unrelated-ca', f'Tolvanix Unrelated CA {tag}')
        self.good = self._make_server('good', self.GOOD_NAMES)
        self.other_name = self._make_server('other-name', self.OTHER_NAMES)
        self.expired = self._make_expired('expired', self.GOOD_NAMES)

    def bundle_with_test_ca(self):
        """Path of a PEM file: the system's roots (SYSTEM_BUNDLE) and then the
        test CA, to stand in for the system's trust store.  Made on first use."""
        with self._lock:
            if self._bundle is None:
                path = os.path.join(self.dir, 'system-and-test-ca.crt')
                with open(SYSTEM_BUNDLE, 'rb') as f:
                    system = f.read()
                with open(self.ca_file, 'rb') as f:
                    ours = f.read()
                with open(path, 'wb') as f:
                    f.write(system.rstrip(b'\n') + b'\n' + ours)
                os.chmod(path, 0o644)
                self._bundle = path
            return self._bundle

    # -- making them ---------------------------------------------------

    def _path(self, name):
        return os.path.join(self.dir, name)

    @staticmethod
    def _serial():
        return str(secrets.randbits(63) | 1 << 62)

    def _openssl(self, *args):
        done = subprocess.run([OPENSSL, *args], cwd=self.dir,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        if done.returncode != 0:
            raise RuntimeError(f'openssl {" ".join(args)} failed with status '
                               f'{done.returncode}:\n'
                               + done.stdout.decode(errors='replace'))

    def _new_key(self, name):
        key = self._path(name + '.key')
        self._openssl('genpkey', '-algorithm', 'EC',
                      '-pkeyopt', 'ec_paramgen_curve:P-256', '-out', key)
        return key

    def _new_ca_key(self, name):
        """A CA's key is RSA: Wine's certificate check misreads an ECDSA
        signature whose r or s is shorter than 32 bytes (one signature in
        about 128), so certificates an EC CA signed failed a run now and
        then as untrusted."""
        key = self._path(name + '.key')
        self._openssl('genpkey', '-algorithm', 'RSA',
                      '-pkeyopt', 'rsa_keygen_bits:2048', '-out', key)
        return key

    def _make_ca(self, name, subject):
        key, cert = self._new_ca_key(name), self._path(name + '.pem')
        self._openssl('req', '-x509', '-new', '-key', key, '-out', cert,
                      '-sha256', '-days', '3650', '-set_serial', self._serial(),
                      '-subj', f'/CN={subject}',
                      '-addext', 'basicConstraints=critical,CA:TRUE',
                      '-addext', 'keyUsage=critical,keyCertSign,cRLSign')
        return cert, key

    def _make_test_ca(self, subject):
        """The CA that signs the servers' certificates: valid since 2019, so
        that the expired certificate was issued while its CA was valid and
        its dates are all that is wrong with it.  `openssl req -x509` cannot
        date a certificate back; `openssl ca` can, with a database of its
        own (made here, and used for every certificate this CA signs)."""
        key, cert = self._new_ca_key('ca'), self._path('ca.pem')
        db = self._path('ca-database')
        os.makedirs(db)
        open(os.path.join(db, 'index.txt'), 'w').close()
        with open(os.path.join(db, 'serial'), 'w') as f:
            f.write(f'{secrets.randbits(63) | 1 << 62:016X}\n')
        self._ca_config = os.path.join(db, 'ca.cnf')
        with open(self._ca_config, 'w') as f:
            f.write('[ca]\ndefault_ca = test\n'
                    '[test]\n'
                    f'database = {db}/index.txt\n'
                    f'new_certs_dir = {db}\n'
                    f'serial = {db}/serial\n'
                    f'certificate = {cert}\n'
                    f'private_key = {key}\n'
                    'default_md = sha256\n'
                    'policy = anything\n'
                    'unique_subject = no\n'
                    'email_in_dn = no\n'
                    '[anything]\ncommonName = supplied\n'
                    '[authority]\n'
                    'basicConstraints = critical,CA:TRUE\n'
                    'keyUsage = critical,keyCertSign,cRLSign\n'
                    'subjectKeyIdentifier = hash\n')
        csr = self._path('ca.csr')
        self._openssl('req', '-new', '-key', key, '-out', csr,
                      '-subj', f'/CN={subject}')
        self._openssl('ca', '-batch', '-notext', '-selfsign', '-config', self._ca_config,
                      '-startdate', '20190101000000Z', '-enddate', '20491231235959Z',
                      '-in', csr, '-out', cert, '-extensions', 'authority')
        return cert

    def make_server(self, name, names, common_name=None):
        """A further server certificate of the test CA: `names` its
        subjectAltName ('DNS:a, IP:b'), or None for none at all (a
        certificate that names its host in the subject's common name
        alone); `common_name` the subject's, unless the first name."""
        return self._sign(name, names, ('-days', '825'), common_name)

    def _sign(self, name, names, dates, common_name=None):
        key, csr = self._new_key(name), self._path(name + '.csr')
        first = common_name or names.split(',')[0].split(':', 1)[1].strip()
        self._openssl('req', '-new', '-key', key, '-out', csr,
                      '-subj', f'/CN={first}')
        cert = self._path(name + '.pem')
        self._openssl('ca', '-batch', '-notext', '-config', self._ca_config,
                      *dates, '-in', csr, '-out', cert,
                      '-extfile', self._extensions(name, names),
                      '-extensions', 'server')
        return ServerCertificate(cert, key)

    def _extensions(self, name, names):
        path = self._path(name + '.ext')
        with open(path, 'w') as f:
            f.write('[server]\n'
                    'basicConstraints = critical,CA:FALSE\n'
                    'keyUsage = critical,digitalSignature\n'
                    'extendedKeyUsage = serverAuth\n'
                    'subjectKeyIdentifier = hash\n'
                    'authorityKeyIdentifier = keyid\n'
                    + (f'subjectAltName = {names}\n' if names else ''))
        return path

    def _make_server(self, name, names):
        return self._sign(name, names, ('-days', '825'))

    def _make_expired(self, name, names):
        return self._sign(name, names, ('-startdate', '20200101000000Z',
                                        '-enddate', '20200201000000Z'))


_pki = None
_pki_lock = threading.Lock()


def pki():
    """The process's test PKI (see Pki), made on the first call."""
    global _pki
    with _pki_lock:
        if _pki is None:
            if not os.access(OPENSSL, os.X_OK):
                raise RuntimeError(f'missing {OPENSSL}: install openssl')
            folder = tempfile.mkdtemp(prefix='tolvanix-pki-')
            atexit.register(shutil.rmtree, folder, ignore_errors=True)
            # Readable by whoever serves them (squid's user, a namespace).
            os.chmod(folder, 0o755)
            _pki = Pki(folder)
        return _pki


class _Server:
    """One foreground server process, started in its own process group."""

    name = 'server'

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix=f'tolvanix-{self.name}-')
        self.process = None
        self._stderr = None
        self._last_report = None  # what diagnostics() said before stop()

    def _start(self, argv, port):
        self._stderr = open(os.path.join(self.dir, 'stderr.txt'), 'wb')
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL,
                                        stdout=self._stderr,
                                        stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self._wait_until_it_accepts(port)

    def _wait_until_it_accepts(self, port, host='127.0.0.1'):
        """Returns once the server takes connections on host:port; otherwise
        stops it and raises with the server's own account of why not."""
        deadline = time.monotonic() + STARTUP_LIMIT
        while not _accepts(port, host):
            status = self.process.poll()
            if status is not None:
                self._did_not_start(f'exited with status {status} before it '
                                    f'listened on {host} port {port}')
            if time.monotonic() > deadline:
                self._did_not_start(f'did not listen on {host} port {port} '
                                    f'within {STARTUP_LIMIT} s')
            time.sleep(0.05)

    def _did_not_start(self, why):
        # Stopped first, so everything it had to say is in its files.
        self.stop()
        raise RuntimeError(f'{self.name} did not start: {why}\n'
                           + self.diagnostics())

    def diagnostics(self):
        """The server's own error output and logs (their last 3000 bytes);
        after stop() has removed its folder, what they said then."""
        if not os.path.isdir(self.dir):
            return self._last_report or f'({self.dir} is gone: nothing to show)'
        out = []
        try:
            names = sorted(os.listdir(self.dir))
        except OSError as e:
            return f'({self.dir} cannot be listed: {e})'
        for name in names:
            path = os.path.join(self.dir, name)
            if not (name.endswith(('.txt', '.log')) and os.path.isfile(path)):
                continue
            try:
                with open(path, 'rb') as f:
                    f.seek(max(0, os.fstat(f.fileno()).st_size - 3000))
                    text = f.read().decode(errors='replace')
            except OSError as e:
                text = f'(cannot be read: {e})'
            out.append(f'--- {name}\n{text or "(empty)"}')
        return '\n'.join(out) or '(it wrote nothing)'

    def stop(self):
        if self.process is not None:
            pgid = self.process.pid  # leader of its own session
            for sig, grace in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
                if self.process.poll() is not None:
                    break
                try:
                    os.killpg(pgid, sig)
                except ProcessLookupError:
                    break
                try:
                    self.process.wait(grace)
                except subprocess.TimeoutExpired:
                    pass
            # Helpers the server spawned share its group; leave none behind.
            try:
                os.killpg(pgid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process = None
        if self._stderr is not None:
            self._stderr.close()
            self._stderr = None
        if os.path.isdir(self.dir):
            self._last_report = self.diagnostics()
        shutil.rmtree(self.dir, ignore_errors=True)


class LogTail:
    """Entries a server's access log gained since the last call: one a line,
    each read by `parse` (JSON unless told)."""

    # A guard only: what a server logs after its answer is there in a moment.
    WAIT_LIMIT = 15

    def __init__(self, path, parse=json.loads):
        self.path = path
        self.offset = 0
        self.parse = parse

    def new_entries(self):
        try:
            with open(self.path, 'rb') as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return []
        # Only whole lines: the rest is still being written.
        data = data[:data.rfind(b'\n') + 1]
        self.offset += len(data)
        # Bytes a server passes on as it got them (a TLS hello sent to a
        # plain port, say) need not be UTF-8.
        return [self.parse(line)
                for line in data.decode('utf-8', 'replace').splitlines()
                if line.strip()]

    def wait_for(self, count, keep=None):
        """The new entries that keep(entry) accepts (all, unless told), once
        there are `count` of them, or what came within WAIT_LIMIT seconds:
        for a server that logs a connection only when it ends, a moment
        after the client has gone."""
        keep = keep or (lambda entry: True)
        entries = [e for e in self.new_entries() if keep(e)]
        deadline = time.monotonic() + self.WAIT_LIMIT
        while len(entries) < count and time.monotonic() < deadline:
            time.sleep(0.05)
            entries += [e for e in self.new_entries() if keep(e)]
        return entries


class Nginx(_Server):
    """The file site plus a second origin that records what it was sent.

    Plain http:
      `port`        the site on 127.0.0.1 (and ::1 on the same port when
                    `ipv6`); url(path, host='127.0.0.1')
      `other_port`  another origin (127.0.0.1 only) for cross-origin
                    redirects: other_url(path) serves /seen/1025.bin
    https, the same files and locations as `port` (pki() makes the
    certificates; see Pki):
      `tls_port`             certificate for localhost, 127.0.0.1 and ::1
                             (::1 too when `ipv6`)
      `tls_other_name_port`  certificate for other.invalid only
      `tls_expired_port`     certificate for the right names, expired in 2020
      https_url(path, port=None, host='127.0.0.1')  https://host:port/path,
                             `tls_port` unless told; host as in a URL ('[::1]')
      `ca_file`              the test CA (PEM) that signed all three
      bundle_with_test_ca()  the system's roots plus the test CA, one PEM
                             file (for SSL_CERT_FILE, or bind-mounted over
                             SYSTEM_BUNDLE)
    Redirects: redirecting_url(target, secure=False) is an address on the
    plain (or, when secure, the https) port whose answer is `302` with
    `Location: target` (target without '&'); /r/https points at the plain
    port with https://, /r/ftp at a scheme the program does not speak.
    Absolute redirects of the site (/r/301, /r/303, /r/308) stay on the
    origin that gave them.

    Logs: `site_log` (the plain and the https site alike) and `other_log`
    have, per request: method, uri, the whole request line (`request`),
    `scheme`, `port` (the server's), the Authorization, Proxy-Authorization,
    Via, Range and Accept-Encoding seen, and the status sent.
    """

    name = 'nginx'

    def __init__(self):
        super().__init__()
        self.ipv6 = ipv6_loopback_available()
        self.port = free_port(also_ipv6=self.ipv6)
        self.other_port = free_port()
        self.tls_port = free_port(also_ipv6=self.ipv6)
        self.tls_other_name_port = free_port()
        self.tls_expired_port = free_port()
        self.site_log = LogTail(os.path.join(self.dir, 'site.log'))
        self.other_log = LogTail(os.path.join(self.dir, 'other.log'))
        self._pki = None

    def url(self, path, host='127.0.0.1'):
        return f'http://{host}:{self.port}{path}'

    def other_url(self, path):
        return f'http://127.0.0.1:{self.other_port}{path}'

    def https_url(self, path, port=None, host='127.0.0.1'):
        return f'https://{host}:{port or self.tls_port}{path}'

    def redirecting_url(self, target, secure=False):
        """An address of this site that redirects (302) to target."""
        if '&' in target or '#' in target:
            raise ValueError(f'{target!r}: no & or # in a redirect target')
        path = '/r/to?url=' + target
        return self.https_url(path) if secure else self.url(path)

    @property
    def ca_file(self):
        return self._certificates().ca_file

    def bundle_with_test_ca(self):
        return self._certificates().bundle_with_test_ca()

    def _certificates(self):
        if self._pki is None:
            self._pki = pki()
        return self._pki

    def _site_locations(self, origin):
        """The site's locations; absolute redirects point at `origin`."""
        d, www = self.dir, os.path.join(self.dir, 'www')
        hops = '\n'.join(
            f'        location = /hop/{n} {{ return 302 '
            f'{"/files/1025.bin" if n == 1 else f"/hop/{n - 1}"}; }}'
            for n in range(1, LONGEST_CHAIN + 1))
        return f"""
        root {www};
        access_log {d}/site.log seen;

        location /private/ {{
            auth_basic "Tolvanix test";
            auth_basic_user_file {d}/htpasswd;
        }}
        location /forbidden/ {{ deny all; }}
        # SSI drops Content-Length: a 200 whose size is not known.
        location /dynamic/ {{ ssi on; }}
        # As signed download links do: no HEAD, but GET with ranges (a
        # static file answers Range: bytes=0-0 with 206 and Content-Range).
        location /no-head/ {{
            if ($request_method = HEAD) {{ return 405; }}
        }}
        location /private/no-head/ {{
            auth_basic "Tolvanix test";
            auth_basic_user_file {d}/htpasswd;
            if ($request_method = HEAD) {{ return 405; }}
        }}
        location /named/ {{
            add_header Content-Disposition 'attachment; filename="{NAMED_AS}"';
        }}

        location = /r/301 {{ return 301 {origin}/files/1025.bin; }}
        location = /r/302 {{ return 302 /files/2560.bin; }}
        location = /r/303 {{ return 303 {origin}/files/1572864.bin; }}
        location = /r/307 {{ return 307 /files/1310720.bin; }}
        location = /r/308 {{ return 308 {origin}/files/2097152.bin; }}
        location = /r/up-relative {{ return 302 ../files/1394688.bin; }}
        location = /files/sibling {{ return 302 1048576.bin; }}
        location = /r/loop {{ return 302 /r/loop; }}
        location = /r/https {{ return 301 https://127.0.0.1:{self.port}/files/1025.bin; }}
        location = /r/ftp {{ return 301 ftp://127.0.0.1:{self.port}/files/1025.bin; }}
        # Anywhere: /r/to?url=<target>, the target as it stands (no '&').
        location = /r/to {{ return 302 $arg_url; }}
        location = /r/other-origin {{ return 302 {self.other_url('/seen/1025.bin')}; }}
        location = /r/private {{ return 302 /private/{PRIVATE_FILE}; }}
        location = /status/304 {{ return 304; }}
        location = /status/201 {{ return 201; }}
{hops}
"""

    def start(self):
        d = self.dir
        certificates = self._certificates()
        www = os.path.join(d, 'www')
        for sub in ('files', 'private', 'forbidden', 'dynamic', 'no-head', 'named'):
            os.makedirs(os.path.join(www, sub))
        for name, size in FILES.items():
            _sparse(os.path.join(www, 'files', name), size)
        _sparse(os.path.join(www, 'no-head', NO_HEAD_FILE), NO_HEAD_SIZE)
        _sparse(os.path.join(www, 'no-head', 'big.iso'), FILES['big.iso'])
        # Empty: it has no first byte to give.
        _sparse(os.path.join(www, 'no-head', 'empty.bin'), 0)
        os.makedirs(os.path.join(www, 'private', 'no-head'))
        _sparse(os.path.join(www, 'private', 'no-head', PRIVATE_FILE), PRIVATE_SIZE)
        _sparse(os.path.join(www, 'named', NAMED_FILE), NAMED_SIZE)
        _sparse(os.path.join(www, 'private', PRIVATE_FILE), PRIVATE_SIZE)
        _sparse(os.path.join(www, 'forbidden', 'x.bin'), 10)
        with open(os.path.join(www, 'dynamic', 'page.html'), 'w') as f:
            f.write('<p>built on the fly: no length known up front</p>\n')
        other = os.path.join(d, 'other')
        os.makedirs(os.path.join(other, 'seen'))
        _sparse(os.path.join(other, 'seen', '1025.bin'), 1025)
        for t in ('body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'):
            os.makedirs(os.path.join(d, 'tmp', t))
        _htpasswd(os.path.join(d, 'htpasswd'), SITE_USER, SITE_PASSWORD)

        def listen(port, both, tls=False):
            ssl = ' ssl' if tls else ''
            text = f'listen 127.0.0.1:{port}{ssl};'
            if both and self.ipv6:
                text += f' listen [::1]:{port}{ssl};'
            return text

        def tls_site(port, certificate, both=False):
            return f"""
    server {{
        {listen(port, both, tls=True)}
        ssl_certificate {certificate.cert};
        ssl_certificate_key {certificate.key};
{self._site_locations(f'https://127.0.0.1:{port}')}
    }}
"""

        conf = f"""
error_log {d}/error.log info;
pid {d}/nginx.pid;
events {{ worker_connections 64; }}
http {{
    client_body_temp_path {d}/tmp/body;
    proxy_temp_path {d}/tmp/proxy;
    fastcgi_temp_path {d}/tmp/fastcgi;
    uwsgi_temp_path {d}/tmp/uwsgi;
    scgi_temp_path {d}/tmp/scgi;
    types {{ text/html html; }}
    default_type application/octet-stream;
    # Location headers go out exactly as written, relative ones included.
    absolute_redirect off;
    # What browsers accept today.
    ssl_protocols TLSv1.2 TLSv1.3;
    log_format seen escape=json '{{"method":"$request_method","uri":"$request_uri",'
        '"request":"$request","scheme":"$scheme","port":"$server_port",'
        '"auth":"$http_authorization","proxy_auth":"$http_proxy_authorization",'
        '"via":"$http_via","range":"$http_range",'
        '"accept_encoding":"$http_accept_encoding","status":"$status",'
        '"connection":"$connection","connection_requests":"$connection_requests"}}';

    server {{
        {listen(self.port, True)}
{self._site_locations(f'http://127.0.0.1:{self.port}')}
    }}
{tls_site(self.tls_port, certificates.good, both=True)}
{tls_site(self.tls_other_name_port, certificates.other_name)}
{tls_site(self.tls_expired_port, certificates.expired)}
    server {{
        listen 127.0.0.1:{self.other_port};
        root {other};
        access_log {d}/other.log seen;
    }}
}}
"""
        conf_path = os.path.join(d, 'nginx.conf')
        with open(conf_path, 'w') as f:
            f.write(conf)
        self._start([NGINX, '-e', f'{d}/error.log', '-p', d, '-c', conf_path,
                     '-g', 'daemon off; master_process off;'], self.port)
        # And the other listeners: nginx retries a bind that fails for a
        # few seconds while the first one already takes connections.
        for port in (self.other_port, self.tls_port, self.tls_other_name_port,
                     self.tls_expired_port):
            self._wait_until_it_accepts(port)
        if self.ipv6:
            self._wait_until_it_accepts(self.port, '::1')
            self._wait_until_it_accepts(self.tls_port, '::1')


class _RawPeer:
    """A TCP peer on 127.0.0.1 that speaks no protocol at all: each
    connection gets _serve(conn) on a thread of its own.  `port`, and
    `accepted`, the number of connections it took so far."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(('127.0.0.1', 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.accepted = 0
        self._lock = threading.Lock()
        self._open = []
        self._thread = threading.Thread(target=self._accept, daemon=True)

    def url(self, path, scheme='https'):
        return f'{scheme}://127.0.0.1:{self.port}{path}'

    def wait_for_connections(self, count):
        """`accepted` once it is count or more, or after LogTail.WAIT_LIMIT
        seconds (the kernel may complete a connection that the peer's
        thread takes a moment later)."""
        deadline = time.monotonic() + LogTail.WAIT_LIMIT
        while self.accepted < count and time.monotonic() < deadline:
            time.sleep(0.02)
        return self.accepted

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        with self._lock:
            conns, self._open = self._open, []
        for conn in conns:
            try:
                conn.shutdown(socket.SHUT_RDWR)  # wakes the thread in recv()
            except OSError:
                pass
        self._thread.join(10)

    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self._lock:
                self.accepted += 1
                self._open.append(conn)
            threading.Thread(target=self._handle, args=(conn,), daemon=True).start()

    def _handle(self, conn):
        try:
            self._serve(conn)
        finally:
            with self._lock:
                if conn in self._open:
                    self._open.remove(conn)
            conn.close()

    @staticmethod
    def _request_head(conn):
        """A request's header block, read to its blank line (from a plain or
        a TLS socket); None when the client went before it ended."""
        request = b''
        while b'\r\n\r\n' not in request:
            piece = conn.recv(4096)
            if not piece:
                return None
            request += piece
        return request

    @staticmethod
    def _drain(conn):
        """Reads and drops whatever comes until the client has gone."""
        try:
            while conn.recv(65536):
                pass
        except OSError:
            pass

    def _serve(self, conn):
        raise NotImplementedError


class StalledPeer(_RawPeer):
    """Takes each connection and never sends a byte: a TLS handshake with
    it never ends.  It holds the connection until the client closes it."""

    def _serve(self, conn):
        self._drain(conn)


class ClosingPeer(_RawPeer):
    """Closes each connection at once: its side of it (a FIN) as soon as it
    has taken it, then it waits for the client to go.  Always a close, never
    a reset: it reads everything it is sent."""

    def _serve(self, conn):
        try:
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            return
        self._drain(conn)


class BytesPeer(_RawPeer):
    """A plain http server that speaks bytes, not text: /start-utf8 and
    /start-latin1 redirect (302) to a Location holding raw UTF-8 or Latin-1
    bytes; any other path is a file of 1025 bytes whose Content-Disposition
    names it in raw UTF-8 (NAME). `requests`: each request line as it came
    (bytes)."""

    NAME = 'отчёт.pdf'
    LOCATIONS = {b'/start-utf8': '/файл.bin'.encode('utf-8'),
                 b'/start-latin1': '/café.bin'.encode('latin-1')}

    def __init__(self):
        super().__init__()
        self.requests = []

    def _serve(self, conn):
        request = self._request_head(conn)
        if request is None:
            return
        line = request.split(b'\r\n', 1)[0]
        with self._lock:
            self.requests.append(line)
        parts = line.split(b' ')
        path = parts[1] if len(parts) > 1 else b''
        if path in self.LOCATIONS:
            answer = (b'HTTP/1.1 302 Found\r\nLocation: ' + self.LOCATIONS[path]
                      + b'\r\nContent-Length: 0\r\nConnection: close\r\n\r\n')
        else:
            answer = (b'HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n'
                      b'Content-Disposition: attachment; filename="'
                      + self.NAME.encode('utf-8') + b'"\r\nConnection: close\r\n\r\n')
        conn.sendall(answer)
        self._drain(conn)


class TlsAnswerPeer(_RawPeer):
    """An https server with a certificate of the test's choice
    (ServerCertificate): to any request it answers 200 with
    Content-Length: 1025 and closes the connection."""

    ANSWER = (b'HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n'
              b'Connection: close\r\n\r\n')

    def __init__(self, certificate):
        super().__init__()
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate.cert, certificate.key)

    def _serve(self, conn):
        try:
            with self.context.wrap_socket(conn, server_side=True) as tls:
                if self._request_head(tls) is not None:
                    tls.sendall(self.ANSWER)
        except (OSError, ssl.SSLError):
            pass  # a client that refused the certificate goes away


def _squid_entry(line):
    code, status, method, url, user = line.split()
    return {'code': code, 'status': status, 'method': method, 'url': url,
            'user': user}


class Squid(_Server):
    """A forward proxy that wants a Basic proxy login and caches nothing.

    `address` is its host:port.  For its logged-in user it forwards http
    requests (absolute form) and tunnels CONNECT to any port, the https
    ports of Nginx included.  `access_log` has, per request: code (squid's
    own: TCP_MISS, TCP_TUNNEL, TCP_DENIED...), status, method, url (host:port
    for CONNECT) and user ('-' when none).  A tunnel is logged only when it
    closes, a moment after its client has gone: wait_until_idle() first.
    """

    # TCP states (as /proc/net/tcp numbers them) of a connection that squid
    # has not closed yet: ESTABLISHED, CLOSE_WAIT.
    _OPEN_STATES = ('01', '08')

    name = 'squid'

    def __init__(self):
        super().__init__()
        self.port = free_port()
        self.address = f'127.0.0.1:{self.port}'
        self.access_log = LogTail(os.path.join(self.dir, 'access.log'),
                                  parse=_squid_entry)

    def wait_until_idle(self):
        """Returns once squid holds no client connection open (or after
        LogTail.WAIT_LIMIT seconds): every request of a client that has
        gone is in its log then, since squid logs a request before it
        closes its connection."""
        deadline = time.monotonic() + LogTail.WAIT_LIMIT
        while self._open_connections() and time.monotonic() < deadline:
            time.sleep(0.02)

    def _open_connections(self):
        count = 0
        for table in ('/proc/net/tcp', '/proc/net/tcp6'):
            try:
                with open(table) as f:
                    rows = f.read().splitlines()[1:]
            except OSError:
                continue
            for row in rows:
                fields = row.split()
                if (int(fields[1].rsplit(':', 1)[1], 16) == self.port
                        and fields[3] in self._OPEN_STATES):
                    count += 1
        return count

    def start(self):
        d = self.dir
        passwd = os.path.join(d, 'passwd')
        _htpasswd(passwd, PROXY_USER, PROXY_PASSWORD)
        conf = f"""
http_port 127.0.0.1:{self.port}
visible_hostname tolvanix-proxy
pid_filename {d}/squid.pid
cache_log {d}/cache.log
logformat seen %Ss %>Hs %rm %ru %un
access_log stdio:{d}/access.log logformat=seen
cache_store_log none
coredump_dir {d}
netdb_filename none
pinger_enable off
cache deny all
cache_mem 8 MB
shutdown_lifetime 0 seconds
# Only literal addresses are used; should anything need a lookup, keep it
# on this machine.
dns_nameservers 127.0.0.1

auth_param basic program {NCSA_AUTH} {passwd}
auth_param basic realm tolvanix-proxy
auth_param basic children 2
acl authed proxy_auth REQUIRED
http_access allow authed
http_access deny all
"""
        conf_path = os.path.join(d, 'squid.conf')
        with open(conf_path, 'w') as f:
            f.write(conf)
        # Started as root, squid drops to the `proxy` user: its files must
        # be that user's.
        if os.geteuid() == 0:
            os.chmod(d, 0o755)
            for root, dirs, files in os.walk(d):
                for name in dirs + files + ['.']:
                    shutil.chown(os.path.join(root, name), 'proxy', 'proxy')
        self._start([SQUID, '-N', '-f', conf_path], self.port)


class PrivateTrustStore:
    """Programs that trust what `bundle` holds as the system's roots, the
    machine untouched: a private mount namespace in which `bundle` is
    bind-mounted over SYSTEM_BUNDLE, held open by a process of its own, and
    entered for each command with nsenter.

    With `wine64` (its path), a fresh Wine prefix is made inside it, with
    its own wineserver: Wine takes its trusted roots from SYSTEM_BUNDLE when
    a prefix is made, and never again (adding a root to a prefix's stores
    does not make Wine trust it).  That costs some seconds, once.

    Needs root: see unavailable().  Use:
        store = PrivateTrustStore(bundle, wine64=...); store.start()
        subprocess.run(store.argv([...]), env=store.env(env))
        store.stop()
    `prefix` is the fresh prefix (None without wine64), `wineserver` the
    wineserver beside wine64; run both inside, through argv().  stop() ends
    that prefix's wineserver, the namespace and the folder of the prefix.
    """

    SYSTEM_BUNDLE = SYSTEM_BUNDLE

    def __init__(self, bundle, wine64=None):
        self.bundle = bundle
        self.wine64 = wine64
        self.wineserver = (os.path.join(os.path.dirname(wine64), 'wineserver')
                           if wine64 else None)
        self.holder = None
        self.dir = None
        self.prefix = None

    @staticmethod
    def unavailable():
        """Why no such namespace can be made here, or None when it can."""
        if os.geteuid() != 0:
            return 'a private mount namespace and a bind mount need root'
        probe = subprocess.run(['unshare', '-m', 'true'], stdin=subprocess.DEVNULL,
                               capture_output=True, text=True)
        if probe.returncode != 0:
            return 'unshare -m failed: ' + probe.stderr.strip()
        if not shutil.which('nsenter'):
            return 'nsenter is missing: install util-linux'
        return None

    def start(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise
        return self

    def _start(self):
        self.dir = tempfile.mkdtemp(prefix='tolvanix-trust-')
        # The holder stays until its standard input closes.  unshare makes
        # mounts private by default: nothing leaks to the machine.
        script = ('mount --bind "$1" "$2" && echo ready && exec cat >/dev/null')
        self.holder = subprocess.Popen(
            ['unshare', '-m', 'sh', '-c', script, 'sh', self.bundle, SYSTEM_BUNDLE],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True, cwd=self.dir)
        line = self.holder.stdout.readline()
        if line.strip() != b'ready':
            self.holder.stdin.close()
            error = self.holder.stderr.read().decode(errors='replace')
            self.holder.wait(10)
            raise RuntimeError(f'no private trust store: {error.strip()}')
        if self.wine64:
            self.prefix = os.path.join(self.dir, 'wineprefix')
            quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
            # As dev/wine-env.sh starts Wine: the server and the prefix's
            # services on DEVNULL, and a server that stays, so no program
            # run later hands its own pipes to them.
            for command in ([self.wine64, 'wineboot', '-i'],
                            [self.wineserver, '-k'], [self.wineserver, '-w'],
                            [self.wineserver, '-p'],
                            [self.wine64, 'cmd', '/c', 'exit']):
                subprocess.run(self.argv(command), env=self.env(), timeout=120,
                               **quiet)
            if not os.path.isfile(os.path.join(self.prefix, 'system.reg')):
                raise RuntimeError(f'wineboot made no prefix in {self.prefix}')

    def argv(self, command):
        """command, run inside the namespace, in the holder's root and
        folder: entering a mount namespace alone would leave a chroot (a
        build root, say) for the namespace's own root."""
        return ['nsenter', '-t', str(self.holder.pid), '-m', '-r', '-w', '--', *command]

    def env(self, env=None):
        """env (os.environ unless given) with the fresh Wine prefix, if any."""
        env = dict(os.environ if env is None else env)
        if self.prefix:
            env.update(WINEPREFIX=self.prefix, WINEDEBUG='-all',
                       WINEDLLOVERRIDES='mscoree,mshtml=')
        return env

    def _inside(self):
        """Process ids of everything in the namespace but its holder."""
        try:
            ours = os.readlink(f'/proc/{self.holder.pid}/ns/mnt')
            if ours == os.readlink('/proc/self/ns/mnt'):
                return []  # not a namespace of its own: nothing is ours
        except OSError:
            return []
        found = []
        for name in os.listdir('/proc'):
            if not name.isdigit() or int(name) == self.holder.pid:
                continue
            try:
                if os.readlink(f'/proc/{name}/ns/mnt') == ours:
                    found.append(int(name))
            except OSError:
                pass
        return found

    def stop(self):
        if self.prefix and self.holder and self.holder.poll() is None:
            for command in ([self.wineserver, '-k'], [self.wineserver, '-w']):
                subprocess.run(self.argv(command), env=self.env(), timeout=60,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, check=False)
        if self.holder is not None and self.holder.poll() is None:
            # Whatever else was started in it (another prefix's wineserver,
            # a program left running) would keep the namespace alive.
            for pid in self._inside():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        if self.holder is not None:
            try:
                self.holder.stdin.close()
                self.holder.wait(10)
            except (OSError, subprocess.TimeoutExpired):
                self.holder.kill()
                self.holder.wait()
            for stream in (self.holder.stdout, self.holder.stderr):
                stream.close()
            self.holder = None
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = self.prefix = None


def start_for_size_command(program):
    """For a module of size-command tests: checks the program and the
    servers' tools, then starts nginx and squid, each stopped at the
    module's end (even when a start fails half way). Returns both."""
    if not program:
        raise RuntimeError('TOLVANIX_SIZE is not set: give the path of the '
                           'built tolvanix-size')
    if not (os.path.isfile(program) and os.access(program, os.X_OK)):
        raise RuntimeError(f'TOLVANIX_SIZE={program}: no such program')
    for tool in (NGINX, SQUID, NCSA_AUTH, shutil.which('htpasswd')):
        if not tool or not os.access(tool, os.X_OK):
            raise RuntimeError(f'missing {tool or "htpasswd"}: install '
                               'nginx-light, squid and apache2-utils')
    nginx = Nginx()
    unittest.addModuleCleanup(nginx.stop)
    nginx.start()
    squid = Squid()
    unittest.addModuleCleanup(squid.stop)
    squid.start()
    return nginx, squid
