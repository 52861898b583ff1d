"""Talks to driver.exe, which drives tolvanix.exe through Win32 messages."""

import subprocess


class DriverError(AssertionError):
    pass


def _unescape(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == '\\' and i + 1 < len(text):
            out.append({'n': '\n', 'r': '\r', 't': '\t', '\\': '\\'}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


class Driver:
    def __init__(self, desktop, exe):
        self.desktop = desktop
        self.exe = exe
        self.process = None

    def __enter__(self):
        self.process = self.desktop.popen(self.exe, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.process is None:
            return
        try:
            self.process.stdin.write(b'quit\n')
            self.process.stdin.close()
            self.process.wait(30)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process = None

    def call(self, *args):
        """The command's value; DriverError when it failed."""
        line = '\t'.join(str(a) for a in args) + '\n'
        self.process.stdin.write(line.encode('utf-8'))
        self.process.stdin.flush()
        answer = self.process.stdout.readline().decode('utf-8')
        if not answer:
            raise DriverError(f'driver ended during {args!r}')
        status, _, value = answer.rstrip('\r\n').partition('\t')
        value = _unescape(value)
        if status != 'ok':
            raise DriverError(f'{args!r}: {value}')
        return value
