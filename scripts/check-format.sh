#!/usr/bin/env bash
# Checks that the sources are formatted: clang-format (the root's .clang-format) over the native code,
# and the front end's own format check. Writes nothing; exits non-zero when anything would change.
# scripts/format.sh rewrites the files.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/format-files.sh

status=0
mapfile -t files < <(native_sources)
if ((${#files[@]})); then
  clang-format --dry-run -Werror "${files[@]}" || status=1
fi
if ! (cd frontend && npm run --silent format:check); then
  status=1
fi
exit "$status"
