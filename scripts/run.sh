#!/usr/bin/env bash
# Builds the program and starts it. Until the screens exist, this runs the
# command-line tool on a demo house and says where its output went.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_TESTS=OFF -DORVEX_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target orvex

orvex=build/release/tools/orvex/orvex
documents="${ORVEX_DOCUMENTS:-$PWD/out/documents}"
mkdir -p "$documents"
echo "Documents folder: $documents"
id=$("$orvex" --documents "$documents" house demo)
echo "Saved the demo house $id in $documents/Houses/$id"
for kind in nestorvale usdz obj csv; do
    echo "Exported: $("$orvex" --documents "$documents" house export "$id" --as "$kind")"
done
