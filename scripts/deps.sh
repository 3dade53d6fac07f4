#!/usr/bin/env bash
# Installs the Debian packages the build, the program and its tests need, if any is missing.
set -euo pipefail
packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libglib2.0-dev libxcb1-dev libxcb-xinput-dev libxcb-sync-dev libx11-dev libqt6svg6
    fonts-ipafont-gothic fonts-dejavu-extra
    xvfb openbox trayer xdotool x11-utils imagemagick python3
    dbus-daemon dbus-bin libglib2.0-bin lxqt-panel xfce4-panel
    xfwm4 fluxbox i3-wm tint2 wmctrl
    desktop-file-utils dpkg-dev man-db
    clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
