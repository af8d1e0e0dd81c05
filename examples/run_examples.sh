#!/usr/bin/env bash
# Runs the four programs on the shipped examples. The programs write next to themselves, so each
# runs in a copy under the output folder and the examples stay as they are. Pictures follow when
# gnuplot is installed.
#   examples/run_examples.sh [PROGRAMS [OUTPUT]]
# PROGRAMS is a build folder (holding soilcol/soilcol, ...) or a folder holding the programs
# themselves, such as an installed bin/. Without it: in the source tree its build/ folder; in an
# installed tree the bin/ folder of the same prefix; else the programs found in PATH.
# OUTPUT defaults to out/ at the top of the source tree, or ./hydro_examples from an installed
# tree. Only its soilcol/, evapday/, grid/, weather/ and sweep/ folders are replaced. The sweep runs when
# GNU parallel is installed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
programs="${1:-}"
if [[ -f "$top/CMakeLists.txt" ]]; then
  out="${2:-$top/out}"
  default_build="$top/build"
else
  out="${2:-$PWD/hydro_examples}"
  default_build=""
fi

# The absolute path of a program, or a message saying how to get one.
find_program() {
  local name=$1 found=""
  if [[ -n "$programs" ]]; then
    if [[ -x "$programs/$name/$name" ]]; then
      found="$programs/$name/$name"
    elif [[ -x "$programs/$name" ]]; then
      found="$programs/$name"
    fi
  elif [[ -n "$default_build" && -x "$default_build/$name/$name" ]]; then
    found="$default_build/$name/$name"
  elif [[ -z "$default_build" && -x "$top/../../bin/$name" ]]; then
    found="$top/../../bin/$name"
  else
    found="$(command -v "$name" || true)"
  fi
  if [[ -z "$found" ]]; then
    echo "$0: $name not found${programs:+ in $programs}: build the project first" \
      "(cmake --preset default && cmake --build --preset default), or name the folder that" \
      "holds the programs" >&2
    exit 1
  fi
  echo "$(cd "$(dirname "$found")" && pwd)/$(basename "$found")"
}
soilcol="$(find_program soilcol)"
evapday="$(find_program evapday)"
tenthgrid="$(find_program tenthgrid)"
gridxyz="$(find_program gridxyz)"

mkdir -p "$out"
out="$(cd "$out" && pwd)"
rm -rf "$out/soilcol" "$out/evapday" "$out/grid" "$out/weather" "$out/sweep"
mkdir -p "$out/soilcol" "$out/evapday" "$out/grid"

# soilcol: a run folder beside the soil folder, as a user lays them out.
cp -r "$top/examples/soilcol/05_soil" "$top/examples/soilcol/run" "$out/soilcol/"
rm -f "$out/soilcol/run/"{log.txt,balance.txt,steady.txt,steady.tmp,observations.csv}
(cd "$out/soilcol/run" && "$soilcol" > progress.txt)
echo "soilcol:   $out/soilcol/run/{log.txt,balance.txt,steady.txt,steady.tmp,observations.csv,progress.txt}"

# evapday: the worked run of two days and a year at one site.
"$evapday" < "$top/examples/evapday/worked_run.txt" > "$out/evapday/worked_run.out"
"$evapday" < "$top/examples/evapday/season.txt" > "$out/evapday/season.out"
cmp -s "$out/evapday/worked_run.out" "$top/examples/evapday/worked_run.out" \
  && echo "evapday:   $out/evapday/{worked_run.out,season.out} (worked run as expected)" \
  || { echo "evapday: worked run differs from examples/evapday/worked_run.out" >&2; exit 1; }

# A year of weather over the column: evapday's year and the rain record made into the column's
# top-flux series (metres and seconds), then soilcol driven by it.
topflux="$top/tools/hydro-topflux"
[[ -x "$topflux" ]] || topflux="$top/../../bin/hydro-topflux"
[[ -x "$topflux" ]] || topflux="$(command -v hydro-topflux || true)"
[[ -n "$topflux" ]] || { echo "$0: hydro-topflux not found beside the examples or in PATH" >&2; exit 1; }
cp -r "$top/examples/weather" "$out/weather"
rm -f "$out/weather/run/"{log.txt,balance.txt,steady.txt,steady.tmp}
"$topflux" -o "$out/weather/run/topflux.txt" "$out/evapday/season.out" "$top/examples/weather/rain.txt" 1 1
(cd "$out/weather/run" && "$soilcol" > progress.txt)
echo "weather:   $out/weather/run/{topflux.txt,balance.txt,steady.txt,log.txt,observations.csv} (a year of 2012)"

# The grid tools, as a pipe.
"$tenthgrid" < "$top/examples/grid/tenths.txt" | "$gridxyz" > "$out/grid/points.txt"
echo "grid:      $out/grid/points.txt ($(wc -l < "$out/grid/points.txt") points)"

"$top/plot/draw_examples.sh" "$out/soilcol/run" "$out/evapday/season.out" "$out/grid/points.txt" \
  "$out/weather/run"

# The sweep: a convergence study of the worked soil, its runs spread over the cores by GNU
# parallel, with the same soilcol as above.
soilsweep="$top/sweep/soilsweep"
[[ -x "$soilsweep" ]] || soilsweep="$top/../../bin/soilsweep"
[[ -x "$soilsweep" ]] || soilsweep="$(command -v soilsweep || true)"
if ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
  echo "sweep:     not run: GNU parallel is not installed; to run it, install GNU parallel" \
    "(Debian/Ubuntu: apt-get install parallel) and run $0 again"
elif [[ ! -x "$soilsweep" ]]; then
  echo "$0: soilsweep not found in the bin/ folder of the examples' tree or in PATH" >&2
  exit 1
else
  if ! "$soilsweep" --soilcol "$soilcol" --base "$top/examples/soilcol/run" --plot-scripts "$top/plot" \
      "$top/examples/sweep/convergence.txt" "$out/sweep" | sed 's/^soilsweep: /sweep:     /'; then
    echo "$0: the example sweep failed (see $out/sweep/summary.txt)" >&2
    exit 1
  fi
fi
