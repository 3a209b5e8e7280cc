#!/usr/bin/env bash
# Installs everything Tovu needs to build, run and test on Debian 12: Debian packages and the front
# end's npm packages. Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake ninja-build pkg-config python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  nlohmann-json3-dev libbrotli-dev libssl-dev libgtest-dev googletest
  librsvg2-bin
  # run; Web Audio (the alarm chime) plays through GStreamer: audioconvert and audioresample from
  # -base, autoaudiosink and pulsesink (also PipeWire's PulseAudio server) from -good
  dbus dbus-x11 xdg-utils fonts-nanum fonts-noto-color-emoji
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # test: a virtual display, a window manager, a compositor, input and window tools, a notification
  # daemon, screenshots, a browser for page tests, clang for the fuzzers, a sound server whose null sink
  # the chime test records
  xvfb openbox xcompmgr xdotool wmctrl x11-utils dunst libnotify-bin imagemagick libglib2.0-bin libtk8.6 python3-tk
  chromium clang libclang-rt-14-dev pulseaudio pulseaudio-utils
  # format check
  clang-format
)

source scripts/quietly.sh

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node.js may come from elsewhere than Debian (with its own npm); take Debian's only when there is none.
if ! command -v npm >/dev/null || ! command -v node >/dev/null; then
  missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  quietly $SUDO apt-get update -qq
  quietly $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d frontend/node_modules ] || [ frontend/package-lock.json -nt frontend/node_modules/.package-lock.json ]; then
  echo "Installing the front end's npm packages (frontend/node_modules)"
  (cd frontend && quietly npm ci --no-audit --no-fund)
fi
