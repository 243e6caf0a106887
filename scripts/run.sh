#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the game and runs it, in run/.
#   scripts/run.sh            the game (the client); needs a display
#   scripts/run.sh --server   the server (Ctrl+C stops it)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=client
case "${1:-}" in
  "") ;;
  --server) mode=server ;;
  *) echo "usage: scripts/run.sh [--server]" >&2; exit 2 ;;
esac
if [ "$mode" = client ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to open the game's window on; run the server with 'scripts/run.sh --server', or the client without a screen with 'xvfb-run -a scripts/run.sh'." >&2
  exit 1
fi

./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKB_BUILD_TESTS=OFF > /dev/null
cmake --build build -j"$(nproc)" --target kettlebrim-server kettlebrim-client
mkdir -p run
# The client reads "assets" from its working directory: the generated one.
ln -sfn ../build/assets run/assets
cd run
exec "../build/kettlebrim-$mode"
