#!/usr/bin/env bash
# Installs the Debian packages the build, tests, benchmarks and fuzzers need; quiet when all are present.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev openssl libsdl2-dev libgmp-dev
  python3 python3-cryptography openjdk-17-jdk-headless
  libsdl2-ttf-dev fonts-liberation libcups2-dev cups-client cups-daemon cups-bsd xdg-utils uuid-dev libogg-dev libvorbis-dev
  vorbis-tools imagemagick xvfb xauth cups xclip mingw-w64-common
  libfontconfig-dev fontconfig xdotool x11-utils x11-xkb-utils xfonts-base desktop-file-utils libx11-dev
  libxfixes-dev libpng-dev libglib2.0-bin openbox
  python3-pil
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
