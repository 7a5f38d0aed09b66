#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing Selkor need, only those that
# are missing. Without root or apt-get it only reports what is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source libsqlite3-dev sqlite3
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libxtst-dev
    libasound2-dev libgtk-3-dev libwebkit2gtk-4.0-dev libcurl4-openssl-dev
    libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    python3-mido python3-jsonschema python3-gi gir1.2-webkit2-4.0 librsvg2-bin libxml2-utils
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "Missing packages (install them as root): ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
