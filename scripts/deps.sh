#!/usr/bin/env bash
# Installs the Debian packages the build needs; packages already present are not touched.
set -euo pipefail
PACKAGES=(
  g++ cmake ninja-build pkg-config ccache python3
  libboost-all-dev libpoco-dev libssl-dev nlohmann-json3-dev libmsgpack-cxx-dev
  librapidxml-dev libutfcpp-dev robin-map-dev libhunspell-dev hunspell-en-us
  zlib1g-dev libpng-dev libjpeg-dev libsqlite3-0 libsqlite3-dev
  libsndfile1 libsndfile1-dev libfftw3-dev libresample1-dev
  juce-modules-source juce-tools
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libfreetype-dev
  libfontconfig-dev libasound2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  fonts-dejavu-core fonts-inter fonts-font-awesome python3-fonttools
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-utils imagemagick
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
