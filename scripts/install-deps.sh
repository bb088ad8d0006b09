#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Safe to run again:
# when everything is there it only checks. Quiet unless something fails.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  # the service client: HTTP(S) and XML
  libcurl4-openssl-dev libexpat1-dev libssl-dev
  # image library, and the picture decoders behind the datatypes and Reggae layers
  libjpeg62-turbo-dev libpng-dev libgif-dev libtiff-dev libwebp-dev libheif-dev
  # tests, benchmarks and fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev openssl
  # the locale sources localedef builds the 8-bit locales of the character-set tests from
  locales
  # albumd, the local web-album service (with OpenSSL and expat above)
  libcpp-httplib-dev
  # reference tools the image tests run against: cjpeg/djpeg, exiftool, pnmtorast/pnmtopng,
  # pamtogif/pamtotiff; tiffset, cwebp and heif-enc for the TIFF, WebP and HEIF test files
  libjpeg-turbo-progs libimage-exiftool-perl netpbm libtiff-tools webp libheif-examples
  # fonts of the GUI layer: the default family, and a small family with Japanese for the
  # characters the default lacks
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-vlgothic
  # the displays: SDL2 windows (PNG screenshots use the image library's libpng above)
  libsdl2-dev
  # the SDL display's test on a virtual X server: the server, and Xlib with XTest to click
  xvfb libx11-dev libxtst-dev
  # the remembered password's key: the desktop's Secret Service through libsecret; its tests run
  # gnome-keyring on a private D-Bus session
  libsecret-1-dev gnome-keyring dbus dbus-daemon dbus-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
  else
    echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! { $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: could not install: ${missing[*]}" >&2
  exit 1
fi
