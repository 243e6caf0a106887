#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the game and runs it, in run/.
#   scripts/run.sh                   the game (the client); needs a display
#   scripts/run.sh --server [ARG...] the server (Ctrl+C stops it), given ARG...;
#                                    "--server --init" runs the server's set-up
set -euo pipefail
cd "$(dirname "$0")/.."

mode=client
server_args=()
case "${1:-}" in
  "") ;;
  --server) mode=server; shift; server_args=("$@") ;;
  *) echo "usage: scripts/run.sh [--server [--init]]" >&2; exit 2 ;;
esac
if [ "$mode" = client ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to open the game's window on; run the server with 'scripts/run.sh --server', or the client without a screen with 'xvfb-run -a scripts/run.sh'." >&2
  exit 1
fi

# The set-up and the build never read the standard input: it is the server's,
# for a set-up from a pipe ("printf ... | scripts/run.sh --server --init").
# build/ is the folder scripts/test.sh's first pass tests in, configured the
# same way (tests stay on), so neither script undoes the other's build; this
# one builds only the two programs.
generator=()
if [ ! -f build/CMakeCache.txt ] && command -v ninja > /dev/null; then generator=(-G Ninja); fi
{
  ./scripts/setup.sh
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKB_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" > /dev/null
  cmake --build build -j"$(nproc)" --target kettlebrim-server kettlebrim-client
} < /dev/null
mkdir -p run
# The client reads "assets" from its working directory: the generated one.
ln -sfn ../build/assets run/assets
cd run
if [ "$mode" = server ]; then exec ../build/kettlebrim-server "${server_args[@]}"; fi
exec ../build/kettlebrim-client
