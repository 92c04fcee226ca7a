#!/usr/bin/env bash
# Sets everything up, builds, and runs every test; non-zero exit on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build
cd build
ctest --output-on-failure -j"$(nproc)"
