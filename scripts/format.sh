#!/usr/bin/env bash
# Formats the sources in place: clang-format over the native code, the front end's formatter over the
# front end. scripts/check-format.sh checks without writing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/format-files.sh

mapfile -t files < <(native_sources)
if ((${#files[@]})); then
  clang-format -i "${files[@]}"
fi
(cd frontend && npm run --silent format)
