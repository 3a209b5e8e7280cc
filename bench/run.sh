#!/bin/sh
# Builds what the benchmarks need and runs every benchmark under bench/, printing their figures.
#   bench/run.sh            (BUILD_DIR=build by default; STARTUP_RUNS=5 launches per program)
# The soak benchmark is left out (it runs for half an hour): python3 bench/soak/run.py.
# Sets everything up first, as scripts/run.sh and scripts/test.sh do: the start-up and bridge benchmarks
# need Xvfb, openbox, dbus-daemon and dunst (as the e2e tests do), which scripts/deps.sh installs.
# Each benchmark script runs on a loopback of its own (tests/e2e/own_network.py, entered when it imports
# the harness or the stand-in), so a Tovu and its stand-in running on the build's port leave it be.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
cd "$root"

# The Debian and npm packages the build and the benchmarks need (the front end's build runs Vite).
bash scripts/deps.sh

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  # The preset's settings, in the folder asked for (the preset alone would configure build/).
  cmake --preset default -B "$build"
fi
targets="tovu ref_plain ref_tuned ref_tuned_composited tovu_load_probe tovu_frame_count bench_bridge"
if cmake --build "$build" --target help | grep -q '^bench_store:'; then
  targets="$targets bench_store"
fi
# shellcheck disable=SC2086
cmake --build "$build" --target $targets

status=0
# Each benchmark's output is shown as it runs and kept, so that its verdicts ("...: met", "...: NOT met",
# "...: not known") end the run in one table.
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
run_bench() {  # NAME COMMAND...
  name=$1
  shift
  echo
  echo "== $name"
  kept=$results/$(printf '%s' "$name" | tr '/' '_')
  printf '%s\n' "$name" >>"$results/order"
  { "$@" 2>&1 || echo "$?" >"$kept.code"; } | tee "$kept.out"
  if [ -f "$kept.code" ]; then status=1; fi
}

run_bench bench/startup python3 bench/startup/run.py --build-dir "$build" --runs "${STARTUP_RUNS:-5}"
run_bench bench/bridge python3 bench/bridge/run.py --build-dir "$build"
for script in bench/*/run.py; do
  case $script in bench/startup/run.py|bench/bridge/run.py|bench/soak/run.py) continue ;; esac
  run_bench "$(dirname "$script")" python3 "$script" --build-dir "$build"
done
if [ -x "$build/bench/store/bench_store" ]; then
  run_bench bench/store "$build/bench/store/bench_store"
fi

echo
echo "== targets, every benchmark's, met or not"
while read -r name; do
  kept=$results/$(printf '%s' "$name" | tr '/' '_')
  verdicts=$(grep -E ': (met|NOT met|not known)' "$kept.out" || true)
  if [ -n "$verdicts" ]; then
    printf '%s\n' "$verdicts" | sed "s|^|$(printf '%-14s' "$name") |"
  fi
  if [ -f "$kept.code" ]; then
    printf '%-14s ended with code %s%s\n' "$name" "$(cat "$kept.code")" "$([ -n "$verdicts" ] || echo ', no verdict')"
  fi
done <"$results/order"
exit $status
