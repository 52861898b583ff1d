"""What the size command's one-address test modules share: running
tolvanix-size and reading what it said.

The program is the one named by TOLVANIX_SIZE (under Wine, a script that
runs the .exe, with TOLVANIX_WINE naming wine64).
"""

import os
import re
import subprocess
import unittest
import urllib.parse

import servers
from servers import PROXY_PASSWORD, PROXY_USER

PROGRAM = os.environ.get('TOLVANIX_SIZE', '')
# Only a guard against a hung run; nothing here is expected to take long.
RUN_LIMIT = 25
UNDER_WINE = bool(os.environ.get('TOLVANIX_WINE'))


def program_path(path):
    """A file's path as the program's users write it: under Wine, on the
    drive that is the Unix root (Z:)."""
    if UNDER_WINE:
        return 'Z:' + os.path.abspath(path).replace('/', '\\')
    return path


class Outcome:
    def __init__(self, argv, completed):
        self.argv = argv
        self.status = completed.returncode
        self.stdout = completed.stdout.decode('utf-8', 'replace')
        self.stderr = completed.stderr.decode('utf-8', 'replace')

    @property
    def out_lines(self):
        return self.stdout.splitlines()

    @property
    def err_lines(self):
        return [line for line in self.stderr.splitlines() if line.strip()]

    def log_lines(self, pattern):
        """Texts of numbered log lines matching pattern (number stripped)."""
        found = []
        for line in self.err_lines:
            m = re.match(r'^\d+ - (.*)$', line)
            if m and re.fullmatch(pattern, m.group(1)):
                found.append(m.group(1))
        return found

    def requests_sent(self):
        """What each `Посылаю запрос....` log line says was asked for."""
        return [text[len('Посылаю запрос.... '):]
                for text in self.log_lines(r'Посылаю запрос\.\.\.\. .*')]

    def __str__(self):
        return (f'\n$ {" ".join(map(os.fsdecode, self.argv))}\nexit status: {self.status}\n'
                f'--- stdout\n{self.stdout}--- stderr\n{self.stderr}---')


def run(*args, password=None, proxy_password=None, no_network=False,
        variables=None, trust_store=None, limit=RUN_LIMIT):
    """Runs the program with args to its end.  `variables`: more of its
    environment; `trust_store`: a started servers.PrivateTrustStore to run
    it in."""
    env = servers.program_environment(password, proxy_password)
    # The program honours the proxy variables: none of the caller's may
    # change the road these cases take.
    for name in ('http_proxy', 'HTTP_PROXY', 'https_proxy', 'HTTPS_PROXY',
                 'all_proxy', 'ALL_PROXY', 'no_proxy', 'NO_PROXY'):
        env.pop(name, None)
    env.update(variables or {})
    argv = [PROGRAM, *args]
    if no_network:
        argv = ['unshare', '-n', *argv]
    if trust_store:
        argv, env = trust_store.argv(argv), trust_store.env(env)
    for attempt in range(2):
        try:
            completed = subprocess.run(argv, env=env,
                                       stdin=subprocess.DEVNULL,
                                       capture_output=True, timeout=limit)
        except subprocess.TimeoutExpired:
            raise AssertionError(f'$ {" ".join(argv)}\n'
                                 f'still running after {limit} s') from None
        if attempt or not servers.wine_failed_before_the_program(
                completed.returncode, completed.stdout, completed.stderr):
            break
    return Outcome(argv, completed)


def through_proxy(squid, *args, login=True, proxy_password=PROXY_PASSWORD, **kw):
    """run() with --proxy squid, and its login unless told otherwise."""
    login_args = ('--proxy-user', PROXY_USER) if login else ()
    return run('--proxy', squid.address, *login_args, *args,
               proxy_password=proxy_password, **kw)


def proxy_url_with_login(squid, user=PROXY_USER, password=PROXY_PASSWORD,
                         host=None):
    """squid as a proxy variable gives it, login included, every character
    of the password percent-encoded (the program must decode it); by
    `host`, a name for it, unless its own address."""
    encoded = ''.join(f'%{b:02X}' for b in password.encode())
    address = f'{host}:{squid.port}' if host else squid.address
    return f'http://{urllib.parse.quote(user)}:{encoded}@{address}'


class SizeCommandTest(unittest.TestCase):
    maxDiff = None

    def assertSize(self, out, result_line):
        self.assertEqual(out.status, 0, out)
        lines = out.out_lines
        self.assertGreaterEqual(len(lines), 2, out)
        self.assertEqual(lines[0], result_line, out)
        self.assertRegex(lines[1], r'^Response time: \d+ms$', out)

    def assertFails(self, out, last_stderr_line):
        self.assertEqual(out.status, 1, out)
        self.assertTrue(out.err_lines, out)
        self.assertEqual(out.err_lines[-1], last_stderr_line, out)
