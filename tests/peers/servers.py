"""Real nginx and squid on loopback for the size command's end-to-end tests.

Every server gets a private config and a private temp folder, listens on
ports the kernel picked a moment earlier, and is stopped by its own process
group id.  Nothing here resolves a host name: all addresses are literals.
"""

import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

NGINX = '/usr/sbin/nginx'
SQUID = '/usr/sbin/squid'
NCSA_AUTH = '/usr/lib/squid/basic_ncsa_auth'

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
    follows them, and a test talks to its own servers only)."""
    proxy_variables = ('http_proxy', 'https_proxy', 'all_proxy', 'no_proxy')
    env = {k: v for k, v in os.environ.items()
           if k not in ('TOLVANIX_PASSWORD', 'TOLVANIX_PROXY_PASSWORD')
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
    """Entries a server's access log gained since the last call."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def new_entries(self):
        try:
            with open(self.path, 'rb') as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return []
        self.offset += len(data)
        return [json.loads(line) for line in data.decode().splitlines()
                if line.strip()]


class Nginx(_Server):
    """The file site plus a second origin that records what it was sent.

    `port` serves 127.0.0.1 (and ::1 on the same port when available);
    `other_port` is another origin for cross-origin redirects.  Both log,
    per request, the Authorization / Proxy-Authorization / Via they saw.
    """

    name = 'nginx'

    def __init__(self):
        super().__init__()
        self.ipv6 = ipv6_loopback_available()
        self.port = free_port(also_ipv6=self.ipv6)
        self.other_port = free_port()
        self.site_log = LogTail(os.path.join(self.dir, 'site.log'))
        self.other_log = LogTail(os.path.join(self.dir, 'other.log'))

    def url(self, path, host='127.0.0.1'):
        return f'http://{host}:{self.port}{path}'

    def other_url(self, path):
        return f'http://127.0.0.1:{self.other_port}{path}'

    def start(self):
        d = self.dir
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

        origin = f'http://127.0.0.1:{self.port}'
        listen = f'listen 127.0.0.1:{self.port};'
        if self.ipv6:
            listen += f' listen [::1]:{self.port};'
        hops = '\n'.join(
            f'        location = /hop/{n} {{ return 302 '
            f'{"/files/1025.bin" if n == 1 else f"/hop/{n - 1}"}; }}'
            for n in range(1, LONGEST_CHAIN + 1))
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
    log_format seen escape=json '{{"method":"$request_method","uri":"$request_uri",'
        '"auth":"$http_authorization","proxy_auth":"$http_proxy_authorization",'
        '"via":"$http_via","range":"$http_range",'
        '"accept_encoding":"$http_accept_encoding","status":"$status"}}';

    server {{
        {listen}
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
        location = /r/other-origin {{ return 302 {self.other_url('/seen/1025.bin')}; }}
        location = /r/private {{ return 302 /private/{PRIVATE_FILE}; }}
        location = /status/304 {{ return 304; }}
        location = /status/201 {{ return 201; }}
{hops}
    }}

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
        self._wait_until_it_accepts(self.other_port)
        if self.ipv6:
            self._wait_until_it_accepts(self.port, '::1')


class Squid(_Server):
    """A forward proxy that wants a Basic proxy login and caches nothing."""

    name = 'squid'

    def __init__(self):
        super().__init__()
        self.port = free_port()
        self.address = f'127.0.0.1:{self.port}'

    def start(self):
        d = self.dir
        passwd = os.path.join(d, 'passwd')
        _htpasswd(passwd, PROXY_USER, PROXY_PASSWORD)
        conf = f"""
http_port 127.0.0.1:{self.port}
visible_hostname tolvanix-proxy
pid_filename {d}/squid.pid
cache_log {d}/cache.log
access_log stdio:{d}/access.log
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
