#!/usr/bin/env python3
"""Start-up benchmark: the shell beside three bare WebKitGTK reference programs, in the same run.

For every program, over N launches (round robin, after one untimed warm-up launch of each):
  - start time: from exec until both web views have finished loading their page. A small preloaded
    library (libtovu_load_probe.so) notes each view's load-finished on CLOCK_MONOTONIC, so the shell
    and the references are timed by the same signal and the shell needs no change. When the shell also
    prints "[webview:info] overlay ready", the time to that line is shown as well.
  - memory 5 s after exec, over the program and every process it started (web process, network
    process, their sandbox helpers): RSS, PSS and USS summed from /proc/<pid>/smaps_rollup, and the
    tree's footprint: its distinct physical pages, each counted once (/proc/<pid>/pagemap). PSS and USS
    move with every other program on the machine that maps the same libraries (other WebKit programs
    lower the shell's PSS, their absence raises its USS); RSS and the footprint do not, so on a shared
    machine compare those.
  - where that memory sits: per process (UI, web, network) its anonymous memory, its malloc heap
    ([heap]), shared memory (the composited frames' buffers) and file-backed pages (libraries, the
    shell's asset table), printed for every program side by side.

The references: ref_plain (WebKitGTK's defaults), ref_tuned (one web process, not composited) and
ref_tuned_composited (one web process, composited as the shell must render its transparent overlay),
the fair bar for memory: the uncomposited ref_tuned leaves stale pixels, which the shell cannot accept.
Without a GPU render node the shell has its layers painted on the CPU in shared-memory buffers
(src/platform/gtk/renderer_workaround.cpp); ref_tuned_composited then gets the same two variables, so
both paint the same way (a value given with --env wins).

Every launch runs on a virtual desktop (Xvfb, openbox, private D-Bus session, notification daemon;
tests/e2e/harness.py); each program keeps its data and cache folders between its launches.
WEBKIT_DISABLE_COMPOSITING_MODE, which the end-to-end tests set, is removed here: a user's desktop does
not set it, and it would hide what the programs' own settings do. Run as root (pagemap frames).
The shell (and every --extra program) starts signed in against the local web-service stand-in on the
build's configured address (bench/signed_in.py); a signed-out start would show the sign-in card only.

    bench/startup/run.py [--runs 5] [--build-dir build] [--extra NAME=PROGRAM ...]
"""

import argparse
import array
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(HERE))
from harness import Desktop  # noqa: E402
from rendering import has_render_node, shell_rendering  # noqa: E402
from signed_in import SignedIn, data_folder  # noqa: E402

READY_LINE = "[webview:info] overlay ready"
PAGE = os.sysconf("SC_PAGE_SIZE")
PFN_MASK = (1 << 55) - 1
CHUNK = 1 << 16  # pagemap entries read at a time
ZERO = bytes(8 * 512)  # a block of absent pages
PAGES = 2  # the overlay and the settings window
REFERENCES = ("plain", "tuned", "tuned_composited")  # bare WebKitGTK programs, with no sign-in
FAIR = "tuned_composited"  # the reference the shell's memory is held against


# --- process tree and memory -------------------------------------------------------------------------

def _stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command name (state first), or None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            stat = f.read()
    except OSError:
        return None
    return stat[stat.rfind(")") + 2:].split()


def _parents():
    """pid -> parent pid for every process."""
    parents = {}
    for entry in os.listdir("/proc"):
        fields = _stat_fields(int(entry)) if entry.isdigit() else None
        if fields:
            parents[int(entry)] = int(fields[1])
    return parents


def process_tree(root):
    """The root pid and all its descendants."""
    parents = _parents()
    children = {}
    for pid, ppid in parents.items():
        children.setdefault(ppid, []).append(pid)
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        if pid in parents or pid == root:
            tree.append(pid)
            todo.extend(children.get(pid, []))
    return tree


def _comm(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def memory_of(pids):
    """(rss_kb, pss_kb, uss_kb, [(name, rss_kb, pss_kb, uss_kb)]) summed over the processes. USS is the
    private part, which no other process on the machine changes; PSS also charges each process its share
    of the pages it maps with others, so it moves with whatever else maps the same libraries."""
    rows = []
    for pid in pids:
        values = {}
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key in ("Rss", "Pss", "Private_Clean", "Private_Dirty"):
                        values[key] = int(rest.split()[0])
        except OSError:
            continue
        rows.append((_comm(pid), values.get("Rss", 0), values.get("Pss", 0),
                     values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)))
    return sum(r[1] for r in rows), sum(r[2] for r in rows), sum(r[3] for r in rows), rows


ROLES = (("UI", None), ("web", "WebKitWebProces"), ("network", "WebKitNetworkPr"))
KINDS = ("anon", "heap", "shm", "file")


def _kind(path):
    """The kind of a mapping from its smaps header's path field ("" for plain anonymous memory)."""
    if path == "[heap]":
        return "heap"
    if path.startswith("/memfd:") or path.startswith("/dev/shm/") or path.startswith("/SYSV"):
        return "shm"
    if path.startswith("/"):
        return "file"
    return "anon"  # "", [stack], [anon:...], [vvar] and the like


def breakdown_of(root, pids):
    """{(role, kind): (pss_kb, uss_kb)}: the tree's memory by process role (the root is the UI process,
    WebKit's helpers by their command name, anything else "other") and by kind of mapping."""
    cells = {}
    for pid in pids:
        comm = _comm(pid)
        role = "UI" if pid == root else next((r for r, c in ROLES if c and comm.startswith(c)), "other")
        kind = None
        try:
            with open("/proc/%d/smaps" % pid) as f:
                for line in f:
                    head = line.split(None, 5)
                    if head and "-" in head[0] and line[0] in "0123456789abcdef":
                        kind = _kind(head[5].strip() if len(head) > 5 else "")
                        continue
                    key = head[0] if head else ""
                    if kind and key in ("Pss:", "Private_Clean:", "Private_Dirty:"):
                        pss, uss = cells.get((role, kind), (0, 0))
                        value = int(head[1])
                        cells[(role, kind)] = (pss + value, uss) if key == "Pss:" else (pss, uss + value)
        except OSError:
            continue
    return cells


def tree_footprint_kb(pids):
    """The physical pages the processes map, each counted once (from /proc/<pid>/pagemap; needs root):
    what their PSS would sum to were nothing outside them mapping the same pages. Unlike PSS and USS it
    does not move with whatever else runs on the machine. None without root, which sees no frames."""
    if os.geteuid() != 0:
        return None
    frames = set()
    for pid in pids:
        try:
            ranges = []
            with open("/proc/%d/smaps" % pid) as f:
                current = None
                for line in f:
                    if line[0] in "0123456789abcdef" and "-" in line.split(None, 1)[0]:
                        lo, hi = line.split(None, 1)[0].split("-")
                        current = (int(lo, 16), int(hi, 16))
                    elif line.startswith("Rss:") and current and int(line.split()[1]) > 0:
                        ranges.append(current)
            with open("/proc/%d/pagemap" % pid, "rb", buffering=0) as pm:
                for lo, hi in ranges:
                    page, last = lo // PAGE, hi // PAGE
                    while page < last:
                        count = min(CHUNK, last - page)
                        pm.seek(page * 8)
                        data = pm.read(count * 8)
                        for off in range(0, len(data), len(ZERO)):
                            block = data[off:off + len(ZERO)]
                            if block == ZERO[:len(block)]:
                                continue
                            for entry in array.array("Q", block):
                                if entry >> 63:
                                    frames.add(entry & PFN_MASK)
                        page += count
        except OSError:
            continue
    return len(frames) * PAGE // 1024


def cpu_seconds(pids):
    """User and system time the processes have used so far."""
    total = 0
    for pid in pids:
        fields = _stat_fields(pid)
        if fields:
            total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


# --- one launch --------------------------------------------------------------------------------------

class Launch:
    def __init__(self, desktop, name, program, probe, settle, env_overrides, service=None):
        # Each program keeps its own data and cache folders from launch to launch, as it would on a
        # user's machine; the warm-up launch fills them.
        self.home = os.path.join(desktop.home, "program-" + name)
        env = dict(desktop.env)
        env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
        for key in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
            env[key] = os.path.join(self.home, key.lower())
            os.makedirs(env[key], mode=0o700, exist_ok=True)
        self.probe_log = os.path.join(self.home, "probe.log")
        if os.path.exists(self.probe_log):
            os.unlink(self.probe_log)
        env["LD_PRELOAD"] = probe
        env["TOVU_BENCH_PROBE"] = self.probe_log
        env.update(env_overrides)
        if service is not None:
            service.write_auth(data_folder(env["XDG_DATA_HOME"]))
        self.settle = settle
        self.ready_ns = None
        self.stderr = open(os.path.join(self.home, "stderr.txt"), "wb")
        self.started_ns = time.monotonic_ns()
        self.process = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=self.stderr, env=env,
                                        start_new_session=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.process.stdout:
            if self.ready_ns is None and raw.decode("utf-8", "replace").rstrip("\n") == READY_LINE:
                self.ready_ns = time.monotonic_ns()

    def loads(self):
        try:
            with open(self.probe_log) as f:
                return [int(line.split()[1]) for line in f if line.startswith("load-finished ")]
        except OSError:
            return []

    def measure(self, timeout=30):
        """{'start': s, 'cpu': s, 'ready': s or None, 'rss': kB, 'pss': kB, 'uss': kB, 'tree': kB, 'rows': [...]}."""
        deadline = self.started_ns + int(timeout * 1e9)
        while len(self.loads()) < PAGES:
            if self.process.poll() is not None:
                raise RuntimeError("the program ended (code %s) before both pages loaded: %s"
                                   % (self.process.returncode, self._stderr_text()))
            if time.monotonic_ns() > deadline:
                raise RuntimeError("both pages did not load within %ss: %s" % (timeout, self._stderr_text()))
            time.sleep(0.005)
        start = (sorted(self.loads())[PAGES - 1] - self.started_ns) / 1e9
        cpu = cpu_seconds(process_tree(self.process.pid))
        wait = self.started_ns / 1e9 + self.settle - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        self.tree = process_tree(self.process.pid)
        rss, pss, uss, rows = memory_of(self.tree)
        cells = breakdown_of(self.process.pid, self.tree)
        tree = tree_footprint_kb(self.tree)
        ready = None if self.ready_ns is None else (self.ready_ns - self.started_ns) / 1e9
        return {"start": start, "cpu": cpu, "ready": ready, "rss": rss, "pss": pss, "uss": uss, "tree": tree,
                "rows": rows, "cells": cells}

    def _stderr_text(self):
        self.stderr.flush()
        with open(self.stderr.name, "rb") as f:
            return f.read().decode("utf-8", "replace")[-2000:]

    def stop(self):
        tree = process_tree(self.process.pid) if self.process.poll() is None else getattr(self, "tree", [])
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        for pid in tree:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        # The next launch starts once every process of this one is gone.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and any(os.path.exists("/proc/%d" % p) for p in tree):
            time.sleep(0.02)
        self.reader.join(timeout=5)
        self.stderr.close()


# --- sizes -------------------------------------------------------------------------------------------

def file_size_line(path):
    size = os.path.getsize(path)
    stripped = None
    if shutil.which("strip"):
        with tempfile.TemporaryDirectory() as tmp:
            copy = os.path.join(tmp, "stripped")
            if subprocess.run(["strip", "-o", copy, path], capture_output=True).returncode == 0:
                stripped = os.path.getsize(copy)
    text = "%s: %.2f MB" % (os.path.relpath(path, ROOT), size / 1e6)
    if stripped is not None:
        text += " (%.2f MB stripped)" % (stripped / 1e6)
    return text


def asset_table_line(build_dir):
    """The packer's generated table source lists every entry as {"path", offset, compressed, plain}."""
    source = None
    for folder, _, files in os.walk(build_dir):
        if "embedded_asset_description.cpp" in files:
            source = os.path.join(folder, "embedded_asset_description.cpp")
            break
    if source is None:
        return "asset table: no embedded_asset_description.cpp under %s" % build_dir
    with open(source) as f:
        text = f.read()
    entries = re.findall(r'\{"(/[^"]*)", (\d+), (\d+), (\d+)\}', text)
    compressed = sum(int(e[2]) for e in entries)
    plain = sum(int(e[3]) for e in entries)
    return "asset table (%s): %d entries, %.2f MB compressed, %.2f MB plain" % (
        os.path.relpath(source, ROOT), len(entries), compressed / 1e6, plain / 1e6)


# --- report ------------------------------------------------------------------------------------------

def ratio(a, b):
    return a / b if b else float("nan")


def median(values):
    return statistics.median(values) if values else None


def print_breakdown(summary, names):
    """Where each program's memory sits, PSS / USS in MB (medians per cell), programs side by side."""
    print("Where the memory sits: PSS / USS MB per process and kind of mapping (anon: anonymous memory, "
          "JS heaps and")
    print(" WebKit's allocators; heap: malloc's [heap]; shm: shared memory, the frames' buffers; file: "
          "libraries, data files)")
    width = max(14, max(len(n) for n in names))
    print("%-16s" % "" + "".join("%*s" % (width + 2, n) for n in names))
    cells = set().union(*(summary[n]["cells"] for n in names))
    for role in [r for r, _ in ROLES] + ["other"]:
        for kind in KINDS + ("all",):
            keys = [(role, k) for k in KINDS] if kind == "all" else [(role, kind)]
            if not any(key in cells for key in keys):
                continue
            row = []
            for n in names:
                pss = sum(summary[n]["cells"].get(key, (0, 0))[0] for key in keys)
                uss = sum(summary[n]["cells"].get(key, (0, 0))[1] for key in keys)
                row.append("%*s" % (width + 2, "%.1f / %.1f" % (pss, uss)))
            print("%-16s" % ("%s %s" % (role, kind)) + "".join(row))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="timed launches of each program (default 5)")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds after exec when memory is read")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--tovu", help="the shell (default BUILD_DIR/tovu)")
    parser.add_argument("--extra", action="append", default=[], metavar="NAME=PROGRAM",
                        help="another program to measure beside the others (e.g. a variant of the shell)")
    parser.add_argument("--env", action="append", default=[], metavar="KEY=VALUE",
                        help="set in every launch's environment")
    parser.add_argument("--verbose", action="store_true", help="print every launch and its processes")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)

    build = os.path.abspath(args.build_dir)
    probe = os.path.join(build, "bench", "startup", "libtovu_load_probe.so")
    programs = [("plain", os.path.join(build, "bench", "startup", "ref_plain")),
                ("tuned", os.path.join(build, "bench", "startup", "ref_tuned")),
                (FAIR, os.path.join(build, "bench", "startup", "ref_" + FAIR)),
                ("tovu", os.path.abspath(args.tovu) if args.tovu else os.path.join(build, "tovu"))]
    for extra in args.extra:
        name, _, path = extra.partition("=")
        programs.append((name, os.path.abspath(path)))
    for _, path in programs + [("probe", probe)]:
        if not os.path.exists(path):
            sys.exit("not built: %s (build the targets tovu, ref_plain, ref_tuned, ref_tuned_composited, "
                     "tovu_load_probe)" % path)
    env_overrides = dict(item.split("=", 1) for item in args.env)
    gpu = has_render_node()
    env_of = {name: env_overrides for name, _ in programs}
    # The fair reference renders as the shell does.
    env_of[FAIR] = shell_rendering(env_overrides)

    results = {name: [] for name, _ in programs}
    desktop = Desktop()
    try:
        with SignedIn(build) as service:
            for round_number in range(args.runs + 1):  # round 0 warms the page cache and is not counted
                for name, path in programs:
                    signed_in = None if name in REFERENCES else service
                    launch = Launch(desktop, name, path, probe, args.settle, env_of[name], signed_in)
                    try:
                        figures = launch.measure()
                    finally:
                        launch.stop()
                    if signed_in is not None and figures["ready"] is None:
                        # Signed out, or stopped at an error screen: the figures would not be the overlay's.
                        raise RuntimeError("%s did not print %r within %.0f s of exec" % (name, READY_LINE, args.settle))
                    if round_number == 0:
                        continue
                    results[name].append(figures)
                    if args.verbose:
                        ready = "" if figures["ready"] is None else " ready %.3f s" % figures["ready"]
                        print("run %d %-8s start %.3f s  CPU %.2f s%s  RSS %.1f MB  PSS %.1f MB  USS %.1f MB  tree %.1f MB" % (
                            round_number, name, figures["start"], figures["cpu"], ready, figures["rss"] / 1024,
                            figures["pss"] / 1024, figures["uss"] / 1024, (figures["tree"] or 0) / 1024))
                        for comm, rss, pss, uss in figures["rows"]:
                            print("      %-16s RSS %7.1f MB  PSS %7.1f MB  USS %7.1f MB" % (
                                comm, rss / 1024, pss / 1024, uss / 1024))
    finally:
        desktop.close()

    summary = {}
    for name, _ in programs:
        runs = results[name]
        summary[name] = {
            "start": median([r["start"] for r in runs]),
            "start_min": min(r["start"] for r in runs),
            "start_max": max(r["start"] for r in runs),
            "cpu": median([r["cpu"] for r in runs]),
            "ready": median([r["ready"] for r in runs if r["ready"] is not None]),
            "rss": median([r["rss"] for r in runs]) / 1024,
            "pss": median([r["pss"] for r in runs]) / 1024,
            "uss": median([r["uss"] for r in runs]) / 1024,
            "tree": median([r["tree"] or 0 for r in runs]) / 1024,
            "processes": median([len(r["rows"]) for r in runs]),
            "cells": {cell: tuple(median([r["cells"].get(cell, (0, 0))[i] for r in runs]) / 1024 for i in (0, 1))
                      for cell in set().union(*(r["cells"] for r in runs))},
        }

    print("Start-up, median of %d launches each (memory %.0f s after exec, whole process tree)" % (args.runs, args.settle))
    print("(start: exec to both pages loaded; CPU: the tree's user+system time by then; ready: exec to %r;" % READY_LINE)
    print(" tree: the tree's physical pages counted once, which unlike PSS and USS other programs do not move)")
    width = max(8, max(len(name) for name, _ in programs))
    print("%-*s %8s %13s %6s %8s %8s %8s %8s %8s %6s %11s %9s %10s" % (
        width, "program", "start s", "min..max s", "CPU s", "ready s", "RSS MB", "PSS MB", "USS MB", "tree MB",
        "procs", "start/plain", "PSS/plain", "tree/plain"))
    plain = summary["plain"]
    for name, _ in programs:
        s = summary[name]
        ready = "-" if s["ready"] is None else "%.3f" % s["ready"]
        print("%-*s %8.3f %13s %6.2f %8s %8.1f %8.1f %8.1f %8.1f %6d %11.2f %9.2f %10.2f" % (
            width, name, s["start"], "%.2f..%.2f" % (s["start_min"], s["start_max"]), s["cpu"], ready, s["rss"],
            s["pss"], s["uss"], s["tree"], s["processes"], ratio(s["start"], plain["start"]), ratio(s["pss"], plain["pss"]),
            ratio(s["tree"], plain["tree"])))
    tovu = summary["tovu"]
    print()
    print_breakdown(summary, [name for name, _ in programs])
    print()
    print("%s painted %s" % (FAIR, "as WebKitGTK chooses (a GPU render node exists)" if gpu else
                             "on the CPU in shared-memory buffers, as the shell does without a GPU render node"))
    for other in REFERENCES:
        ref = summary[other]
        print("tovu/%s: start %.2f, CPU %.2f, RSS %.2f, PSS %.2f, USS %.2f, tree %.2f" % (
            other, ratio(tovu["start"], ref["start"]), ratio(tovu["cpu"], ref["cpu"]), ratio(tovu["rss"], ref["rss"]),
            ratio(tovu["pss"], ref["pss"]), ratio(tovu["uss"], ref["uss"]), ratio(tovu["tree"], ref["tree"])))
    for what, label in (("start", "start time"), ("pss", "PSS"), ("tree", "memory (tree, as PSS alone)")):
        value = ratio(tovu[what], plain[what])
        print("target tovu/plain %s <= 1.00: %s (%.2f)" % (label, "met" if value <= 1.0 else "NOT met", value))
    for what, label in (("uss", "USS"), ("tree", "memory (tree)")):
        value = ratio(tovu[what], summary[FAIR][what])
        print("target tovu/%s %s <= 1.00: %s (%.2f)" % (FAIR, label, "met" if value <= 1.0 else "NOT met", value))
    print()
    print(file_size_line(dict(programs)["tovu"]))
    print(asset_table_line(build))


if __name__ == "__main__":
    main()
