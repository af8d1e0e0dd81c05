#!/usr/bin/env bash
# Builds the fuzz targets of the record text layer with clang and runs each for a bounded time.
# Any crash, leak, timeout, memory blow-up or sanitizer finding fails the script; the input that
# caused it is left in <build>/fuzz-run/<target>/artifacts/ (keep it under corpus/<target>/ as a
# found-* file once the fault is fixed).
#
# usage: tests/fuzz/run_fuzzers.sh [seconds per target, default 60] [processes per target, default 1]
#        FUZZ_BUILD_DIR picks the build folder (default build-fuzz at the top of the tree).
set -euo pipefail

seconds="${1:-60}"
workers="${2:-1}"
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$top/build-fuzz}"

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHYDRO_FUZZ=ON -DHYDRO_TESTS=ON -DHYDRO_SANITIZE=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j "$(nproc)" >/dev/null

failed=0
for target in fuzz_read_values fuzz_layout_render fuzz_read_record; do
  binary="$build/tests/fuzz/$target"
  [[ -x "$binary" ]] || { echo "$target: not built (is tests/fuzz added to the build?)" >&2; exit 1; }
  case "$target" in
    fuzz_layout_render) max_len=4096 ;;  # a layout of up to 255 characters and 64 items
    *) max_len=16384 ;;                  # records and values of many characters
  esac
  work="$build/fuzz-run/$target"
  rm -rf "$work/artifacts"
  mkdir -p "$work/corpus" "$work/artifacts"
  options=(-max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048
           -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/")
  if (( workers > 1 )); then
    # Fork mode would otherwise go on past crashes, timeouts and memory blow-ups.
    options+=(-fork="$workers" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
  fi
  # New inputs go to the scratch corpus; the committed seeds are only read.
  set +e
  "$binary" "${options[@]}" "$work/corpus" "$top/tests/fuzz/corpus/$target" >"$work/log.txt" 2>&1
  status=$?
  set -e
  runs="$(grep -Eo '^(stat::number_of_executed_units: [0-9]+|#[0-9]+)' "$work/log.txt" | tail -1 | grep -Eo '[0-9]+$' || true)"
  if (( status != 0 )) || [[ -n "$(ls -A "$work/artifacts")" ]]; then
    echo "$target: FAILED (status $status, ${runs:-?} runs); last lines of $work/log.txt:" >&2
    tail -40 "$work/log.txt" >&2
    failed=1
  else
    echo "$target: ${runs:-?} runs in ${seconds} s without a finding"
  fi
done
exit "$failed"
