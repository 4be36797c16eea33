#!/usr/bin/env bash
# Benchmarks Corvane on synthetic studies: all 12 conversions (every ordered
# pair of different formats) at scales 0.25, 0.5, 1 and 4, each timed (wall
# seconds, peak resident memory) next to the time R takes merely to read the
# same input files and to write files of the same content as Corvane's
# outputs. Ends with a table. Not part of the test suite.
#
# Usage: bench/run_benchmark.sh [options]
#   --build-dir DIR   use DIR/corvane.exe instead of building a Release
#                     binary into bench/work/build
#   --scales "LIST"   scales to run (default "0.25 0.5 1 4"); scale 1 is
#                     20,000 genes and about 300,000 variants, scale 4
#                     80,000 genes and about 1.2 million
#   --only "LIST"     conversions to run, e.g. "MASS:RAREMETAL seqMeta:MASS"
#   --reference DIR   also run DIR/corvane.exe (or DIR itself when it is a
#                     file) on the same inputs and compare every output file
#                     and the standard output byte for byte; the environment
#                     variable CORVANE_REFERENCE does the same
#   --no-r            skip the R measurements
#   --repeat N        run every measurement N times and keep the median
#                     (default 1; the machine is shared, so expect noise)
#   --seed N          seed of the synthetic studies (default 20261215)
#   --keep-outputs    keep every conversion's outputs in bench/work/out/
#                     (and ref_out/); by default they are deleted once their
#                     scale has been measured and compared, as scale 1 alone
#                     writes several GB
#
# Scale 4 is large: its study takes about 5.6 GB of disk, and from scale 2
# on every conversion's outputs are deleted as soon as it has been measured
# and compared, so that the outputs of a whole scale never pile up (up to
# 3.5 GB for one conversion at scale 4, twice that with --reference). The
# disk space a scale needs is checked before it starts.
#
# Studies are generated once per scale and seed into bench/work/scale_S/
# (gitignored) and reused while bench/generate_study.py is unchanged; the
# MetaSKAT and seqMeta studies are made from the MASS one by the Corvane
# binary under test at generation time. Delete bench/work/scale_* to
# regenerate.
#
# A reference build of a given commit:
#   git worktree add /tmp/corvane-ref COMMIT
#   cmake -S /tmp/corvane-ref -B /tmp/corvane-ref/build -DCMAKE_BUILD_TYPE=Release
#   cmake --build /tmp/corvane-ref/build -j2 --target corvane
#   bench/run_benchmark.sh --reference /tmp/corvane-ref/build
set -euo pipefail

bench_dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench_dir")
work=$bench_dir/work

scales="0.25 0.5 1 4"
build_dir=""
reference=${CORVANE_REFERENCE:-}
with_r=1
only=""
seed=20261215
repeat=1
keep_outputs=0

while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --scales) scales=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --reference) reference=$2; shift 2 ;;
    --no-r) with_r=0; shift ;;
    --seed) seed=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --keep-outputs) keep_outputs=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)"; exit 2 ;;
  esac
done

packages=(cmake g++ make libgtest-dev zlib1g-dev libhts-dev pkg-config time python3)
if [ "$with_r" -eq 1 ]; then
  packages+=(r-base-core r-cran-data.table r-cran-matrix)
fi
"$root/install_packages.sh" "${packages[@]}"

mkdir -p "$work"
if [ -z "$build_dir" ]; then
  build_dir=$work/build
  echo "== Building Release corvane.exe in $build_dir"
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log"
  cmake --build "$build_dir" -j2 --target corvane >>"$work/cmake.log"
fi
corvane=$(cd "$build_dir" && pwd)/corvane.exe
[ -x "$corvane" ] || { echo "no corvane.exe in $build_dir"; exit 1; }

ref_exe=""
if [ -n "$reference" ]; then
  if [ -d "$reference" ]; then ref_exe=$(cd "$reference" && pwd)/corvane.exe
  else ref_exe=$(cd "$(dirname "$reference")" && pwd)/$(basename "$reference"); fi
  [ -x "$ref_exe" ] || { echo "no reference corvane.exe at $reference"; exit 1; }
  echo "== Reference binary: $ref_exe"
fi

formats=(MASS RAREMETAL MetaSKAT seqMeta)
script_of() {
  case "$1" in
    MASS) echo study_mass.txt ;; RAREMETAL) echo study_raremetal.txt ;;
    MetaSKAT) echo study_metaskat.txt ;; seqMeta) echo study_seqmeta.txt ;;
  esac
}
# R read entries (KIND:FILE, see r_io.R) of a source format's inputs.
r_inputs() {
  local src=$1 tgt=$2 dir=$3
  case "$src" in
    MASS) echo "lines:$dir/mass_study.txt" ;;
    RAREMETAL) echo "lines:$dir/raremetal_group.txt rmscore:$dir/raremetal_score.txt tsv:$dir/raremetal_cov.txt" ;;
    MetaSKAT) echo "minfo:$dir/metaskat_study.MInfo bin:$dir/metaskat_study.MSSD" ;;
    seqMeta) echo "rdata:$dir/seqmeta_study.RData" ;;
  esac
  # Allele files are read for MASS and seqMeta input to MetaSKAT or RAREMETAL.
  if { [ "$src" = MASS ] || [ "$src" = seqMeta ]; } &&
     { [ "$tgt" = MetaSKAT ] || [ "$tgt" = RAREMETAL ]; }; then
    echo "tsv:$dir/alleles.txt"
  fi
}
# R write entry (KIND:FILE) of one output file; nothing for the run-level lists.
r_output() {
  case "$(basename "$1")" in
    mass_score_file*) echo "lines:$1" ;;
    raremetal_score_*) echo "rmscore:$1" ;;
    raremetal_cov_*) echo "tsv:$1" ;;
    *.MInfo) echo "minfo:$1" ;;
    *.MSSD) echo "bin:$1" ;;
    *.RData) echo "rdata:$1" ;;
  esac
}

generator_sum=$(sha256sum "$bench_dir/generate_study.py" | cut -d' ' -f1)
# True when the study of the scale exists and was made by this generator
# with this seed.
study_current() {
  local stamp="$generator_sum seed=$seed scale=$1"
  [ -f "$work/scale_$1/.stamp" ] && [ "$(cat "$work/scale_$1/.stamp")" = "$stamp" ]
}

generate() {
  local scale=$1 dir=$work/scale_$1
  local stamp="$generator_sum seed=$seed scale=$scale"
  if study_current "$scale"; then
    return
  fi
  echo "== Generating the study at scale $scale in $dir"
  rm -rf "$dir"
  mkdir -p "$dir"
  local start=$SECONDS
  python3 "$bench_dir/generate_study.py" --scale "$scale" --seed "$seed" \
    --out "$dir" --corvane "$corvane"
  echo "   generated in $((SECONDS - start)) s"
  echo "$stamp" >"$dir/.stamp"
}

# Writes a copy of a study script with absolute input paths, so that
# conversions can run inside their own output directory with
# --output_dir . and every output (the list files included) names the same
# paths whichever binary wrote it.
absolute_script() {
  sed -E "s#^((ALLELE_)?FILE[A-Za-z_]*=)(.*)\$#\\1$2/\\3#" "$1"
}

# The middle line of the input sorted by its first number (the lower of the
# two middle ones for an even count).
middle() {
  sort -n | awk '{ line[NR] = $0 } END { if (NR) print line[int((NR + 1) / 2)] }'
}

# Outputs of measured runs waiting to be deleted. The file system here is
# mounted with "discard", so deleting a large file slows down the writes
# that follow it for seconds; outputs are therefore deleted together once a
# scale is done, and the next scale waits for the deletion to settle.
stale_dirs=()

delete_stale_outputs() {
  [ "${#stale_dirs[@]}" -gt 0 ] || return 0
  rm -rf "${stale_dirs[@]}"
  stale_dirs=()
  sync
  sleep 5
}

# True when the scale is at least 2: its outputs are deleted conversion by
# conversion rather than at the end of the scale.
is_large() {
  awk -v s="$1" 'BEGIN { exit !(s >= 2) }'
}

# check_disk SCALE: stops the benchmark when the file system of bench/work
# lacks the room the scale needs, from what scale 1 takes: about 1.4 GB of
# study (when it is not generated yet) and up to 0.9 GB of outputs for one
# conversion (4.5 GB for all 12 when they are deleted together), twice that
# with a reference binary.
check_disk() {
  local scale=$1 study_mb=0 out_mb copies=1 avail_mb
  study_current "$scale" || study_mb=1400
  [ -z "$ref_exe" ] || copies=2
  if is_large "$scale"; then out_mb=900; else out_mb=4500; fi
  if [ "$keep_outputs" -eq 1 ]; then out_mb=4500; fi
  local need_mb
  need_mb=$(awk -v s="$scale" -v a="$study_mb" -v o="$out_mb" -v c="$copies" \
    'BEGIN { printf "%d", s * (a + o * c) }')
  avail_mb=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
  if [ "$avail_mb" -lt "$need_mb" ]; then
    echo "Scale $scale needs about $need_mb MB of disk in $work, $avail_mb MB are free."
    exit 1
  fi
}

# run_one EXE OUT_DIR LOG TIME_FILE SCRIPT TARGET [TIMES]: one conversion,
# run TIMES times (default $repeat), each into a fresh directory; OUT_DIR
# ends up with the outputs of the last run. TIME_FILE gets "wall_s peak_kb
# user_s sys_s" of the median run. Returns Corvane's exit status. Dirty
# pages of earlier runs are flushed first (sync) so that no run pays for
# another's writes.
run_one() {
  local exe=$1 out=$2 log=$3 tf=$4 script=$5 tgt=$6 times=${7:-$repeat}
  local status=0 k run_dir=""
  : >"$tf.all"
  for ((k = 0; k < times; k++)); do
    run_dir=$out.run$k
    rm -rf "$run_dir"  # left by an interrupted benchmark, if anything
    mkdir -p "$run_dir"
    stale_dirs+=("$run_dir")
    sync
    status=0
    (cd "$run_dir" && /usr/bin/time -f "%e %M %U %S" -o "$tf" "$exe" \
      --script "$script" --software "$tgt" --output_dir .) >"$log" 2>&1 \
      || status=$?
    tail -n 1 "$tf" >>"$tf.all"
    [ "$status" -eq 0 ] || break
  done
  rm -rf "$out"
  mv "$run_dir" "$out"
  unset 'stale_dirs[-1]'  # the last run's directory, now OUT_DIR
  stale_dirs+=("$out")
  middle <"$tf.all" >"$tf"
  rm -f "$tf.all"
  return $status
}

results=$work/results.tsv
printf 'scale\tconversion\tstatus\tcorvane_s\tcorvane_kb\tcorvane_cpu_s\tr_read_s\tr_write_s\tinput_mb\toutput_mb\tref_s\tref_kb\tidentical\tload\n' >"$results"
differences=0

for scale in $scales; do
  check_disk "$scale"
  generate "$scale"
  study=$work/scale_$scale
  mkdir -p "$work/logs/scale_$scale" "$work/scripts/scale_$scale"
  for src in "${formats[@]}"; do
    absolute_script "$study/$(script_of "$src")" "$study" \
      >"$work/scripts/scale_$scale/$(script_of "$src")"
  done
  for src in "${formats[@]}"; do
    for tgt in "${formats[@]}"; do
      [ "$src" = "$tgt" ] && continue
      conv="$src:$tgt"
      if [ -n "$only" ] && [[ " $only " != *" $conv "* ]]; then continue; fi
      name="${src}_to_${tgt}"
      script=$work/scripts/scale_$scale/$(script_of "$src")
      out=$work/out/scale_$scale/$name
      logs=$work/logs/scale_$scale
      status=ok
      # One-minute load average before the run: other work on the machine
      # shows up as wall time well above CPU time.
      load=$(cut -d' ' -f1 /proc/loadavg)
      run_one "$corvane" "$out" "$logs/$name.log" "$logs/$name.time" \
        "$script" "$tgt" || status=FAILED
      read -r secs kb user sys < <(tail -n 1 "$logs/$name.time")
      cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
      output_mb=$(du -sb "$out" | awk '{ printf "%.1f", $1 / 1048576 }')
      inputs=$(r_inputs "$src" "$tgt" "$study")
      input_bytes=0
      for entry in $inputs; do
        input_bytes=$((input_bytes + $(stat -c %s "${entry#*:}")))
      done
      input_mb=$(awk -v b="$input_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
      printf '%-6s %-20s corvane %8.2f s %8.1f MB  (%s)' "$scale" "$conv" \
        "$secs" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$status"
      if [ "$status" != ok ]; then
        echo
        echo "   Corvane failed; last lines of $logs/$name.log:"
        tail -n 5 "$logs/$name.log" | sed 's/^/   /'
      fi

      r_read=NA
      r_write=NA
      if [ "$with_r" -eq 1 ] && [ "$status" = ok ]; then
        writes=()
        while IFS= read -r f; do
          entry=$(r_output "$f")
          [ -n "$entry" ] && writes+=("$entry")
        done < <(find "$out" -maxdepth 1 -type f | sort)
        : >"$logs/$name.r"
        : >"$logs/$name.r.detail"
        for ((k = 0; k < repeat; k++)); do
          sync
          # shellcheck disable=SC2086
          Rscript "$bench_dir/r_io.R" "$work" read $inputs \
            write "${writes[@]}" >>"$logs/$name.r" \
            2>>"$logs/$name.r.detail" || true
        done
        r_read=$(awk '$1 == "read" { print $2 }' "$logs/$name.r" | middle)
        r_write=$(awk '$1 == "write" { print $2 }' "$logs/$name.r" | middle)
        [ -n "$r_read" ] || r_read=NA
        [ -n "$r_write" ] || r_write=NA
        if [ "$r_read" != NA ] && [ "$r_write" != NA ]; then
          printf '   R read %7.2f s write %7.2f s' "$r_read" "$r_write"
        else
          printf '   R failed (see %s)' "$logs/$name.r.detail"
        fi
      fi

      ref_s=NA
      ref_kb=NA
      identical=NA
      if [ -n "$ref_exe" ]; then
        ref_out=$work/ref_out/scale_$scale/$name
        ref_status=ok
        # Once: the reference is run for its outputs, not its time.
        run_one "$ref_exe" "$ref_out" "$logs/$name.ref.log" \
          "$logs/$name.ref.time" "$script" "$tgt" 1 || ref_status=FAILED
        read -r ref_s ref_kb _ _ < <(tail -n 1 "$logs/$name.ref.time")
        identical=yes
        diff_lines=""
        if [ "$status" != "$ref_status" ]; then
          diff_lines+="exit: $status here, $ref_status in the reference"$'\n'
        fi
        while IFS= read -r f; do
          if [ ! -e "$out/$f" ]; then
            diff_lines+="only in the reference: $f"$'\n'
          elif [ ! -e "$ref_out/$f" ]; then
            diff_lines+="missing from the reference: $f"$'\n'
          elif ! c=$(cmp "$out/$f" "$ref_out/$f" 2>&1); then
            diff_lines+="$c"$'\n'
          fi
        done < <( (cd "$out" && find . -type f; cd "$ref_out" && find . -type f) \
                  | sed 's#^\./##' | sort -u)
        if ! c=$(cmp "$logs/$name.log" "$logs/$name.ref.log" 2>&1); then
          diff_lines+="standard output differs: $c"$'\n'
        fi
        if [ -n "$diff_lines" ]; then
          identical=no
          differences=$((differences + 1))
          printf '   reference %.2f s: DIFFERENT' "$ref_s"
          echo
          printf '%s' "$diff_lines" | sed 's/^/   /'
        else
          printf '   reference %.2f s: identical' "$ref_s"
          echo
        fi
      else
        echo
      fi
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
        "$scale" "$conv" "$status" "$secs" "$kb" "$cpu" "$r_read" "$r_write" \
        "$input_mb" "$output_mb" "$ref_s" "$ref_kb" "$identical" "$load" \
        >>"$results"
      if [ "$keep_outputs" -eq 1 ]; then
        # Kept: the outputs of the last run (and of the reference).
        [ -z "$ref_exe" ] || unset 'stale_dirs[-1]'
        unset 'stale_dirs[-1]'
      elif is_large "$scale"; then
        delete_stale_outputs
      fi
    done
  done
  delete_stale_outputs
done

echo
python3 "$bench_dir/summarize.py" "$results"
if [ -n "$ref_exe" ]; then
  if [ "$differences" -eq 0 ]; then
    echo "Byte identity: every output and every standard output matches the reference."
  else
    echo "Byte identity: $differences conversion(s) differ from the reference (see above)."
    exit 1
  fi
fi
