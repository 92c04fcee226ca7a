#!/usr/bin/env bash
# Sets everything up, builds, and runs MarovinBoard with the given arguments. Relative paths in
# the arguments are taken from the folder the command was started in.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup"
"$root/scripts/build" >&2
exec "$root/build/src/MarovinBoard" "$@"
