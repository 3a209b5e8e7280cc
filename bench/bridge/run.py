#!/usr/bin/env python3
"""Bridge round-trip benchmark.

Runs build/bench/bridge/bench_bridge (the shell itself, serving a page of its own) on a virtual
desktop (tests/e2e/harness.py). The page times 10,000 sequential `log_message` calls from the moment it
posts the message until it has read the reply, beside 10,000 promises it resolves itself with a reply
of the same shape (the reference) and 10,000 calls of a name the shell does not know, and reports the
samples through the bridge. This prints the median and p99 of each.

The page's clock (performance.now()) moves in 1 ms steps in WebKit; each call is timed from a step
edge and the part of the last step is read off a calibrated count of clock reads (see page/bench.js).
The reference's figures show the error of that method (about 0.01 ms).

    bench/bridge/run.py [--build-dir build]
"""

import argparse
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import Desktop  # noqa: E402

import subprocess  # noqa: E402

RESULT_PART = "[webview:info] bench-bridge part "
RESULT_END = "[webview:info] bench-bridge end"
FAILURE_PREFIX = "[webview:error] bench-bridge failed: "
TARGET_MEDIAN_MS = 0.5


def percentile(sorted_values, fraction):
    """Nearest-rank percentile of an ascending list."""
    rank = max(1, int(-(-fraction * len(sorted_values) // 1)))  # ceil
    return sorted_values[min(rank, len(sorted_values)) - 1]


def summary(samples):
    values = sorted(samples)
    return {"median": percentile(values, 0.5), "p99": percentile(values, 0.99),
            "mean": sum(values) / len(values), "max": values[-1]}


def wait_for_report(output_path, process, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(output_path, "rb") as f:
            parts = []
            for raw in f:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                if line.startswith(RESULT_PART):
                    parts.append(line[len(RESULT_PART):])
                if line == RESULT_END:
                    return json.loads("".join(parts))
                if line.startswith(FAILURE_PREFIX):
                    raise RuntimeError(line)
        if process.poll() is not None:
            raise RuntimeError("the program ended (code %s) without a report" % process.returncode)
        time.sleep(0.2)
    raise RuntimeError("no report within %ss" % timeout)


def measure(program, timeout, failures):
    """One run of bench_bridge on a fresh desktop: the page's report, or None after noting the failure."""
    desktop = Desktop()
    try:
        # The page's 10,000 log lines go to a file, so that a slow reader never holds the shell back.
        output_path = os.path.join(desktop.home, "stdout.txt")
        error_path = os.path.join(desktop.home, "stderr.txt")
        with open(output_path, "wb") as out, open(error_path, "wb") as err:
            process = subprocess.Popen([program], stdout=out, stderr=err, env=desktop.env, start_new_session=True)
            try:
                return wait_for_report(output_path, process, timeout)
            except RuntimeError as error:
                with open(error_path, "rb") as f:
                    stderr = f.read().decode("utf-8", "replace")[-3000:].strip()
                failures.append("%s%s" % (error, "; stderr: " + stderr if stderr else ""))
                return None
            finally:
                process.kill()
                process.wait()
    finally:
        desktop.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--timeout", type=float, default=180)
    parser.add_argument("--attempts", type=int, default=3,
                        help="runs to try when the program ends early (each failure is printed)")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    program = os.path.join(os.path.abspath(args.build_dir), "bench", "bridge", "bench_bridge")
    if not os.path.exists(program):
        sys.exit("not built: %s (build the target bench_bridge)" % program)

    report, failures = None, []
    for _ in range(args.attempts):
        report = measure(program, args.timeout, failures)
        if report is not None:
            break
    for failure in failures:
        print("bench_bridge failed: %s" % failure)
    if report is None:
        sys.exit("no report in %d attempts" % args.attempts)

    bridge = summary(report["bridge"]["samples_ms"])
    reference = summary(report["reference"]["samples_ms"])
    calls = report["calls"]
    print("Bridge round trip, %d sequential calls each (page timer step %.3f ms)" % (calls, report["timer_step_ms"]))
    print("%-40s %10s %10s %10s %10s %12s" % ("", "median ms", "p99 ms", "mean ms", "max ms", "calls/s"))
    unknown = summary(report["unknown"]["samples_ms"])
    rows = (("log_message through the bridge", bridge, report["bridge"]["wall_ms"]),
            ("unknown command, rejected by the shell", unknown, report["unknown"]["wall_ms"]),
            ("promise resolved by the page (ref.)", reference, report["reference"]["wall_ms"]))
    for name, s, wall in rows:
        print("%-40s %10.4f %10.4f %10.4f %10.3f %12.0f" % (name, s["median"], s["p99"], s["mean"], s["max"],
                                                             calls / (wall / 1000.0)))
    print("(calls/s: back to back, without the timing; the reference's figures show the timing's own error)")
    print("bridge minus reference, median: %.4f ms" % (bridge["median"] - reference["median"]))
    print("target median round trip < %.1f ms: %s (%.4f ms)" % (
        TARGET_MEDIAN_MS, "met" if bridge["median"] < TARGET_MEDIAN_MS else "NOT met", bridge["median"]))


if __name__ == "__main__":
    main()
