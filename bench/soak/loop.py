#!/usr/bin/env python3
"""One action of the soak's scripted user in a tight loop, and where the memory goes.

The soak (run.py) tells whether the tree grows over an hour; this tells which action makes it grow and
in which process and kind of memory. It starts the program as the soak does (virtual desktop, signed in
against the local stand-in), lets it settle, then repeats one action --count times with nothing else
going on. At the start, at every quarter of the loop and after a settle at the end it takes a
checkpoint: the program is put under memory pressure first, so that what WebKit keeps only as a cache
is let go (its web process collects the JavaScript heap, empties its memory and font caches and gives
free malloc pages back), and then every process's memory is read per kind of mapping.

Memory pressure, as the program itself meets it: WebKit's UI process watches the memory of its own
control group (a thread reads the group's usage and limit every 1 to 5 s) and tells its web processes
to release memory, critically at 95 % use. The program runs in a control group of its own (a child of
this script's memory cgroup, v1; see Cgroup for where WebKit looks); a checkpoint sets its limit just
above what the group uses now (use at 95.5 %, the OOM killer off for the group meanwhile), waits until
the web process has let go, and lifts the limit again. The checkpoint's line says how far the web
process came down. Without a memory cgroup it can make, the checkpoints are read without pressure (and
say so).

Kinds of memory, per process, as the start-up benchmark tells them (USS: pages no other process maps;
PSS beside it):
  anon    anonymous mappings: malloc arenas, WebKit's allocator (libpas), the JavaScript heap, stacks
  heap    the brk heap ([heap]): glibc malloc's main arena
  shm     shared memory (memfd, /dev/shm, SysV): the buffers frames are painted into and handed over
  file    mapped files (libraries, fonts, the asset table, /dev/dri)

Beside them, the JavaScript heap as its last collection left it (JavaScriptCore's own log of each
collection, JSC_logGC=1), which tells the page's own objects from the engine's memory.

A growth that keeps the same step from quarter to quarter grows without bound (a leak); one whose
steps shrink towards nothing is a cache filling up to its bound.

    bench/soak/loop.py ACTION [--count N] [--build-dir build] [--settle 30] [--history N] [--offline]

--history N starts the program with a stored conversation of N messages, which the chat panel shows in
full at each opening: what a day of chatting leaves for "chat" and "exchange" to draw.

--offline runs without the stand-in, so that its port stays free for a soak beside it: the program keeps
a session of the loop's own and every request to the web service fails (not for "message" or
"exchange"). The loop then runs in a network namespace of its own (unshare --net, as root), where
nothing listens on the service's port: a stand-in on this machine's port (a soak's) would refuse the
loop's session, and the program would sign out and show the sign-in card instead of her.

ACTION: chat (open and close the chat), message (send messages in an open chat), exchange (what the
soak's chat step does: open the chat, send two messages, close it), settings (open and
close the settings window), flip (flip "항상 위에 표시" in an open settings window), drag (drag her
120 px and back, a click after each), click (click her), hover (the pointer into her and out),
focus (start and stop the focus timer), idle (nothing, 2 s a turn: the baseline), asleep (she is left
alone until she sleeps, then 30 s a turn while her sleeping effect pulses).
"""

import argparse
import datetime
import importlib.util
import json
import os
import re
import signal
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def _load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


soak = _load("bench_soak", os.path.join(HERE, "run.py"))
startup = soak.startup
harness = soak.harness
SignedIn = soak.SignedIn

KINDS = startup.KINDS


def read_tree(root):
    """{process: {kind: [uss_kb, pss_kb]} and "fds"} for the tree's processes, and the tree's footprint."""
    pids = startup.process_tree(root)
    roles = {}
    for (role, kind), (pss, uss) in startup.breakdown_of(root, pids).items():
        roles.setdefault(role, {k: [0, 0] for k in KINDS} | {"fds": 0})[kind] = [uss, pss]
    for pid in pids:
        role = soak.process_role(pid, root)
        if role in roles:
            roles[role]["fds"] += soak.open_fds([pid])
    return roles, startup.tree_footprint_kb(pids)


# --- memory pressure through the program's own control group ----------------------------------------

UNLIMITED = "-1"


class Cgroup:
    """A memory cgroup (v1) of the program's own, where WebKit's monitor looks for it; `usable` is False
    (and `why` says why) where none can be made.

    WebKit's monitor takes the path of the first line of /proc/self/cgroup that names the memory
    controller, the name=systemd hierarchy or no controller at all, and reads that path's files under
    /sys/fs/cgroup/memory. Where the name=systemd line comes first (as here), the program is put into a
    name=systemd group of the same path as its memory group, so that the path it takes is its own."""

    def __init__(self, name):
        self.path = None
        self.why = None
        self.made = []  # the directories made, to remove in reverse
        try:
            lines = [line.rstrip("\n").split(":", 2) for line in open("/proc/self/cgroup")]
            memory = next((where for _, names, where in lines if "memory" in names.split(",")), None)
            first = next((names for _, names, _ in lines
                          if "memory" in names.split(",") or names == "name=systemd" or names == ""), None)
            if memory is None or not os.path.exists("/sys/fs/cgroup/memory%s/memory.limit_in_bytes" % memory):
                self.why = "no memory cgroup (v1)"
                return
            relative = memory.rstrip("/") + "/" + name
            self.path = self._make("/sys/fs/cgroup/memory" + relative)
            self.groups = [(self.path, "/sys/fs/cgroup/memory" + memory)]
            if first == "name=systemd":
                systemd = next(where for _, names, where in lines if names == "name=systemd")
                self.groups.append((self._make("/sys/fs/cgroup/systemd" + relative), "/sys/fs/cgroup/systemd" + systemd))
            elif first != "memory":
                self.why = "the program would read another hierarchy's path (%s)" % (first or "cgroup v2")
        except (OSError, StopIteration) as error:
            self.why = "cannot make a memory cgroup: %s" % error
        if self.why:
            self.remove()
            self.path = None

    def _make(self, path):
        missing = []
        at = path
        while not os.path.exists(at):
            missing.append(at)
            at = os.path.dirname(at)
        for directory in reversed(missing):
            os.mkdir(directory)
            self.made.append(directory)
        return path

    @property
    def usable(self):
        return self.path is not None

    def _write(self, name, value, where=None):
        with open(os.path.join(where or self.path, name), "w") as f:
            f.write(str(value))

    def _read(self, name):
        with open(os.path.join(self.path, name)) as f:
            return int(f.read().split()[0])

    def enter(self):
        """This process joins the group (so what it starts next is in it)."""
        for group, _ in self.groups:
            self._write("cgroup.procs", os.getpid(), group)

    def leave(self):
        """This process goes back to where it was; what it started stays."""
        for _, came_from in self.groups:
            self._write("cgroup.procs", os.getpid(), came_from)

    def usage(self):
        return self._read("memory.usage_in_bytes")

    def squeeze(self, seconds, released):
        """Sets the limit so that the group's use reads 95.5 %, until released() is true or `seconds`
        pass, then lifts it. Returns (seconds it took, whether released() came true)."""
        used = self.usage()
        limit = (int(used / 0.955) + 4095) // 4096 * 4096
        self._write("memory.oom_control", 1)
        self._write("memory.limit_in_bytes", limit)  # memsw may not go below the plain limit
        self._write("memory.memsw.limit_in_bytes", limit)
        started = time.monotonic()
        done = False
        try:
            while time.monotonic() - started < seconds:
                time.sleep(0.5)
                if released():
                    done = True
                    break
        finally:
            self._write("memory.memsw.limit_in_bytes", UNLIMITED)
            self._write("memory.limit_in_bytes", UNLIMITED)
            self._write("memory.oom_control", 0)
        return time.monotonic() - started, done

    def remove(self):
        for directory in reversed(self.made):
            try:
                os.rmdir(directory)
            except OSError:
                pass
        self.made = []


# --- the actions ------------------------------------------------------------------------------------------

class Loop:
    def __init__(self, user):
        self.user = user
        self.failures = 0

    def check(self, ok, what):
        if not ok:
            self.failures += 1
            self.user.say("FAILED: %s" % what)

    def attempt(self, step, *args):
        try:
            step(*args)
            return True
        except soak.Failed as error:
            self.check(False, str(error))
        return False

    # Each action: prepare() once, then one(i) per turn; finish() afterwards.

    def prepare(self, action):
        user = self.user
        if action == "message":
            user.open_chat()
        elif action == "flip":
            user.open_settings()
        elif action == "asleep":
            user.park()
            awake = user.steady_character()
            time.sleep(330)
            self.check(soak.changed_share(awake, user.character()) > soak.POSE_CHANGE, "she did not fall asleep")

    def finish(self, action):
        user = self.user
        if action == "message":
            self.attempt(user.close_chat)
        elif action == "flip" and user.settings_window() is not None:
            self.attempt(user.close_settings)
        user.park()

    def one(self, action, i):
        user = self.user
        if action == "chat":
            if self.attempt(user.open_chat):
                self.attempt(user.close_chat)
        elif action == "message":
            self.attempt(user.send_message)
            time.sleep(0.5)
        elif action == "exchange":
            # The soak's own step; it counts its failures in the user's tally.
            failed = sum(f for _, f in user.tally.values())
            user.chat()
            self.failures += sum(f for _, f in user.tally.values()) - failed
        elif action == "settings":
            if self.attempt(user.open_settings):
                self.attempt(user.close_settings)
        elif action == "flip":
            self.attempt(user.flip_always_on_top)
        elif action == "drag":
            start = user.geometry()["X"]
            if self.attempt(user.drag, soak.DRAG):
                user.click(*soak.CHARACTER_CENTRE)  # the first press after a move re-arms the pointer
                time.sleep(0.8)
                self.attempt(user.drag, start - user.geometry()["X"])
                user.click(*soak.CHARACTER_CENTRE)
                time.sleep(0.8)
        elif action == "click":
            # Checked every tenth time, once the reaction to the click before has run out (2 s): a click
            # during it shows the same pose again.
            if i % 10 == 0:
                time.sleep(soak.CLICK_REACTION_S)
                self.attempt(user.click_her)
            else:
                user.click(*soak.CHARACTER_CENTRE)
                time.sleep(0.4)
        elif action == "hover":
            x, y = user.at(*soak.CHARACTER_CENTRE)
            user.xdotool("mousemove", x, y)
            time.sleep(0.3)
            user.xdotool("mousemove", x + 400, y)
            time.sleep(0.2)
        elif action == "focus":
            started = []
            if self.attempt(lambda: started.append(user.start_focus())):
                time.sleep(0.5)
                self.attempt(user.stop_focus, started[0])
        elif action == "idle":
            time.sleep(2)
        elif action == "asleep":
            time.sleep(30)
        else:
            raise SystemExit("unknown action %r" % action)


ACTIONS = ("chat", "message", "exchange", "settings", "flip", "drag", "click", "hover", "focus", "idle", "asleep")
DEFAULT_COUNT = {"chat": 200, "message": 100, "exchange": 60, "settings": 100, "flip": 200, "drag": 100, "click": 300,
                 "hover": 300, "focus": 100, "idle": 100, "asleep": 40}


class Offline:
    """Stands in for SignedIn without the stand-in: a session the program keeps and no service to ask."""

    NAMESPACE_MARK = "TOVU_LOOP_OWN_NETWORK"

    @classmethod
    def own_network(cls):
        """Runs this script again in a network namespace of its own, with only its loopback interface up,
        unless it already runs in one. Everything the loop starts (display, bus, program) is started in
        there, so that the abstract sockets X and D-Bus listen on are in reach of the program."""
        if os.environ.get(cls.NAMESPACE_MARK):
            return
        if os.geteuid() != 0:
            sys.exit("--offline needs root: it runs the loop in a network namespace of its own "
                     "(unshare --net), so that a stand-in on this machine cannot refuse its session")
        os.environ[cls.NAMESPACE_MARK] = "1"
        script = 'ip link set lo up && exec "$@"'
        os.execvp("unshare", ["unshare", "--net", "--", "sh", "-c", script, "sh",
                              sys.executable, os.path.abspath(__file__)] + sys.argv[1:])

    stand_in = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass

    def write_auth(self, data_folder):
        import stand_in  # tests/e2e, on the path since run.py was loaded

        return stand_in.write_auth_file(data_folder, {"token": "f" * 64, "user": {"id": "soak-loop"}})


# --- run ----------------------------------------------------------------------------------------------

def write_history(data_folder, count):
    """A stored conversation of `count` messages, oldest first: the soak's own messages and the stand-in's
    answers to them, as the program would have kept them (it shows the whole list when the chat opens)."""
    server = _load("webservice_server", os.path.join(ROOT, "tools", "webservice", "server.py"))
    start = datetime.datetime(2026, 1, 1)
    messages = []
    for i in range(count):
        user = i % 2 == 0
        text = "soak message %d" % (i // 2 + 1)
        messages.append({"content": text if user else server.reply_for(text),
                         "createdAt": (start + datetime.timedelta(seconds=i)).isoformat(timespec="milliseconds") + "Z",
                         "id": str(uuid.uuid4()),
                         "role": "user" if user else "assistant"})
    with open(os.path.join(data_folder, "chat.json"), "w", encoding="utf-8") as f:
        json.dump({"messages": messages}, f, ensure_ascii=False)


def web_uss(root):
    roles, _ = read_tree(root)
    web = roles.get("web")
    return sum(web[k][0] for k in KINDS) if web else 0


def checkpoint(label, tovu, cgroup, settle):
    """Settles, squeezes, reads. Returns (label, roles, tree_kb, note)."""
    root = tovu.process.pid
    time.sleep(settle)
    note = "no pressure (%s)" % cgroup.why if not cgroup.usable else ""
    if cgroup.usable:
        before = web_uss(root)
        trace = []

        def released():
            trace.append(web_uss(root))
            # At least 8 s (the UI process reads its group every 5 s while memory is plentiful), then
            # until the web process has given back 1 % of its private memory, 20 s at most.
            return len(trace) >= 16 and trace[-1] < before * 0.99
        took, done = cgroup.squeeze(20, released)
        time.sleep(2)  # what is released after the first drop
        low = min(trace) if trace else before
        note = "pressure %.1f s%s: web process USS %.1f MB before, %.1f MB at the lowest" % (
            took, "" if done else " (no drop of 1 % seen at its end)", before / 1024, low / 1024)
    roles, tree = read_tree(root)
    heap = javascript_heap_kb(tovu.stderr())
    note += "; JavaScript heap after its last collection: %s" % ("none yet" if heap is None else "%.1f MB" % (heap / 1024))
    return label, roles, tree, note


# JavaScriptCore's own account of each collection (JSC_logGC=1 in the program's environment; its web
# process writes to the program's standard error): "[GC<vm>: ... => 1009kb, p=..." is the heap a
# collection left.
GC_LINE = re.compile(r"\[GC<(0x[0-9a-f]+)>: [^\n]*?=> (\d+)kb, p=")


def javascript_heap_kb(stderr):
    """The JavaScript heap as the last collection of each VM left it, summed; None before any."""
    last = {}
    for vm, kb in GC_LINE.findall(stderr):
        last[vm] = int(kb)
    return sum(last.values()) if last else None


def total(role, index=0):
    return sum(role[k][index] for k in KINDS)


def print_checkpoint(point):
    label, roles, tree, note = point
    print("checkpoint %s: tree %.1f MB (%s)" % (label[0], (tree or 0) / 1024, note))
    print("  %-8s %9s %9s | %s | %4s" % ("process", "USS MB", "PSS MB", " ".join("%7s" % k for k in KINDS), "fds"))
    for name in sorted(roles):
        role = roles[name]
        print("  %-8s %9.1f %9.1f | %s | %4d" % (name, total(role) / 1024, total(role, 1) / 1024,
                                               " ".join("%7.1f" % (role[k][0] / 1024) for k in KINDS), role["fds"]))


def print_growth(points):
    """Each process's private memory per kind from the first checkpoint to each later one, per turn."""
    first = points[0]
    print()
    print("Growth of private memory (USS) from the first checkpoint, in MB (KB per turn in brackets):")
    names = sorted(set().union(*(p[1].keys() for p in points)))
    for name in names:
        print("  %s" % name)
        for label, roles, tree, _ in points[1:]:
            turns = label[1]
            if name not in roles or name not in first[1]:
                continue
            now, then = roles[name], first[1][name]
            parts = []
            for kind in KINDS:
                delta = now[kind][0] - then[kind][0]
                parts.append("%s %+7.1f" % (kind, delta / 1024))
            delta_total = total(now) - total(then)
            per_turn = "(%+.1f KB/turn)" % (delta_total / turns) if turns else ""
            print("    after %4d turns: total %+7.1f %s  %s  fds %+d" % (
                turns, delta_total / 1024, per_turn, "  ".join(parts), now["fds"] - then["fds"]))
    print("  tree footprint: %s" % "  ".join(
        "%d turns %+.1f MB" % (p[0][1], ((p[2] or 0) - (first[2] or 0)) / 1024) for p in points[1:]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("action", choices=ACTIONS)
    parser.add_argument("--count", type=int, help="turns (default: per action, 100 to 300)")
    parser.add_argument("--settle", type=float, default=30.0, help="seconds of quiet before each checkpoint")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--tovu", help="the shell (default BUILD_DIR/tovu)")
    parser.add_argument("--history", type=int, default=0, metavar="N",
                        help="start with a stored conversation of N messages (the chat shows them at each opening)")
    parser.add_argument("--offline", action="store_true",
                        help="no stand-in (its port stays free for another run): a stored session of its own, "
                             "every request to the web service fails")
    args = parser.parse_args()
    if args.offline and args.action in ("message", "exchange"):
        parser.error("messages need the stand-in")
    if args.offline:
        Offline.own_network()
    sys.stdout.reconfigure(line_buffering=True)
    # A stopped run still ends the program, its desktop and the stand-in (which holds the port).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    count = args.count or DEFAULT_COUNT[args.action]

    build = os.path.abspath(args.build_dir)
    harness.PROGRAM = os.path.abspath(args.tovu) if args.tovu else os.path.join(build, "tovu")
    if not os.path.exists(harness.PROGRAM):
        sys.exit("not built: %s" % harness.PROGRAM)
    print("Loop: %s x %d (%s), load %s" % (args.action, count, time.strftime("%Y-%m-%d %H:%M:%S"),
                                          open("/proc/loadavg").read().strip()))
    cgroup = Cgroup("tovu-loop-%d" % os.getpid())
    desktop = harness.Desktop()
    tovu = None
    points = []
    loop = None
    try:
        with (Offline() if args.offline else SignedIn(build, credits=100000, reply_delay_ms=0)) as signed_in:
            signed_in.write_auth(desktop.data_folder)
            if args.history > 0:
                write_history(desktop.data_folder, args.history)
            env = {k: v for k, v in desktop.env.items() if k != "WEBKIT_DISABLE_COMPOSITING_MODE"}
            env["JSC_logGC"] = "1"
            desktop.run(["xdotool", "mousemove", "0", "1079"])
            if cgroup.usable:
                cgroup.enter()
            try:
                tovu = harness.Tovu(soak._EnvDesktop(desktop, env))
            finally:
                if cgroup.usable:
                    cgroup.leave()
            tovu.wait_for_line(soak.READY_LINE, timeout=120)
            window = desktop.wait_until(lambda: (tovu.window_ids(soak.OVERLAY_TITLE) or [None])[0], 30, "the overlay")
            user = soak.User(desktop, tovu, signed_in.stand_in, window, time.monotonic() + 10 * 3600)
            loop = Loop(user)
            desktop.wait_until(user.bar_drawn, 60, "the bottom bar")
            # Every process there is, first: the settings window's page is made on its first opening.
            if loop.attempt(user.open_settings):
                loop.attempt(user.close_settings)
            user.park()
            loop.prepare(args.action)
            point = checkpoint(("start", 0), tovu, cgroup, args.settle)
            print_checkpoint(point)
            points.append(point)
            quarters = sorted({max(1, count * q // 4) for q in (1, 2, 3, 4)})
            started = time.monotonic()
            for i in range(1, count + 1):
                loop.one(args.action, i)
                if tovu.process.poll() is not None:
                    raise RuntimeError("the program ended (code %s)" % tovu.process.returncode)
                if i in quarters:
                    user.say("%d turns (%.0f s), %d failed steps" % (i, time.monotonic() - started, loop.failures))
                    if i == count:
                        loop.finish(args.action)
                    point = checkpoint(("%d" % i, i), tovu, cgroup, args.settle if i == count else 5)
                    print_checkpoint(point)
                    points.append(point)
    finally:
        if tovu:
            tovu.kill()
        desktop.close()
        if cgroup.usable:
            cgroup.remove()
    print_growth(points)
    print("failed steps: %d" % (loop.failures if loop else -1))


if __name__ == "__main__":
    main()
