#!/usr/bin/env bash
# Sets everything up, builds Tovu (the program and what it needs, not the tests) and starts it. A build
# for the default web-service address runs beside the local stand-in (tools/webservice/launch.py): started
# when nothing listens there yet, with its sessions and credits kept across runs, and ended with Tovu.
# One line per stage; a stage that fails prints its whole output.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/quietly.sh

bash scripts/deps.sh
echo "Configuring the build in build/"
quietly cmake --preset default
echo "Building Tovu (the first build takes a few minutes)"
quietly cmake --build build --target tovu

default_web_base_url="http://127.0.0.1:18790"
web_base_url=$(sed -n 's/^TOVU_WEB_BASE_URL:[A-Z]*=//p' build/CMakeCache.txt)
if [[ "$web_base_url" != "$default_web_base_url" ]]; then
  echo "Starting Tovu (web service: $web_base_url)"
  exec ./build/tovu
fi
exec python3 tools/webservice/launch.py --port 18790 --log build/webservice.log -- ./build/tovu
