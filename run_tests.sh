#!/usr/bin/env bash
# Builds Corvane (Release, in build/) and runs every test. Installs the Debian
# packages the build and the tests need when they are missing. Exits non-zero
# when anything fails.
set -euo pipefail
cd "$(dirname "$0")"

./install_packages.sh cmake g++ make libgtest-dev zlib1g-dev r-base-core \
  r-cran-matrix clang libclang-rt-14-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2
