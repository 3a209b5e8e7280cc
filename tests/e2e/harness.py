"""End-to-end harness: runs the real program under a virtual X display with a window manager, a
private D-Bus session with a notification daemon, and a temporary data folder, and lets a test read its
standard output and look at its windows as a user would.

Importing it moves the test into a network namespace of its own (own_network.py): the stand-in it
starts on the build's web-service port, and everything on its desktop, meet nothing else on the machine.

Whatever a test started on its desktop ends with the test, also when it fails in setUp: the desktop is
closed by a cleanup, and closing it ends every process still running with the desktop's home folder
(the program's web processes, and what the session bus started for it, among them)."""

import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

import own_network
from xgrab import composited

own_network.enter()

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAM = os.environ.get("TOVU_PROGRAM", os.path.join(ROOT, "build", "tovu"))
DATA_FOLDER_NAME = "com.brackwin.tovu"


def processes():
    """Every process /proc lists, as dicts of pid, name (at most 15 characters), state, parent and group;
    one that ended while it was read is left out."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat_line = f.read()
        except OSError:
            continue
        fields = stat_line[stat_line.rindex(")") + 2:].split()
        found.append({"pid": int(entry), "name": stat_line[stat_line.index("(") + 1:stat_line.rindex(")")],
                      "state": fields[0], "parent": int(fields[1]), "group": int(fields[2])})
    return found


def _start_display(env, log_path):
    """Xvfb on the first free display number, which it prints. Servers started at the same moment (other
    test runs) can pick the same number, and all but one then end; such a start is tried again (three
    starts in all), and the error says what Xvfb printed."""
    for attempt in range(1, 4):
        read_fd, write_fd = os.pipe()
        with open(log_path, "ab") as log:
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 "+extension", "SHAPE"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=log, env=env)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if number.endswith(b"\n"):
            return xvfb, ":" + number.decode().strip()
        xvfb.kill()
        xvfb.wait()
    with open(log_path, "rb") as log:
        said = log.read().decode(errors="replace").strip()[-2000:]
    raise RuntimeError("Xvfb did not start (%d starts): %s" % (attempt, said or "it printed nothing"))


class Desktop:
    """A virtual desktop: Xvfb, openbox, a private session bus and dunst; without a compositor unless a
    test starts one (`start_compositor`)."""

    def __init__(self, with_window_manager=True, with_notifications=True):
        self.home = tempfile.mkdtemp(prefix="tovu-e2e-")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.home, "runtime"),
            "LANG": "C.UTF-8",
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
        }
        for key in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(self.env[key], mode=0o700, exist_ok=True)
        self.processes = []
        try:
            self._start(with_window_manager, with_notifications)
        except BaseException:
            # A desktop that did not come up leaves nothing running (setUp failed, so no tearDown).
            self.close()
            raise

    def _start(self, with_window_manager, with_notifications):
        xvfb, display = _start_display(self.env, os.path.join(self.home, "xvfb.log"))
        self.processes.append(xvfb)
        self.env["DISPLAY"] = display
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env, text=True)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        bus.stdout.close()
        if with_window_manager:
            self._start_window_manager()
        if with_notifications:
            config = os.path.join(self.home, "dunstrc")
            with open(config, "w") as f:
                # Shown notifications go to the history (which dunstctl lists) after a second.
                f.write("[global]\n    history_length = 50\n    idle_threshold = 0\n"
                        "[urgency_low]\n    timeout = 1\n[urgency_normal]\n    timeout = 1\n"
                        "[urgency_critical]\n    timeout = 1\n")
            self.processes.append(subprocess.Popen(["dunst", "-config", config], stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL, env=self.env))

    def _start_window_manager(self):
        """openbox, waited for until it answers as the window manager. On a busy machine it can take
        long to come up; one that quit, or did not answer within 30 s, is started again (three starts
        in all), and the error says what it printed."""
        log_path = os.path.join(self.home, "openbox.log")
        for attempt in range(1, 4):
            with open(log_path, "ab") as log:
                openbox = subprocess.Popen(["openbox", "--sm-disable"], stdout=log, stderr=log, env=self.env)
            self.processes.append(openbox)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and openbox.poll() is None:
                if self.run(["wmctrl", "-m"]).returncode == 0:
                    return
                time.sleep(0.1)
            if openbox.poll() is None:
                state = "did not answer"
                openbox.kill()
                openbox.wait()
            else:
                state = "ended with %s" % openbox.returncode
        with open(log_path, "rb") as log:
            said = log.read().decode(errors="replace").strip()[-2000:]
        raise AssertionError("timed out waiting for the window manager (openbox %s, %d starts): %s"
                             % (state, attempt, said or "it printed nothing"))

    def start_compositor(self):
        """xcompmgr beside the window manager, as a desktop that shows transparency has one; returns once
        the screen reads as composited."""
        self.compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           env=self.env)
        self.processes.append(self.compositor)
        self.wait_until(lambda: composited(self.env["DISPLAY"]), 10, "the compositor")

    def stop_compositor(self):
        self.compositor.terminate()
        self.compositor.wait(timeout=5)
        self.wait_until(lambda: not composited(self.env["DISPLAY"]), 10, "the compositor to stop")

    @property
    def data_folder(self):
        return os.path.join(self.env["XDG_DATA_HOME"], DATA_FOLDER_NAME)

    def run(self, argv, **kwargs):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30, **kwargs)

    def output(self, argv):
        return self.run(argv).stdout

    def wait_until(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError("timed out waiting for " + what)

    def notifications(self):
        """What the notification daemon has shown: a list of (summary, body)."""
        out = self.run(["dunstctl", "history"]).stdout
        try:
            data = json.loads(out)
        except ValueError:
            return []
        shown = []
        for group in data.get("data", []):
            for item in group:
                shown.append((item["summary"]["data"], item["body"]["data"]))
        return shown

    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
        for p in reversed(self.processes):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        end_processes_of(self.home)
        shutil.rmtree(self.home, ignore_errors=True)


def processes_of(home):
    """The ids of the running processes whose environment has HOME=home: every process started on a
    desktop, and every one they started, carries its home folder."""
    wanted = b"HOME=" + home.encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                environment = f.read().split(b"\0")
            with open("/proc/%s/stat" % entry, "rb") as f:
                state = f.read().rsplit(b")", 1)[1].split()[0]
        except OSError:
            continue  # gone, or another user's
        if wanted in environment and state != b"Z":
            found.append(int(entry))
    return found


def end_processes_of(home):
    """Ends what still runs with that home folder: SIGTERM, and SIGKILL for what is left after 2 s."""
    for ending, wait in ((signal.SIGTERM, 2), (signal.SIGKILL, 5)):
        left = processes_of(home)
        for pid in left:
            try:
                os.kill(pid, ending)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + wait
        while left and time.monotonic() < deadline:
            time.sleep(0.05)
            for pid in left:
                try:
                    os.waitpid(pid, os.WNOHANG)  # a child of this process is reaped here
                except ChildProcessError:
                    pass  # another's child: its parent reaps it
            left = processes_of(home)
        if not left:
            return
    raise AssertionError("processes of the desktop in %s did not end: %r" % (home, left))


class Tovu:
    """The program under test, with its standard output read line by line."""

    def __init__(self, desktop, extra_env=None, command=None):
        self.desktop = desktop
        env = dict(desktop.env)
        if extra_env:
            env.update(extra_env)
        self.stderr_path = os.path.join(desktop.home, "stderr-%d.txt" % time.monotonic_ns())
        self._stderr = open(self.stderr_path, "wb")
        # `command` starts the program some other way (through a shell that closes a stream, say); it
        # must exec the program, so that the process is the program's.
        self.process = subprocess.Popen(command or [PROGRAM], stdout=subprocess.PIPE, stderr=self._stderr, env=env,
                                        start_new_session=True)
        self.lines = []
        self._queue = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self._queue.put(line)
        self._queue.put(None)

    def wait_for_line(self, wanted, timeout=30):
        """Waits for a line equal to `wanted` and returns every line read so far."""
        deadline = time.monotonic() + timeout
        while True:
            if wanted in self.lines:
                return self.lines
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("no line %r within %ss; got %r; stderr: %s" % (wanted, timeout, self.lines, self.stderr()))
            try:
                line = self._queue.get(timeout=remaining)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError("the program ended (code %s) before %r; got %r; stderr: %s"
                                     % (self.process.wait(), wanted, self.lines, self.stderr()))
            self.lines.append(line)

    def drain(self, seconds=0.0):
        """Reads what arrives within `seconds` and returns all lines so far."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                line = self._queue.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                return self.lines
            if line is None:
                return self.lines
            self.lines.append(line)

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_exit(self, timeout=15):
        return self.process.wait(timeout=timeout)

    def window_ids(self, title):
        """The mapped top-level windows whose title is exactly `title` (wmctrl lists mapped clients)."""
        out = self.desktop.output(["wmctrl", "-lpG"])
        ids = []
        for line in out.splitlines():
            parts = line.split(None, 8)
            if len(parts) >= 9 and parts[8] == title and int(parts[2]) == self.process.pid:
                ids.append(parts[0])
        return ids

    def all_window_ids(self, title):
        """Every X window of the program with that exact title, mapped or not."""
        out = self.desktop.output(["xdotool", "search", "--all", "--pid", str(self.process.pid), "--name", "^%s$" % title])
        return [hex(int(x)) for x in out.split()]

    def window_state(self, window_id):
        return self.desktop.output(["xprop", "-id", window_id, "_NET_WM_STATE"])

    def geometry(self, window_id):
        out = self.desktop.output(["xdotool", "getwindowgeometry", "--shell", str(int(window_id, 16))])
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return {k: int(v) for k, v in values.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self._stderr.close()


class DesktopTestCase(unittest.TestCase):
    """A fresh desktop for every test; `self.start()` starts the program on it.

    The windows show their screens only with a session, so by default the first start comes with the
    local web-service stand-in running (`self.service`, for the credit refresh and the chat) and
    auth.json holding one of its sessions. A test of the sign-in itself sets `signed_in = False`."""

    with_window_manager = True
    # False: no dunst; the test puts a notification service of its own on the bus.
    with_notifications = True
    signed_in = True

    def setUp(self):
        if not os.path.exists(PROGRAM):
            self.fail("the program is not built: " + PROGRAM)
        self.desktop = Desktop(with_window_manager=self.with_window_manager,
                               with_notifications=self.with_notifications)
        self.instances = []
        self.service = None
        self._ended = False
        # Also a cleanup: when setUp fails after this point (a subclass's, or a start in it), tearDown
        # does not run, and the cleanups still do.
        self.addCleanup(self._end_everything)

    def tearDown(self):
        # Here, before the cleanups: some of them (a reader of a process's output) wait for what the
        # desktop's end ends.
        self._end_everything()

    def _end_everything(self):
        if self._ended:
            return
        self._ended = True
        try:
            for t in self.instances:
                t.kill()
            if self.service is not None:
                self.service.stop()
        finally:
            self.desktop.close()

    def start_service(self, **options):
        """Starts the stand-in for this test (once); `options` as StandIn takes them."""
        from stand_in import StandIn
        if self.service is None:
            self.service = StandIn(**options)
            self.service.start()
        return self.service

    def start(self, extra_env=None, command=None):
        if self.signed_in and self.service is None:
            from stand_in import write_auth_file
            write_auth_file(self.desktop.data_folder, self.start_service().sign_in())
        tovu = Tovu(self.desktop, extra_env, command)
        self.instances.append(tovu)
        return tovu
