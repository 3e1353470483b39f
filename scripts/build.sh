#!/usr/bin/env bash
# Builds zel (optimised, with debug information) into build/release: the
# same build, with the same options, that scripts/test.sh tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/builds.sh
cmake -S . -B build/release -G Ninja "${ZEL_RELEASE_OPTIONS[@]}" >/dev/null
cmake --build build/release --target zel
