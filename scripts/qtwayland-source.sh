#!/usr/bin/env bash
# Unpacks the source of the installed Qt Wayland client library into BUILD/qtwayland-source,
# for its private headers: the bar's layer surface on Wayland is a shell integration of Qt's,
# and Debian ships those headers with no package. The source is Debian's own package of the
# very version installed, so the headers match the library the program loads.
#
# Exits 0 with the folder in place, or 1 saying why it is not; the build goes on either way,
# without the layer surface in the second case.
set -euo pipefail
build=${1:?usage: $0 BUILD_FOLDER}
mkdir -p "$build"
build=$(cd "$build" && pwd)
target="$build/qtwayland-source"

version=$(dpkg-query -W -f='${Version}' qt6-wayland-dev 2>/dev/null || true)
if [ -z "$version" ]; then
    echo "qtwayland-source: qt6-wayland-dev is not installed; no layer surface." >&2
    exit 1
fi
if [ -f "$target/.version" ] && [ "$(cat "$target/.version")" = "$version" ]; then
    exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# apt-get source needs a source entry for the release the library comes from.
list=/etc/apt/sources.list.d/tenmado-sources.sources
if ! apt-get source --print-uris --only-source qt6-wayland="$version" >/dev/null 2>&1; then
    . /etc/os-release
    if [ ! -f "$list" ]; then
        "${sudo[@]}" tee "$list" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME:-bookworm}
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    fi
    "${sudo[@]}" apt-get update -qq || true
    # Where apt's own unprivileged user may not run the signature check, the lists stay as
    # they were; the same check then runs as the user who asked.
    if ! apt-get source --print-uris --only-source qt6-wayland="$version" >/dev/null 2>&1; then
        "${sudo[@]}" apt-get -o APT::Sandbox::User="$(id -un)" update -qq || true
    fi
fi

work="$build/qtwayland-fetch"
rm -rf "$work"
mkdir -p "$work"
if ! (cd "$work" && apt-get source -qq --only-source qt6-wayland="$version" >apt-source.log 2>&1); then
    echo "qtwayland-source: could not get the source of qt6-wayland $version; no layer surface." >&2
    tail -n 5 "$work/apt-source.log" >&2 || true
    exit 1
fi
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-wayland-*' | head -n 1)
upstream=${version%-*}
upstream=${upstream#*:}
if [ -z "$unpacked" ] || [ ! -d "$unpacked/src/client" ]; then
    echo "qtwayland-source: the source of qt6-wayland $version did not unpack; no layer surface." >&2
    exit 1
fi
rm -rf "$target"
mv "$unpacked" "$target"
echo "$upstream" >"$target/.upstream"
echo "$version" >"$target/.version"
rm -rf "$work"
