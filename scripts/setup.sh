#!/usr/bin/env bash
# Installs what building, running and testing Tolvy needs on Debian 12. Idempotent: it installs only what
# is missing, and runs `apt-get update` once, only when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# package               reason
packages=(
  g++                   # C++20 compiler
  cmake                 # build system (3.25)
  ninja-build           # build generator used by the presets
  pkg-config            # finds GLib and WebKitGTK
  clang                 # libFuzzer targets (fuzz preset)
  libclang-rt-14-dev    # libFuzzer and sanitizer runtimes for clang
  libgcc-12-dev         # GCC's libbacktrace: file and line of panic stacks
  nlohmann-json3-dev    # JSON
  libsimdjson-dev       # fast, linear-time parsing of page input and UTF-8 checks of long strings
  libfmt-dev            # text formatting (g++ 12 has no <format>)
  libglib2.0-dev        # GLib main context that hosts the toolkit's run loop
  libcurl4-openssl-dev  # outgoing HTTP
  libssl-dev            # digests, ECDSA, PEM, AES-GCM, randomness
  libsodium-dev         # Ed25519
  libarchive-dev        # zip and tar.gz extraction
  libexpat1-dev         # XML scanning
  libgtest-dev          # unit and scenario tests
  libgmock-dev          # test doubles
  libbenchmark-dev      # benchmarks in bench/
  libcpp-httplib-dev    # loopback HTTP servers in tests only
  chromium              # real browser for the page-side tests
  libwebkit2gtk-4.1-dev # the page engine of the GTK face: the product's web view (GTK 3 API)
  xvfb                  # a display for the engine tests where there is none (CI, servers)
  xauth                 # Xvfb's access control
  libgl1-mesa-dri       # Mesa's software driver, loaded by GTK and the engine's processes under Xvfb
  curl                  # updater benchmark: the transfer baseline beside the updater's download
  openssl               # updater benchmark: the digest baseline beside the updater's verification
  libgtk-3-dev          # the toolkit's GTK face: real windows and the display's monitors
  libxrandr-dev         # window tests: the test display's monitor resized
  openbox               # window manager on the test display: minimise, maximise and full screen need one
  xserver-xorg-video-dummy # engine tests: a display of several monitors (Xorg's dummy outputs; Xvfb shows GDK one)
  xdg-utils             # xdg-open: opening URLs and files on a display, through the desktop's handlers
  file                  # xdg-mime tells a file's type with it where no desktop environment runs (engine tests)
  libglib2.0-bin        # gdbus: revealing a file through the file manager's bus interface
  libxtst-dev           # engine tests: the user's keys and clicks given through the X server
  libdbusmenu-glib-dev  # the GTK face's tray: a status item's menu exported on the session bus
  dbus-daemon           # tray tests: a private session bus, where the test plays the desktop's tray
  desktop-file-utils    # autostart tests: desktop-file-validate checks every start-at-login entry written
  weston                # Wayland session tests: a headless compositor runs the window example
  xwayland              # Wayland session tests: the X server through which windows go on a Wayland session
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js and npm build and test the page-side runtime; keep whichever Node the machine already has.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Page-side packages, pinned by package-lock.json.
for dir in runtime tests/browser; do
  if [ -f "$dir/package-lock.json" ]; then
    stamp="$dir/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  fi
done
