#!/bin/sh
# Fixture: installs the build into a fresh prefix for the other install tests.
# Usage: install_prefix.sh <build dir> <prefix>
set -eu
build="$1"
prefix="$2"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix"
