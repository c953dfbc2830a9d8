#!/usr/bin/env bash
# Installs the Debian packages the build needs; packages already present are not touched.
set -euo pipefail
PACKAGES=(
  g++ cmake ninja-build pkg-config ccache python3
  libboost-dev libboost-filesystem-dev libpoco-dev
  librapidxml-dev libutfcpp-dev robin-map-dev
  libsndfile1 libsndfile1-dev libfftw3-dev libresample1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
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
