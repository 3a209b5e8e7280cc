#!/usr/bin/env python3
"""CPU benchmark: the share of one core the whole process tree uses (the program plus every process it
started: web process, network process, sandbox helpers), summed utime+stime from /proc/<pid>/stat over
a window of N seconds, for the shell beside a bare WebKitGTK reference in the same run.

Situations measured:
  reference        ref_plain (bench/startup) on its static page, the pointer away from its window
                   (the reference idle figure), then moving over it as below (for comparison).
  awake and idle   the shell after "[webview:info] overlay ready", a settling time and once the
                   character stands still (the greeting over), the pointer away from its window.
  pointer moving   the pointer moving over the character, 20 moves a second (xdotool).
  asleep           the character asleep (sleepy pose, the pulsing "Zzz" effect).

How "asleep" is reached: the shell puts her to sleep after 5 minutes without pointer activity, judged
against the page's wall clock, and nothing outside the page may speed that up honestly (a faked clock in
WebKit's processes would also move its frame timers). So:
  --full     measures the real thing: after the awake and idle window and the pointer's window (the
             same two as a default run, in the same order, so she is awake and standing when the
             pointer starts moving), the pointer is parked again, the run waits until the screen shows
             her asleep (about 5 minutes after the pointer's last move, checked by window screenshots)
             and measures.
  default    estimates it: the asleep drawing costs what the overlay's own view (OverlayView, the built
             style sheet, the kit's sleepy pose as the overlay's copy and the Zzz effect, drawn by the
             view's page harness) costs in a bare reference window over the same view awake (idle pose,
             no effect). That difference is added to the shell's awake-and-idle figure: an upper bound,
             since she does not blink while asleep and the reference draws a frame dearer than the shell
             does. The scenes run in ref_plain, whose rendering is the shell's (hardware acceleration
             "always", WebKitGTK's default, and without a GPU render node the shell's shared-memory
             buffers and CPU painting), so the pulse costs what it costs in the shell.
  a pose change    the view swapping the standing and the blinking pose twice a second, beside the view
                   awake, with the frames each scene's window drew counted: the CPU the swapping scene
                   used beyond the awake one, over the frames it drew beyond it, is the cost of one
                   frame of a pose change (a blink is two). Both modes measure it.

Frames: while the shell is measured awake and idle (and asleep, with --full), tovu_frame_count counts the
frames the overlay's window draws (X DAMAGE reports on the window). Frames that come in pairs 220 ms apart
are the blink's; every other frame is printed with its time and the page clock whose period it keeps (the
1 s focus tick or pulse step, the 5 s alarm check, the 10 s sleep check). Without a GPU a frame costs about
the same whatever it changes, so the awake figure is held to the reference plus the blink's frames at the
view's measured cost of a frame of a pose change, and an idle minute may draw no frame but the blink's.

The summary shows each figure beside its own reference: the awake figures beside ref_plain idle, the
pointer's beside ref_plain under the same pointer motion; asleep has none (its bound is fixed).

Everything runs on one virtual desktop (Xvfb, openbox, private D-Bus session; tests/e2e/harness.py).
WEBKIT_DISABLE_COMPOSITING_MODE, which the end-to-end tests set, is removed: a user's desktop does not
set it. The shell starts signed in against the local web-service stand-in (bench/signed_in.py).

    bench/cpu/run.py [--seconds 60] [--settle 10] [--full] [--build-dir build] [--env KEY=VALUE] [--verbose]
"""

import argparse
import functools
import http.server
import json
import math
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(HERE))
import harness  # noqa: E402
from harness import Desktop, Tovu  # noqa: E402
from rendering import shell_rendering  # noqa: E402
from signed_in import SignedIn  # noqa: E402

READY_LINE = "[webview:info] overlay ready"
TICKS = os.sysconf("SC_CLK_TCK")
KIT = os.path.join("kit", "characters", "tovu", "v1")

# Targets, in % of one core.
IDLE_MARGIN = 0.2
ASLEEP_LIMIT = 2.0
# Pointer moving: no more than the bare reference under the same pointer motion (a fixed share would
# sit below what WebKitGTK itself costs redrawing on a virtual display).

# The overlay's drawing at scale 1, in window pixels: the 400 px character box on the 48 px bottom bar
# of the 360x600 window, the 64 px effect near its top right corner.
CHARACTER_CENTRE = (180, 352)
CHARACTER_REGION = (40, 150, 336, 552)  # left, top, right, bottom: the pose and the effect
# The sleepy pose differs from the idle one in about 5 % of these pixels, a blink in 0.3 %.
ASLEEP_CHANGE = 0.025
STILL_CHANGE = 0.01
MOVES_PER_SECOND = 20
# The view's blink scenes swap the pose this often (the shell blinks every 5 to 10 s, two pose changes
# a blink).
BLINK_SWAP_MS = 500
# A blink is two frames this far apart (the page's blink lasts 220 ms); a frame of a pair is the
# blink's, any other frame is one the clocks or a state change drew.
BLINK_MS = 220
BLINK_SLACK_MS = 120
# The page's own clocks, for naming what drew a frame that is no blink.
PAGE_CLOCKS = ((1000, "a 1 s clock (the focus tick, the asleep pulse's steps)"),
               (5000, "the 5 s alarm check"), (10000, "the 10 s sleep check"))
# Frames per idle minute beyond the blink's: none.
EXTRA_FRAME_LIMIT = 0
# Awake and idle: the reference, plus the blink's frames at the view's cost of a pose change, plus this.
FRAME_MARGIN = 0.1


# --- process tree ------------------------------------------------------------------------------------

def _stat_all():
    """pid -> (parent pid, start time, utime+stime ticks, name) for every process."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.find("(") + 1:stat.rfind(")")]
        fields = stat[stat.rfind(")") + 2:].split()
        # After the name: state, ppid ... utime (14th field of the line), stime (15th), starttime (22nd).
        table[int(entry)] = (int(fields[1]), int(fields[19]), int(fields[11]) + int(fields[12]), name)
    return table


def tree_ticks(root):
    """(pid, start time) -> (ticks, name) for the root and all its descendants."""
    table = _stat_all()
    children = {}
    for pid, row in table.items():
        children.setdefault(row[0], []).append(pid)
    found, todo = {}, [root]
    while todo:
        pid = todo.pop()
        if pid not in table:
            continue
        _, started, ticks, name = table[pid]
        found[(pid, started)] = (ticks, name)
        todo.extend(children.get(pid, []))
    return found


def measure_cpu(root, seconds, during=None):
    """% of one core the tree used over `seconds`, and the per-process rows [(name, %)]. A process that
    starts within the window counts from its start; one that ends within it is lost (none should)."""
    before = tree_ticks(root)
    started = time.monotonic()
    if during:
        during(started + seconds)
    else:
        time.sleep(seconds)
    after = tree_ticks(root)
    elapsed = time.monotonic() - started
    rows = []
    for key, (ticks, name) in sorted(after.items()):
        used = ticks - before.get(key, (0, name))[0]
        rows.append((name, used / TICKS / elapsed * 100))
    lost = [before[k][1] for k in before if k not in after]
    return sum(r[1] for r in rows), rows, lost


# --- frames -----------------------------------------------------------------------------------------

class FrameCounter:
    """Counts the frames drawn into one X window while it runs (tovu_frame_count, X DAMAGE reports)."""

    def __init__(self, program, window, env):
        self.process = subprocess.Popen([program, window], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=env, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the frame counter did not start: " + self.process.stderr.read())
        self.started = time.monotonic() * 1000

    def stop(self):
        """[(ms since the start, (x, y, width, height))] of every frame."""
        self.process.terminate()
        out, _ = self.process.communicate()
        frames = []
        for line in out.splitlines():
            fields = line.split()
            if len(fields) == 5:
                frames.append((float(fields[0]) - self.started, tuple(int(f) for f in fields[1:])))
        return frames


def blink_frames(frames):
    """The indices of the frames that make blink pairs: two frames BLINK_MS apart."""
    paired = set()
    for i in range(len(frames) - 1):
        if i in paired:
            continue
        gap = frames[i + 1][0] - frames[i][0]
        if abs(gap - BLINK_MS) <= BLINK_SLACK_MS:
            paired.update((i, i + 1))
    return paired


def nearest_clock(times):
    """The page clock whose period the frames' times keep best (their spread around it), or None."""
    if len(times) < 2:
        return None
    best = None
    for period, name in PAGE_CLOCKS:
        phases = [t % period for t in times]
        # Circular spread of the phases: small when every frame falls at the same point of the period.
        cs = sum(math.cos(2 * math.pi * p / period) for p in phases) / len(phases)
        sn = sum(math.sin(2 * math.pi * p / period) for p in phases) / len(phases)
        if math.hypot(cs, sn) > 0.9 and (best is None or period > best[0]):
            best = (period, name)
    return best[1] if best else None


def frame_report(label, frames, seconds, details=True):
    """Prints the frames of a window per minute, the blink's and the others (with what drew them, when
    `details`); returns (frames per minute, blink frames per minute)."""
    per_minute = 60.0 / seconds
    blinks = blink_frames(frames)
    others = [frames[i] for i in range(len(frames)) if i not in blinks]
    total, blink = len(frames) * per_minute, len(blinks) * per_minute
    print("  %-28s %5.1f frames a minute: %.1f the blink's, %.1f others" % (label, total, blink, len(others) * per_minute))
    if others and details:
        clock = nearest_clock([t for t, _ in others])
        print("      others keep %s" % (clock or "no page clock's period"))
        for t, (x, y, w, h) in others[:12]:
            print("      at %7.0f ms: %dx%d+%d+%d" % (t, w, h, x, y))
        if len(others) > 12:
            print("      (%d more)" % (len(others) - 12))
    sys.stdout.flush()
    return total, blink


# --- the desktop -------------------------------------------------------------------------------------

class Bench:
    def __init__(self, desktop, settle, verbose, frame_counter):
        self.desktop = desktop
        self.frame_counter = frame_counter
        self.settle = settle
        self.verbose = verbose
        self.env = dict(desktop.env)
        self.env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)

    def xdotool(self, *args):
        self.desktop.run(["xdotool", *[str(a) for a in args]])

    def window_of(self, pid, title, timeout=20):
        def find():
            for line in self.desktop.output(["wmctrl", "-lpG"]).splitlines():
                parts = line.split(None, 8)
                if len(parts) >= 9 and parts[8] == title and int(parts[2]) == pid:
                    return parts[0]
            return None
        return self.desktop.wait_until(find, timeout, "the window %r" % title)

    def geometry(self, window):
        out = self.desktop.output(["xdotool", "getwindowgeometry", "--shell", str(int(window, 16))])
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return {k: int(v) for k, v in values.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def park_pointer(self, geometry):
        """Moves the pointer to a screen corner outside the window."""
        for x, y in ((0, 0), (1919, 0), (0, 1079), (1919, 1079)):
            g = geometry
            if not (g["X"] <= x < g["X"] + g["WIDTH"] and g["Y"] <= y < g["Y"] + g["HEIGHT"]):
                self.xdotool("mousemove", x, y)
                return
        raise RuntimeError("no screen corner lies outside the window")

    def measure_with_frames(self, label, pid, window, seconds, details=True):
        """The tree's CPU over the window, with the frames the window drew meanwhile."""
        counter = FrameCounter(self.frame_counter, window, self.env)
        figures = measure_cpu(pid, seconds)
        frames = frame_report(label, counter.stop(), seconds, details)
        return self.record(label, figures), frames

    def record(self, label, figures):
        total, rows, lost = figures
        if self.verbose:
            print("  %-28s %6.2f %%" % (label, total))
            for name, share in rows:
                print("      %-24s %6.2f %%" % (name, share))
            if lost:
                print("      ended during the window: %s" % ", ".join(lost))
        sys.stdout.flush()
        return total

    # --- reference ---

    def reference(self, program, label, seconds, uri=None, moving_label=None, env=None, frames=False):
        """The reference's CPU idle (with the frames its window drew when `frames`), and moving when
        `moving_label` names that figure."""
        argv = [program] + ([uri] if uri else [])
        self.xdotool("mousemove", 0, 0)
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env or self.env,
                                   start_new_session=True)
        try:
            window = self.window_of(process.pid, "Reference")
            geometry = self.geometry(window)
            self.park_pointer(geometry)
            time.sleep(self.settle)
            if frames:
                return self.measure_with_frames(label, process.pid, window, seconds, details=False)
            idle = self.record(label, measure_cpu(process.pid, seconds))
            if not moving_label:
                return idle
            return idle, self.record(moving_label, self.moving(process.pid, geometry, seconds))
        finally:
            stop_group(process)

    # --- the shell ---

    def start_tovu(self):
        # The pointer starts in the middle of the screen, where the window may come up.
        self.xdotool("mousemove", 0, 0)
        desktop = _EnvDesktop(self.desktop, self.env)
        tovu = Tovu(desktop)
        tovu.wait_for_line(READY_LINE, timeout=60)
        ready_at = time.monotonic()
        window = self.window_of(tovu.process.pid, "Tovu")
        geometry = self.geometry(window)
        self.park_pointer(geometry)
        return tovu, window, geometry, ready_at

    def settle_tovu(self, window, ready_at, timeout=90):
        """Waits for the settling time after the ready line and then until the character stands still (the
        greeting over: two shots 2 s apart nearly alike); returns the last shot."""
        time.sleep(max(0.0, ready_at + self.settle - time.monotonic()))
        deadline = time.monotonic() + timeout
        shot = self.character_shot(window)
        while True:
            time.sleep(2)
            later = self.character_shot(window)
            if changed_share(shot, later) < STILL_CHANGE:
                return later
            if time.monotonic() > deadline:
                raise RuntimeError("the character did not stand still within %d s" % timeout)
            shot = later

    def moving(self, pid, geometry, seconds, window=None):
        """Circles the pointer over the character, 20 moves a second, for 2 s before and during the window;
        with `window`, also the frames it drew meanwhile ((figures, frames))."""
        cx, cy = geometry["X"] + CHARACTER_CENTRE[0], geometry["Y"] + CHARACTER_CENTRE[1]
        step = [0]

        def move_until(deadline):
            while True:
                now = time.monotonic()
                if now >= deadline:
                    return
                angle = step[0] * 0.35
                step[0] += 1
                self.xdotool("mousemove", int(cx + 70 * math.cos(angle)), int(cy + 110 * math.sin(angle)))
                time.sleep(max(0.0, 1.0 / MOVES_PER_SECOND - (time.monotonic() - now)))

        move_until(time.monotonic() + 2)
        if window is None:
            return measure_cpu(pid, seconds, during=move_until)
        counter = FrameCounter(self.frame_counter, window, self.env)
        figures = measure_cpu(pid, seconds, during=move_until)
        return figures, frame_report("tovu pointer moving", counter.stop(), seconds)

    def character_shot(self, window):
        """The character region of the window as 8-bit RGB bytes."""
        with tempfile.NamedTemporaryFile(suffix=".png", dir=self.desktop.home, delete=False) as f:
            path = f.name
        try:
            self.desktop.run(["import", "-window", window, path])
            left, top, right, bottom = CHARACTER_REGION
            crop = "%dx%d+%d+%d" % (right - left, bottom - top, left, top)
            return subprocess.run(["convert", path, "-crop", crop, "-depth", "8", "rgb:-"],
                                  capture_output=True, check=True).stdout
        finally:
            os.unlink(path)


class _EnvDesktop:
    """The desktop as harness.Tovu sees it, with this benchmark's environment."""

    def __init__(self, desktop, env):
        self.home = desktop.home
        self.env = env



def changed_share(a, b):
    """The share of pixels that differ clearly between two RGB shots of the same size."""
    if len(a) != len(b) or not a:
        return 1.0
    differ = sum(1 for i in range(0, len(a), 3) if sum(abs(a[i + k] - b[i + k]) for k in range(3)) > 60)
    return differ / (len(a) // 3)


def stop_group(process):
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    process.wait()


# --- the overlay's view in a reference window -------------------------------------------------------

def build_view_harness(out_dir):
    """Builds the overlay view's page harness with the app's own Vite config into out_dir."""
    script = (
        "import { build } from 'vite';"
        "await build({ configFile: 'vite.config.ts', root: '.', logLevel: 'warn',"
        " build: { outDir: process.argv[1], emptyOutDir: true,"
        " rollupOptions: { input: 'overlay/view/pageHarness.html' } } });")
    built = subprocess.run(["node", "--input-type=module", "-e", script, out_dir], cwd=os.path.join(ROOT, "frontend"),
                           capture_output=True, text=True)
    if built.returncode != 0:
        raise RuntimeError("the view harness did not build:\n" + built.stderr[-3000:])
    page = os.path.join(out_dir, "overlay", "view", "pageHarness.html")
    with open(page) as f:
        html = f.read()
    # Each scene draws the kit's poses as the overlay does: copies at the drawn size.
    # blinking: the standing and the blinking pose swapped every BLINK_SWAP_MS, for the blink's cost.
    scenes = {
        "awake": (["idle_default"], None, 0),
        "asleep": (["sleepy"], "/kit/effects/zzz_effect.png", 0),
        "blinking": (["idle_default", "idle_blink"], None, BLINK_SWAP_MS),
    }
    for name, (poses, effect, swap_ms) in scenes.items():
        # A module script runs after the harness's own module script, which defines tovuHarness.
        script = """<script type="module">
const h = window.tovuHarness;
const copy = async (pose) => ({ poseUrl: await h.copyPose("/kit/poses/" + pose + ".png", 1), effectUrl: %s, scale: 1 });
const scenes = [];
for (const pose of %s) scenes.push(await copy(pose));
let shown = 0;
h.show(scenes[0]);
if (%d > 0) setInterval(() => h.show(scenes[++shown %% scenes.length]), %d);
</script>""" % (json.dumps(effect), json.dumps(poses), swap_ms, swap_ms)
        with open(os.path.join(out_dir, name + ".html"), "w") as f:
            f.write(html.replace("</body>", script + "</body>"))


class _Files(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, site, kit, **kwargs):
        self.site, self.kit = site, kit
        super().__init__(*args, directory=site, **kwargs)

    def translate_path(self, path):
        path = path.split("?", 1)[0]
        if path.startswith("/kit/"):
            full = os.path.normpath(os.path.join(self.kit, path[5:]))
            return full if full.startswith(self.kit + os.sep) else os.path.join(self.site, "missing")
        return super().translate_path(path)

    def log_message(self, *args):
        pass


def serve(site, kit):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(_Files, site=site, kit=kit))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# --- run ---------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=60.0, help="length of each measured window (default 60)")
    parser.add_argument("--settle", type=float, default=10.0, help="seconds between start-up and the first window")
    parser.add_argument("--full", action="store_true",
                        help="measure her really asleep (waits the shell's 5 minutes without pointer activity)")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--tovu", help="the shell (default BUILD_DIR/tovu)")
    parser.add_argument("--env", action="append", default=[], metavar="KEY=VALUE",
                        help="set in every program's environment (e.g. WEBKIT_DISABLE_COMPOSITING_MODE=1)")
    parser.add_argument("--verbose", action="store_true", help="print every process of every window")
    args = parser.parse_args()

    build = os.path.abspath(args.build_dir)
    tovu_path = os.path.abspath(args.tovu) if args.tovu else os.path.join(build, "tovu")
    ref_plain = os.path.join(build, "bench", "startup", "ref_plain")
    frame_counter = os.path.join(build, "bench", "cpu", "tovu_frame_count")
    kit = os.path.join(build, KIT)
    for path in (tovu_path, ref_plain, frame_counter, kit):
        if not os.path.exists(path):
            sys.exit("not built: %s (build the targets tovu, ref_plain and tovu_frame_count)" % path)
    harness.PROGRAM = tovu_path

    print("CPU over %.0f s windows, %% of one core, whole process tree (%d ticks/s)" % (args.seconds, TICKS))
    desktop = Desktop()
    site = tempfile.mkdtemp(prefix="tovu-cpu-", dir=desktop.home)
    bench = Bench(desktop, args.settle, args.verbose, frame_counter)
    bench.env.update(item.split("=", 1) for item in args.env)
    server = None
    figures, frames = {}, {}
    try:
        figures["reference idle"], figures["reference moving"] = bench.reference(
            ref_plain, "reference idle (ref_plain)", args.seconds, moving_label="reference pointer moving")
        build_view_harness(site)
        server = serve(site, kit)
        base = "http://127.0.0.1:%d/" % server.server_address[1]
        view_env = shell_rendering(bench.env)
        # The asleep scene only bounds what --full measures.
        for scene in ("awake", "blinking") if args.full else ("awake", "asleep", "blinking"):
            label = "view %s (ref_plain)" % scene
            figures["view " + scene], frames["view " + scene] = bench.reference(
                ref_plain, label, args.seconds, base + scene + ".html", env=view_env, frames=True)

        with SignedIn(build) as service:
            service.write_auth(desktop.data_folder)
            tovu, window, geometry, ready_at = bench.start_tovu()
            try:
                bench.settle_tovu(window, ready_at)
                figures["awake"], frames["awake"] = bench.measure_with_frames(
                    "tovu awake and idle", tovu.process.pid, window, args.seconds)
                # The window's pixels on the X server can lag behind the page for a while after the
                # start (the greeting still shows), so the awake picture is taken after the idle window.
                awake_shot = bench.character_shot(window) if args.full else None
                moved, frames["moving"] = bench.moving(tovu.process.pid, geometry, args.seconds, window)
                figures["moving"] = bench.record("tovu pointer moving", moved)
                if args.full:
                    bench.park_pointer(geometry)
                    moved_at = time.monotonic()
                    # She falls asleep at the first 10 s check after 5 minutes without pointer activity.
                    deadline = moved_at + 300 + 40
                    asleep_at = None
                    while time.monotonic() < deadline:
                        # Two shots a second apart, so that nothing passing (a blink) counts.
                        if changed_share(awake_shot, bench.character_shot(window)) > ASLEEP_CHANGE:
                            time.sleep(1)
                            if changed_share(awake_shot, bench.character_shot(window)) > ASLEEP_CHANGE:
                                asleep_at = time.monotonic()
                                break
                        time.sleep(2)
                    if asleep_at is None:
                        raise RuntimeError("she did not fall asleep within %d s of the pointer's last move" % (
                            deadline - moved_at))
                    print("  asleep %.0f s after the pointer's last move" % (asleep_at - moved_at))
                    time.sleep(3)
                    figures["asleep"], frames["asleep"] = bench.measure_with_frames(
                        "tovu asleep", tovu.process.pid, window, args.seconds)
            finally:
                tovu.kill()
    finally:
        if server:
            server.shutdown()
        desktop.close()

    reference, reference_moving = figures["reference idle"], figures["reference moving"]
    if args.full:
        asleep, how = figures["asleep"], "measured"
    else:
        pulse = max(0.0, figures["view asleep"] - figures["view awake"])
        asleep, how = figures["awake"] + pulse, "estimate, an upper bound: awake %.2f + view asleep %.2f - view awake %.2f" % (
            figures["awake"], figures["view asleep"], figures["view awake"])

    # One frame of a pose change: the swapping scene's CPU beyond the awake scene's, over the frames it
    # drew beyond it, both counted in their windows (ms of CPU per frame).
    extra_cpu_ms = max(0.0, figures["view blinking"] - figures["view awake"]) / 100 * args.seconds * 1000
    extra_frames = (frames["view blinking"][0] - frames["view awake"][0]) * args.seconds / 60
    cost = extra_cpu_ms / extra_frames if extra_frames > 0 else None
    # The blink's own frames at that cost: what awake and idle may draw beyond the bare reference.
    blink_per_minute = frames["awake"][1]
    allowed = None if cost is None else reference + blink_per_minute * cost / 600 + FRAME_MARGIN
    # Under the pointer she draws only what she draws by herself (the blink) and the hover reaction on
    # entering her; a move that changes nothing draws nothing. Those frames at the same cost tell her own
    # drawing from what the moves cost beyond the reference under the same motion (whose page draws nothing).
    moving_frames = frames["moving"][0]

    print()
    print("%-22s %8s %10s   %s" % ("situation", "% core", "reference", "target"))
    rows = [
        ("awake and idle", figures["awake"], reference, figures["awake"] <= reference + IDLE_MARGIN,
         "<= reference idle + %.1f (%.2f)" % (IDLE_MARGIN, reference + IDLE_MARGIN)),
        ("awake, by frames", figures["awake"], reference, allowed is not None and figures["awake"] <= allowed,
         "<= reference idle + %.1f blink frames x %s + %.1f (%s)" % (
             blink_per_minute, "?" if cost is None else "%.1f ms" % cost, FRAME_MARGIN,
             "no frames counted in the view's scenes" if allowed is None else "%.2f" % allowed)),
        ("asleep", asleep, None, asleep < ASLEEP_LIMIT, "< %.1f" % ASLEEP_LIMIT),
        ("pointer moving", figures["moving"], reference_moving, figures["moving"] <= reference_moving,
         "<= reference moving"),
    ]
    for name, value, own_reference, met, target in rows:
        verdict = "met" if met else "NOT met"
        if name == "asleep" and not args.full and not met:
            verdict = "not known (the upper bound is above it; --full measures)"
        shown = "-" if own_reference is None else "%.2f" % own_reference
        print("%-22s %8.2f %10s   %s: %s" % (name, value, shown, target, verdict))
    total, blink = frames["awake"]
    extra = total - blink
    print("%-22s %8.1f %10s   others <= %d a minute (%.1f): %s" % (
        "awake frames a minute", total, "blink %.1f" % blink, EXTRA_FRAME_LIMIT, extra,
        "met" if extra <= EXTRA_FRAME_LIMIT else "NOT met"))
    if "asleep" in frames:
        print("%-22s %8.1f %10s   (no blink asleep: every frame is the pulse's or a clock's)" % (
            "asleep frames a minute", frames["asleep"][0], ""))
    print("pointer moving: %.1f frames a minute (%.1f the blink's); at the view's cost of a frame they are %s of"
          " the figure" % (moving_frames, frames["moving"][1],
                           "?" if cost is None else "%.2f %%" % (moving_frames * cost / 600)))
    print("asleep: %s" % how)
    print("references: ref_plain idle %.2f, under the pointer's motion %.2f" % (reference, reference_moving))
    print("a frame of a pose change in the view: %s (view swapping %.2f %%, %.1f frames a minute; awake %.2f %%, %.1f)" % (
        "not measured" if cost is None else "%.1f ms of CPU" % cost, figures["view blinking"],
        frames["view blinking"][0], figures["view awake"], frames["view awake"][0]))
    if not args.full:
        print("(run with --full to measure her really asleep; it waits the shell's 5 minutes)")


if __name__ == "__main__":
    main()
