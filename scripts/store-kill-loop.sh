#!/usr/bin/env bash
# Kills a process of the store service with SIGKILL in the middle of its saves, again and again (300
# times unless told otherwise), and checks after each kill that the file on disk is missing (before the
# first save) or one whole saved version. Run after a build: bash scripts/store-kill-loop.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-300}"
TOVU_STORE_KILL_ROUNDS="$rounds" build/tests/store/store_tests \
  --gtest_filter='StoreTest.AKillAtAnyMomentLeavesNoFileOrOneSavedVersion' --gtest_brief=1
