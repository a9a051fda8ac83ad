#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and any named as arguments, when
# any is missing.
set -euo pipefail
packages=(build-essential cmake ninja-build qt6-base-dev libgtest-dev libgmock-dev clang-format
          libbenchmark-dev xvfb xauth help2man desktop-file-utils appstream lintian
          poppler-utils qt6-websockets-dev liblo-dev liblo-tools libqrencode-dev systemd "$@")
packages+=(chromium chromium-driver python3-selenium)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
