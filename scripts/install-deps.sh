#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Kestle needs.
# Idempotent: asks apt only for what is missing, and says nothing when all is present.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config git mold
  clang libclang-rt-14-dev
  # engine libraries
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libbz2-dev libzip-dev libjson-c-dev
  libfreetype-dev libogg-dev libvorbis-dev libsdl2-dev libepoxy-dev
  libgl1-mesa-dri libegl1 libegl-mesa0 libcurl4-openssl-dev libssl-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev uuid-dev libbox2d-dev
  xdg-utils zenity libvkd3d-dev libvkd3d-headers libvkd3d-shader1 libspirv-cross-c-shared-dev
  # tests, benchmarks and tools
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-numpy python3-fonttools libglm-dev libboost-dev lua5.4 luajit nodejs node-ws tzdata libmurmurhash-dev
  xvfb xfonts-base xdotool libx11-dev imagemagick pngcheck giflib-tools libjpeg-turbo-progs fonts-dejavu-core
  nginx curl socat zip love openssl vorbis-tools sox sound-theme-freedesktop valgrind
  vkd3d-compiler spirv-tools
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
