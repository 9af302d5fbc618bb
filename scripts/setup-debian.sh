#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need, only the ones
# that are missing. Safe to run again; does nothing when all are present.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    libssl-dev libsimdjson-dev libicu-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg
    libopencv-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
    libopen3d-dev libeigen3-dev libfmt-dev
    qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-shadertools-dev libqt6svg6
    qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
    qml6-module-qt-labs-folderlistmodel qml6-module-qtqml-workerscript qml6-module-qttest
    qt6-quick3d-dev qml6-module-quick3d qml6-module-quick3d-helpers
    qt6-qpa-plugins libgl1-mesa-dri xvfb xauth fonts-dejavu-core
    fonts-quicksand shared-mime-info desktop-file-utils unzip
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
