#!/usr/bin/env bash
# Installs the Debian packages the build, the program and its tests need, if any is missing.
set -euo pipefail
packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libglib2.0-dev libxcb1-dev libxcb-xinput-dev libxcb-sync-dev libx11-dev libqt6svg6
    fonts-ipafont-gothic fonts-dejavu-extra
    xvfb openbox trayer xdotool x11-utils imagemagick python3
    dbus-daemon dbus-bin libglib2.0-bin lxqt-panel xfce4-panel gvfs
    xfwm4 fluxbox i3-wm tint2 wmctrl
    x11-xserver-utils
    desktop-file-utils dpkg-dev man-db lintian appstream dex
    clang libclang-rt-14-dev
    acl attr dosfstools fusefat
    qt6-wayland qt6-wayland-dev qt6-wayland-dev-tools qt6-base-private-dev
    libwayland-dev wayland-protocols
    sway grim waybar weston mutter kwin-wayland xwayland
    wine wine64 icoutils gcc-mingw-w64-x86-64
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
