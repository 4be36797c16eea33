#!/usr/bin/env bash
# Builds corvane.exe (Release, in build/) and converts the bundled examples:
# every examples/script_TARGET.txt is run from examples/ with
# --software TARGET, writing into examples/out/TARGET/. Installs the Debian
# packages the build needs when they are missing.
set -euo pipefail
cd "$(dirname "$0")"

./install_packages.sh cmake g++ make libgtest-dev zlib1g-dev

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target corvane

shopt -s nullglob
scripts=(examples/script_*.txt)
if [ "${#scripts[@]}" -eq 0 ]; then
  echo "No example scripts (examples/script_*.txt) to convert."
  exit 0
fi
for script in "${scripts[@]}"; do
  name=$(basename "$script" .txt)
  target=${name#script_}
  mkdir -p "examples/out/$target"
  echo "== $script -> examples/out/$target/"
  (cd examples && ../build/corvane.exe --script "$name.txt" \
    --software "$target" --output_dir "out/$target")
done
