#!/usr/bin/env bash
# Installs the Debian packages that building and testing need; quick when
# they are all there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config googletest libgtest-dev clang libclang-rt-14-dev
  qt6-base-dev qt6-qpa-plugins
  python3 nginx-light squid apache2-utils util-linux openssl ca-certificates
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64
  fonts-wine fonts-liberation
  qtkeychain-qt6-dev libsecret-1-0 fonts-dejavu-core xvfb xauth dbus xdotool xclip x11-apps imagemagick xfwm4
  gnome-keyring libsecret-tools python3-gi gir1.2-glib-2.0
  # The packages: made (makensis; dpkg-shlibdeps, which reads `file`) and
  # held against the distribution's own validators.
  nsis dpkg-dev file desktop-file-utils appstream man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# With recommends: Qt's xcb platform plugin, for one, is only recommended.
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
