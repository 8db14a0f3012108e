#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing, so that a second run costs nothing.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    libcurl4-openssl-dev libssl-dev curl
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev
    libcli11-dev libcpp-httplib-dev libgtest-dev
    libsqlite3-dev sqlite3 libxml2-dev libpcre2-dev
    xvfb xauth fonts-dejavu-core
    desktop-file-utils appstream dpkg-dev file lintian
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]} > 0)); then
    echo "Installing missing packages: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
