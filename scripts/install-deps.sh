#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on Debian 12.
# Idempotent: packages already present are skipped by apt-get itself.
set -euo pipefail

packages=(
  build-essential cmake ninja-build lld pkg-config git time
  clang libclang-rt-14-dev
  libssl-dev libzstd-dev zstd zlib1g-dev
  libflatbuffers-dev flatbuffers-compiler
  libtomlplusplus-dev nlohmann-json3-dev
  libopus-dev libicu-dev libsdl2-dev
  libvulkan-dev vulkan-tools glslang-dev glslang-tools spirv-tools
  mesa-vulkan-drivers vulkan-validationlayers
  libfreetype-dev libbrotli-dev libharfbuzz-dev libjpeg62-turbo-dev libpng-dev libgif-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev libayatana-appindicator3-dev xauth
  fonts-dejavu-core fonts-liberation fonts-noto-cjk libfontconfig-dev xvfb xdotool python3
  lldb
  nodejs chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
