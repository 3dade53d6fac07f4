#!/usr/bin/env bash
# Unpacks the source of the installed Qt Wayland client library into BUILD/qtwayland-source,
# for its private headers: the bar's layer surface on Wayland is a shell integration of Qt's,
# and Debian ships those headers with no package. The source is Debian's own package of the
# very version installed, from whichever suite of the release it came (the release itself,
# its updates or its security updates), so the headers match the library the program loads.
#
# apt is pointed at source lists of its own in BUILD/apt-sources: the machine's apt sources
# are neither needed nor changed, and no root is needed.
#
# Exits 0 with the folder in place, or 1 saying why it is not; the build goes on either way,
# without the layer surface in the second case. Headers of another version never stay behind.
set -euo pipefail
build=${1:?usage: $0 BUILD_FOLDER}
mkdir -p "$build"
build=$(cd "$build" && pwd)
target="$build/qtwayland-source"

fail() {
    echo "qtwayland-source: $*; no layer surface." >&2
    exit 1
}

read -r package version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' \
    qt6-wayland-dev 2>/dev/null || true) || true
[ -n "${version:-}" ] || { rm -rf "$target"; fail "qt6-wayland-dev is not installed"; }
if [ -f "$target/.version" ] && [ "$(cat "$target/.version")" = "$version" ]; then
    exit 0
fi
# From here on a failure leaves no headers at all, rather than those of a version the
# installed library no longer is.
rm -rf "$target"

command -v dpkg-source >/dev/null || fail "dpkg-source (dpkg-dev) is not installed"
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || fail "/etc/os-release names no release"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -f "$keyring" ] || fail "no $keyring (debian-archive-keyring)"

apt_dir="$build/apt-sources"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename-updates main
deb-src [signed-by=$keyring] http://security.debian.org/debian-security $codename-security main
EOF
apt=(apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache")
# apt's own unprivileged user may not reach a build folder under a private home, nor run
# the signature check everywhere; the user who asked then does both.
own=(-o APT::Sandbox::User="$(id -un)")

log="$apt_dir/apt.log"
if ! "${apt[@]}" update -qq >"$log" 2>&1 && ! "${apt[@]}" "${own[@]}" update -qq >>"$log" 2>&1; then
    tail -n 5 "$log" >&2
    fail "could not read the source lists of $codename"
fi

work="$build/qtwayland-fetch"
rm -rf "$work"
mkdir -p "$work"
get_source() {
    (cd "$work" && "${apt[@]}" "$@" source -qq --only-source "$package=$version") >>"$log" 2>&1
}
if ! get_source && ! get_source "${own[@]}"; then
    tail -n 5 "$log" >&2
    rm -rf "$work"
    fail "could not get the source of $package $version from $codename, its updates or its security updates"
fi
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
upstream=${version%-*}
upstream=${upstream#*:}
if [ -z "$unpacked" ] || [ ! -d "$unpacked/src/client" ]; then
    rm -rf "$work"
    fail "the source of $package $version did not unpack"
fi
mv "$unpacked" "$target"
echo "$upstream" >"$target/.upstream"
echo "$version" >"$target/.version"
rm -rf "$work"
