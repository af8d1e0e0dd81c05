#!/usr/bin/env bash
# One sweep of the shipped table, for timing side by side (a benchmark, not a test):
#   sweep_bench.sh soilsweep|parallel SOURCE_DIR SOILCOL WORK
# soilsweep: the whole sweep into WORK/soilsweep, made anew (layout, rows, summary; no pictures).
# parallel: the same rows, laid out once in WORK/laid, copied anew to WORK/parallel and run by
# GNU parallel directly, one soilcol per row folder, the floor a sweep tool can reach.
set -euo pipefail
mode=$1 source_dir=$2 soilcol=$3 work=$4
table=$source_dir/examples/sweep/convergence.txt
case $mode in
    soilsweep)
        rm -rf "$work/soilsweep"
        "$source_dir/sweep/soilsweep" --soilcol "$soilcol" --no-pictures "$table" \
            "$work/soilsweep" >/dev/null
        ;;
    parallel)
        if [ ! -d "$work/laid" ]; then
            "$source_dir/sweep/soilsweep" --soilcol "$soilcol" --no-pictures "$table" \
                "$work/laid" >/dev/null
        fi
        rm -rf "$work/parallel"
        cp -r "$work/laid" "$work/parallel"
        names=()
        while read -r name _; do names+=("$work/parallel/$name/run"); done \
            < <(grep -v '^#' "$table" | grep -v '^name')
        parallel --will-cite -q --null sh -c 'cd "$1" && exec "$2" >progress.txt 2>stderr.txt' \
            sh ::: "${names[@]}" ::: "$soilcol"
        ;;
esac
