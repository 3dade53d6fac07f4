#!/usr/bin/env bash
# Installs what building and running need, if any is missing, builds, and starts Tenmado on the
# current display. Without a display it also installs and starts a virtual one (Xvfb, openbox,
# trayer), saves a screenshot of it and keeps everything running until Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    scripts/deps.sh run
else
    scripts/deps.sh run virtual-desktop
fi
# Without them the build leaves out the bar's layer surface on Wayland, and says so.
scripts/qtwayland-source.sh build || true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tenmado
exe="$PWD/build/tenmado"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$exe"
fi

# The same private desktop as the desktop tests', from their harness.
exec python3 tests/desktop/run_desktop.py "$exe"
