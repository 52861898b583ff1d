"""A scriptable hostile HTTP server on loopback, for the size command.

It answers by the request path: each built-in behaviour below (silence,
dripping, resets, endless headers, redirect loops...) has its own path, and
a test may add its own answers with script(), for any method or for one.
Every request it gets is recorded, so a test can see what the program
sent.  The path is taken from absolute-form request lines too
(`HEAD http://host:port/path HTTP/1.1`): the same server then plays the
proxy.

It runs its asyncio loop in a thread of the test process and listens on two
loopback ports the kernel picks (two origins for cross-origin redirects).
Run alone, it prints its ports and serves until interrupted.
"""

import asyncio
import os
import socket
import struct
import threading
import urllib.parse
from dataclasses import dataclass, field

HOST = '127.0.0.1'
CHAIN_LIMIT = 100          # /chain/N answers N redirects in a row, N up to this
HUGE_HEADER_BYTES = 8 * 1024 * 1024
HOLD_LIMIT = 120           # seconds a connection is held open at most


# The steps of an answer.

@dataclass
class Send:
    """Bytes in pieces of `sizes` (cycled; empty: all at once), `pause`
    seconds apart."""
    data: bytes
    sizes: tuple = ()
    pause: float = 0.0


@dataclass
class Pause:
    seconds: float


@dataclass
class Forever:
    """Keeps sending `chunk`, `pause` seconds apart, until the peer leaves."""
    chunk: bytes
    pause: float = 0.0


class Close:
    """A normal close (FIN)."""


class Reset:
    """An abortive close: SO_LINGER 0, so the peer gets an RST."""


class Hold:
    """Keeps the connection open until the peer closes it (the default
    ending of every answer)."""


@dataclass
class Request:
    port: int                   # the local port it came in on
    line: str
    target: str
    path: str                   # of the target, absolute form or not
    headers: list = field(default_factory=list)   # (name, value)

    @property
    def method(self):
        return self.line.split(' ', 1)[0]

    def header(self, name):
        """Values of the named field, in order."""
        return [v for n, v in self.headers if n.lower() == name.lower()]


def answer(status='200 OK', *fields, body=b''):
    """A plain answer: status line, fields, empty line, body."""
    head = f'HTTP/1.1 {status}\r\n' + ''.join(f'{f}\r\n' for f in fields)
    return (head + '\r\n').encode() + body


def redirect(location, status='302 Found'):
    return [Send(answer(status, f'Location: {location}'))]


class HostileServer:

    def __init__(self):
        self.ports = ()
        self._scripts = {}
        self._requests = []
        self._lock = threading.Lock()
        self._loop = None
        self._thread = None
        self._servers = []
        self._tasks = set()

    # --- life cycle ---------------------------------------------------------

    def start(self, listeners=2):
        ready = threading.Event()
        failure = []

        def run():
            loop = asyncio.new_event_loop()
            self._loop = loop
            try:
                for _ in range(listeners):
                    server = loop.run_until_complete(asyncio.start_server(
                        self._serve, HOST, 0, limit=64 * 1024))
                    self._servers.append(server)
                self.ports = tuple(s.sockets[0].getsockname()[1]
                                   for s in self._servers)
            except Exception as e:  # reported to start()'s caller
                failure.append(e)
                ready.set()
                loop.close()
                return
            ready.set()
            loop.run_forever()
            loop.close()

        self._thread = threading.Thread(target=run, name='hostile-server',
                                        daemon=True)
        self._thread.start()
        ready.wait()
        if failure:
            raise failure[0]
        return self

    def stop(self):
        if not self._thread:
            return
        if self._loop.is_running():
            asyncio.run_coroutine_threadsafe(self._shutdown(),
                                             self._loop).result(30)
            self._loop.call_soon_threadsafe(self._loop.stop)
        self._thread.join(30)
        self._thread = None

    async def _shutdown(self):
        for server in self._servers:
            server.close()
        for task in list(self._tasks):
            task.cancel()
        await asyncio.gather(*self._tasks, return_exceptions=True)
        for server in self._servers:
            await server.wait_closed()

    # --- what tests use -----------------------------------------------------

    def url(self, path, listener=0):
        return f'http://{HOST}:{self.ports[listener]}{path}'

    def script(self, path, steps, method=None):
        """Answers `path` with the given steps from now on.  With `method`
        (`HEAD`, `GET`) only requests of that method, so HEAD and GET may
        get different answers; without, every method, in place of any
        answer scripted for `path` before."""
        with self._lock:
            if method is None:
                for key in [k for k in self._scripts if k[1] == path]:
                    del self._scripts[key]
            self._scripts[(method, path)] = list(steps)

    def take_requests(self):
        """The requests received since the last call."""
        with self._lock:
            taken, self._requests = self._requests, []
        return taken

    # --- serving ------------------------------------------------------------

    def _route(self, method, path):
        with self._lock:
            for key in ((method, path), (None, path)):
                if key in self._scripts:
                    return self._scripts[key]
        parts = path.strip('/').split('/')
        name, args = parts[0], parts[1:]
        if name == 'silent':                # accepts, reads, says nothing
            return [Hold()]
        if name == 'stall':                 # half a header, then nothing
            return [Send(b'HTTP/1.1 200 OK\r\nContent-Le'), Hold()]
        if name == 'trickle':               # a byte a second, never ending
            return [Send(b'HTTP/1.1 200 OK\r\n'),
                    Forever(b'X', pause=1.0)]
        if name == 'drip':                  # the whole header, byte by byte
            return [Send(answer('200 OK', 'Server: drip',
                                'Content-Length: 3072'),
                         sizes=(1,), pause=0.005)]
        if name == 'pieces':                # uneven pieces
            return [Send(answer('100 Continue')
                         + answer('200 OK', 'Content-Type: x/y',
                                  'Content-Length: 1310720'),
                         sizes=(3, 1, 7, 2, 11, 5), pause=0.003)]
        if name == 'huge':                  # a header that never ends
            line = b'X-Filler: ' + b'a' * 1014 + b'\r\n'
            return [Send(b'HTTP/1.1 200 OK\r\n'),
                    Send(line * (HUGE_HEADER_BYTES // len(line)))]
        if name == 'reset':                 # RST in the middle of the header
            return [Send(b'HTTP/1.1 200 OK\r\nContent-Length: 40'),
                    Pause(0.5), Reset()]
        if name == 'close':                 # FIN before any byte
            return [Close()]
        if name == 'loop':
            return redirect(path)
        if name == 'chain' and args and args[0].isdigit():  # N redirects
            left = min(int(args[0]), CHAIN_LIMIT)
            return redirect(f'/chain/{left - 1}' if left > 1 else '/file/1025/end.bin')
        if name == 'file' and len(args) == 2 and args[0].isdigit():
            return [Send(answer('200 OK', f'Content-Length: {args[0]}'))]
        return [Send(answer('404 Not Found', 'Content-Length: 0'))]

    async def _serve(self, reader, writer):
        task = asyncio.current_task()
        self._tasks.add(task)
        sock = writer.get_extra_info('socket')
        try:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            head = await reader.readuntil(b'\r\n\r\n')
            request = self._read_request(sock.getsockname()[1], head)
            with self._lock:
                self._requests.append(request)
            await self._perform(self._route(request.method, request.path), reader, writer, sock)
        except (asyncio.IncompleteReadError, asyncio.LimitOverrunError,
                ConnectionError, OSError):
            pass  # the program went away: that is its right
        except asyncio.CancelledError:
            pass
        finally:
            writer.transport.abort()
            self._tasks.discard(task)

    @staticmethod
    def _read_request(port, head):
        lines = head.decode('latin-1').split('\r\n')
        words = lines[0].split(' ')
        target = words[1] if len(words) > 1 else ''
        path = urllib.parse.urlsplit(target).path if '://' in target else target
        path = path.split('?', 1)[0]
        headers = []
        for line in lines[1:]:
            if ':' in line:
                name, value = line.split(':', 1)
                headers.append((name.strip(), value.strip()))
        return Request(port, lines[0], target, path, headers)

    @staticmethod
    async def _perform(steps, reader, writer, sock):
        for step in steps:
            if isinstance(step, Send):
                data, sizes, i = step.data, step.sizes or (len(step.data) or 1,), 0
                pos = 0
                while pos < len(data):
                    size = sizes[i % len(sizes)]
                    writer.write(data[pos:pos + size])
                    await writer.drain()
                    pos, i = pos + size, i + 1
                    if step.pause and pos < len(data):
                        await asyncio.sleep(step.pause)
            elif isinstance(step, Pause):
                await asyncio.sleep(step.seconds)
            elif isinstance(step, Forever):
                while True:
                    writer.write(step.chunk)
                    await writer.drain()
                    await asyncio.sleep(step.pause)
            elif isinstance(step, Close):
                writer.close()
                return
            elif isinstance(step, Reset):
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                struct.pack('ii', 1, 0))
                writer.transport.abort()
                return
            elif isinstance(step, Hold):
                break
        # Until the program closes: the answer must be judged without
        # waiting for the server's close.
        try:
            await asyncio.wait_for(reader.read(), HOLD_LIMIT)
        except asyncio.TimeoutError:
            pass


if __name__ == '__main__':
    server = HostileServer().start()
    print('listening on', ', '.join(f'{HOST}:{p}' for p in server.ports),
          flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()
        os._exit(0)
