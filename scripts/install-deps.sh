#!/usr/bin/env bash
# Installs the Debian packages Kestle needs: `install-deps.sh run` what building the engine and
# its package builder and playing a game need (`make run`); `install-deps.sh test` (the default)
# that and what the tests, the benchmarks and the fuzz replay need as well (`make test`).
# Idempotent: asks apt only for what is missing, and says nothing when all is present.
set -euo pipefail

set_name=${1:-test}

run_packages=(
  # compiler and build (g++ and make alone: build-essential adds dpkg-dev, which brings Perl)
  g++ make cmake ninja-build pkg-config
  # engine libraries, and the package builder's
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev libbz2-dev libzip-dev libjson-c-dev
  libfreetype-dev libogg-dev libvorbis-dev libsdl2-dev libepoxy-dev
  libgl1-mesa-dri libegl1 libegl-mesa0 libcurl4-openssl-dev libssl-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libbox2d-dev
  uuid-dev
  # Direct3D shader bytecode to GLSL
  libvkd3d-dev libvkd3d-headers libvkd3d-shader1 libspirv-cross-c-shared-dev
  # the validator of the SPIR-V between the two (its library, static, and headers)
  spirv-tools
  # the programs a game may open: documents and URLs, dialogs
  xdg-utils zenity
)

test_packages=(
  # faster rebuilds and links, the asan tree's and the fuzz targets' compiler with its sanitizer
  # runtimes and the symbolizer their reports' stacks are named by, the CI timing's clone
  ccache mold clang libclang-rt-14-dev llvm-14 git
  # tests, benchmarks and the outside programs they compare against
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-numpy python3-fonttools libglm-dev libboost-dev lua5.4 luajit nodejs node-ws tzdata libmurmurhash-dev
  xvfb xfonts-base xdotool libx11-dev imagemagick pngcheck giflib-tools libjpeg-turbo-progs fonts-dejavu-core
  nginx curl socat zip love openssl vorbis-tools sox sound-theme-freedesktop valgrind
  vkd3d-compiler
)

case "$set_name" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

# One dpkg-query for the whole list: a query per package costs seconds on a busy machine, and
# `make run` asks every time.
statuses=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
declare -A installed=()
while read -r name status; do
  if [ "$status" = "ii" ]; then installed[$name]=1; fi
done <<< "$statuses"
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
