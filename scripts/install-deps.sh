#!/usr/bin/env bash
# Installs the Debian 12 packages the library, its tools, tests and benchmarks need.
# Runs apt-get through sudo when not root; does nothing for packages already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang clang-format python3
  qt6-base-dev libgl-dev
  qt6-tools-dev libqt6opengl6-dev
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgeographiclib-dev geographiclib-tools
  libproj-dev proj-bin
  libsqlite3-dev
  nlohmann-json3-dev
  gdal-bin libgdal-dev
  poppler-utils
  xvfb xauth
  locales tzdata fonts-dejavu-core fonts-droid-fallback
  marble-qt-data
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The number texts are tested under a locale whose decimal separator is a comma.
if ! locale -a 2> /dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "install-deps: generating the de_DE.UTF-8 locale"
  $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen > /dev/null
  $SUDO locale-gen > /dev/null
fi
