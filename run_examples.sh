#!/usr/bin/env bash
# Builds corvane.exe (Release, in build/) and converts the bundled example
# study (examples/studies.txt: the same study in all four formats) to each
# target format, writing into examples/out/<target>/ (RAREMETAL with --bgzip,
# compressed and indexed for raremetal). Installs the Debian packages the
# build needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

./install_packages.sh cmake g++ make zlib1g-dev libbz2-dev liblzma-dev libhts-dev pkg-config tabix libgtest-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target corvane

for target in MASS MetaSKAT RAREMETAL seqMeta; do
  out="examples/out/$target"
  # Start clean: the RAREMETAL list files would otherwise grow on every run.
  rm -rf "$out"
  mkdir -p "$out"
  # raremetal reads its inputs only bgzip-compressed and tabix-indexed.
  options=()
  if [ "$target" = RAREMETAL ]; then options=(--bgzip); fi
  echo "== examples/studies.txt -> $out/"
  (cd examples && ../build/corvane.exe --script studies.txt \
    --software "$target" --output_dir "out/$target" "${options[@]}")
done
echo
echo "Outputs are in examples/out/: $(ls examples/out | tr '\n' ' ')"
