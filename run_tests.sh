#!/usr/bin/env bash
# Builds Corvane and runs every test: the Release build with the whole test
# suite (R included), the same suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer, the suites that run work on several threads
# built with ThreadSanitizer, and a short run of every fuzz target. Installs
# the Debian packages the build and the tests need when they are missing.
# Compiler warnings are errors in every build.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"

./install_packages.sh cmake g++ make libgtest-dev zlib1g-dev libbz2-dev liblzma-dev libhts-dev pkg-config tabix \
  r-base-core r-cran-matrix clang libclang-rt-14-dev

echo "== Release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVANE_WERROR=ON
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2

echo "== Sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer) and tests"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON \
  -DCORVANE_WERROR=ON
cmake --build build-sanitize -j2
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/testing/lsan_suppressions.txt" \
  ctest --test-dir build-sanitize --output-on-failure -j2

echo "== ThreadSanitizer build and tests (every suite but those that run R)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON \
  -DCORVANE_WERROR=ON
cmake --build build-tsan -j2
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j2 -E '^(SeqMetaRTest|FormatMatrixTest)|RLoads'

echo "== Fuzz targets (${CORVANE_FUZZ_SECONDS:-30}s each)"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_WERROR=ON
cmake --build build-fuzz -j2 --target rdata_fuzz minfo_fuzz mssd_fuzz \
  mass_fuzz raremetal_fuzz script_fuzz alleles_fuzz
fuzz/run_fuzzers.sh build-fuzz "${CORVANE_FUZZ_SECONDS:-30}"
