#!/usr/bin/env bash
# Sets everything up, builds Tovu and starts it. A build for the default web-service address gets the
# local stand-in (tools/webservice) started beside it when nothing answers there yet, and ended with Tovu.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build build

default_web_base_url="http://127.0.0.1:18790"
web_base_url=$(sed -n 's/^TOVU_WEB_BASE_URL:[A-Z]*=//p' build/CMakeCache.txt)
listening() { (exec 3<>/dev/tcp/127.0.0.1/18790) 2>/dev/null; }
if [[ "$web_base_url" != "$default_web_base_url" ]] || listening; then
  exec ./build/tovu
fi

python3 tools/webservice/server.py --host 127.0.0.1 --port 18790 >build/webservice.log 2>&1 &
stand_in=$!
trap 'kill "$stand_in" 2>/dev/null || true; wait "$stand_in" 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  listening && break
  if ! kill -0 "$stand_in" 2>/dev/null; then
    echo "The web service stand-in did not start; see build/webservice.log." >&2
    exit 1
  fi
  sleep 0.1
done
echo "Web service stand-in on $default_web_base_url (log: build/webservice.log)." >&2
status=0
./build/tovu || status=$?
exit "$status"
