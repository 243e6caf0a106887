#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the game and runs it.
#   scripts/run.sh            the server, in the folder run/ (Ctrl+C stops it)
#   scripts/run.sh --server   the same
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKB_BUILD_TESTS=OFF > /dev/null
cmake --build build -j"$(nproc)" --target kettlebrim-server kettlebrim-client
mkdir -p run
# The client reads "assets" from its working directory: the generated one.
ln -sfn ../build/assets run/assets
cd run
exec ../build/kettlebrim-server
