#!/usr/bin/env bash
# Sets everything up, builds, and runs MarovinBoard with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup
scripts/build >&2
exec build/src/MarovinBoard "$@"
