"""Start-up, memory, idle cost and close of a desktop program on a private Xvfb."""
import glob
import os
import select
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

from Xlib import X, display as xdisplay, protocol


class PrivateDisplay:
    """Xvfb on a free display number, and a session bus of its own."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.name = ':' + f.readline().strip()
        bus = subprocess.run(['dbus-daemon', '--session', '--fork', '--print-address=1', '--print-pid=1'],
                             capture_output=True, text=True, check=True).stdout.split()
        self.bus_address, self.bus_pid = bus[0], int(bus[1])
        self.runtime = tempfile.mkdtemp(prefix='tolvanix-bench-run-')
        os.chmod(self.runtime, 0o700)
        # One watcher for every start: it sees each window being mapped.
        self.watcher = xdisplay.Display(self.name)
        self.watcher.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.watcher.sync()
        return self

    def __exit__(self, *exc):
        self.watcher.close()
        os.kill(self.bus_pid, signal.SIGTERM)
        self.xvfb.terminate()
        self.xvfb.wait(10)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def environment(self, extra=None):
        env = dict(os.environ, DISPLAY=self.name, DBUS_SESSION_BUS_ADDRESS=self.bus_address,
                   XDG_RUNTIME_DIR=self.runtime, LANG='C', LC_ALL='C')
        env.pop('WAYLAND_DISPLAY', None)
        env.update(extra or {})
        return env


def _window_name(window):
    try:
        name = window.get_wm_name()
        if name is None:
            return None
        return name.decode('utf-8', 'replace') if isinstance(name, bytes) else name
    except Exception:
        return None


def launch_until_shown(screen, argv, env, title, cwd, limit=60):
    """Runs argv; returns (seconds until a window named `title` is mapped,
    process, that window)."""
    connection = screen.watcher
    while connection.pending_events():  # what earlier starts left
        connection.next_event()
    start = time.perf_counter()
    process = subprocess.Popen(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        while time.perf_counter() - start < limit:
            while connection.pending_events():
                event = connection.next_event()
                if event.type == X.MapNotify and _window_name(event.window) == title:
                    return time.perf_counter() - start, process, event.window
            select.select([connection.fileno()], [], [], 0.05)
        raise RuntimeError(f'{argv[0]}: no window "{title}" within {limit} s')
    except BaseException:
        stop(process)
        raise


def close_until_ended(screen, process, window, limit=60):
    """Asks the window to close as its title bar's close button does
    (WM_DELETE_WINDOW); returns the seconds until its process has ended, or
    None when it outlives `limit`. The process must be this script's own
    child: one whose parent is gone is reaped late, which would hide the
    figure."""
    connection = screen.watcher
    protocols = connection.intern_atom('WM_PROTOCOLS')
    delete = connection.intern_atom('WM_DELETE_WINDOW')
    request = protocol.event.ClientMessage(window=window, client_type=protocols,
                                           data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    start = time.perf_counter()
    window.send_event(request, event_mask=X.NoEventMask)
    connection.flush()
    try:
        process.wait(limit)
    except subprocess.TimeoutExpired:
        return None
    return time.perf_counter() - start


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


def peak_memory_kb(pid):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    return 0


def cpu_and_switches(pids):
    """CPU seconds of these processes, and each of their threads' context
    switches by thread id."""
    ticks, switches = 0, {}
    for pid in pids:
        try:
            with open(f'/proc/{pid}/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
            for status in glob.glob(f'/proc/{pid}/task/*/status'):
                tid = status.split('/')[4]
                with open(status) as f:
                    switches[tid] = sum(int(line.split()[1]) for line in f if 'ctxt_switches' in line)
        except FileNotFoundError:
            pass
    return ticks / os.sysconf('SC_CLK_TCK'), switches


def switches_between(before, after):
    """Switches made in between: a thread that ended is not counted, one that
    began counts whole."""
    return sum(count - before.get(tid, 0) for tid, count in after.items())


class _FreshCopy:
    """The program copied into a folder of its own (so each start is a first
    one), started until its window is shown; the folder goes afterwards."""

    def __init__(self, screen, argv, title, env_extra):
        self.screen, self.argv, self.title, self.env_extra = screen, argv, title, env_extra

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix='tolvanix-bench-')
        program = os.path.join(self.folder, os.path.basename(self.argv[-1]))
        shutil.copy(self.argv[-1], program)
        try:
            return launch_until_shown(self.screen, self.argv[:-1] + [program],
                                      self.screen.environment(self.env_extra), self.title,
                                      self.folder)
        except BaseException:
            shutil.rmtree(self.folder, ignore_errors=True)
            raise

    def __exit__(self, *exc):
        shutil.rmtree(self.folder, ignore_errors=True)


def measure(screen, argv, title, runs, env_extra=None, idle_seconds=0, extra_pids=lambda: []):
    """Median start-up and peak memory over `runs`; idle cost after the last start."""
    times, memories, idle = [], [], None
    for i in range(runs):
        with _FreshCopy(screen, argv, title, env_extra) as (elapsed, process, window):
            # Start-up goes on for a moment after the window shows (the
            # keyring is read then, and its library's worker thread lingers
            # half a second): the peak and the idle count start after it.
            time.sleep(1.0)
            times.append(elapsed)
            memories.append(peak_memory_kb(process.pid))
            if idle_seconds and i == runs - 1:
                pids = [process.pid] + extra_pids()
                cpu0, sw0 = cpu_and_switches(pids)
                time.sleep(idle_seconds)
                cpu1, sw1 = cpu_and_switches(pids)
                idle = (cpu1 - cpu0, switches_between(sw0, sw1))
            # Closed as a user closes it, so that it takes its tray icon
            # away: Wine's shell, left with the icon of a killed program,
            # keeps the next start waiting 2 s while it hides its tray.
            close_until_ended(screen, process, window, limit=30)
            stop(process)
    return statistics.median(times), statistics.median(memories), idle


def measure_close(screen, argv, title, runs, env_extra=None):
    """Median seconds from the close request to the end of the process over
    `runs` starts of their own (the start-up figures keep their pace); None
    when any run outlived its limit."""
    closes = []
    for _ in range(runs):
        with _FreshCopy(screen, argv, title, env_extra) as (_, process, window):
            time.sleep(0.5)  # started up whole, as a user would close it
            closes.append(close_until_ended(screen, process, window))
            stop(process)
    return None if None in closes else statistics.median(closes)
