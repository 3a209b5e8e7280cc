#!/usr/bin/env bash
# Sets everything up, builds Tovu with warnings as errors and runs every test: native unit tests,
# front-end tests, page tests in a headless browser, end-to-end tests of the real program under a
# virtual display, and the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset ci >/dev/null
cmake --build build -j "$(nproc)"
if command -v clang++ >/dev/null; then
  cmake --preset fuzz >/dev/null
  cmake --build build-fuzz -j "$(nproc)" --target fuzzers
  ctest --test-dir build-fuzz --output-on-failure -R '_fuzz$'
fi
ctest --test-dir build --output-on-failure -j "$(nproc)"
