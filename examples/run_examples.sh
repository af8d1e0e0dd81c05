#!/usr/bin/env bash
# Runs the four programs on the shipped examples. The programs write next to themselves, so each
# runs in a copy under out/ and the examples stay as they are. Pictures follow when gnuplot is
# installed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$top/build}" && pwd)"
out="$top/out"
rm -rf "$out"
mkdir -p "$out/soilcol" "$out/evapday" "$out/grid"

# soilcol: a run folder beside the soil folder, as a user lays them out.
cp -r "$top/examples/soilcol/05_soil" "$top/examples/soilcol/run" "$out/soilcol/"
(cd "$out/soilcol/run" && "$bin/soilcol/soilcol" > progress.txt)
echo "soilcol:   $out/soilcol/run/{log.txt,balance.txt,steady.txt,steady.tmp,progress.txt}"

# evapday: the worked run of two days and a year at one site.
"$bin/evapday/evapday" < "$top/examples/evapday/worked_run.txt" > "$out/evapday/worked_run.out"
"$bin/evapday/evapday" < "$top/examples/evapday/season.txt" > "$out/evapday/season.out"
cmp -s "$out/evapday/worked_run.out" "$top/examples/evapday/worked_run.out" \
  && echo "evapday:   $out/evapday/{worked_run.out,season.out} (worked run as expected)" \
  || { echo "evapday: worked run differs from examples/evapday/worked_run.out" >&2; exit 1; }

# The grid tools, as a pipe.
"$bin/tenthgrid/tenthgrid" < "$top/examples/grid/tenths.txt" | "$bin/gridxyz/gridxyz" > "$out/grid/points.txt"
echo "grid:      $out/grid/points.txt ($(wc -l < "$out/grid/points.txt") points)"

"$top/plot/draw_examples.sh" "$out/soilcol/run" "$out/evapday/season.out" "$out/grid/points.txt"
