#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a fixed time, seeded from the
# bundled examples and the test fixtures. Fails on the first crash, leak,
# sanitizer finding or timeout; the input that caused it is left in the
# working directory as crash-*/leak-*/timeout-*.
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2

seeds_for() {
  case "$1" in
    rdata) find examples testdata -name '*.RData' -o -name '*.Rdata' ;;
    minfo) find examples testdata -name '*.MInfo' ;;
    mssd) find fuzz/seeds/mssd examples testdata -name '*.MSSD' ;;
    mass) echo examples/mass_study.txt; find testdata/mass -type f 2>/dev/null ;;
    raremetal) ls examples/raremetal_*.txt; find testdata/raremetal_in -type f 2>/dev/null ;;
    script) echo examples/studies.txt; find testdata -name '*script*' -type f ;;
    alleles) echo examples/alleles.txt; find testdata/alleles -type f 2>/dev/null ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in rdata minfo mssd mass raremetal script alleles; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  seeds_for "$target" | while read -r seed; do
    [ -f "$seed" ] && cp "$seed" "$corpus/" || true
  done
  echo "== fuzzing $target for ${seconds}s ($(ls "$corpus" | wc -l) seeds)"
  "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=4096 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
done
