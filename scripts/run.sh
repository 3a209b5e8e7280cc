#!/usr/bin/env bash
# Sets everything up, builds Tovu and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build build
exec ./build/tovu
