#!/bin/sh
# Draws the pictures next to the outputs of the example runs, when gnuplot is installed:
#   plot/draw_examples.sh SOIL_RUN_DIR EVAP_OUTPUT GRID_OUTPUT
# SOIL_RUN_DIR holds steady.txt, log.txt and balance.txt of a soilcol run (profile.png,
# progress.png and balance.png go there, and observations.png when the run wrote
# observations.csv); EVAP_OUTPUT is what evapday wrote (evaporation.png goes beside it); GRID_OUTPUT is what
# gridxyz wrote (grid.png goes beside it). Without gnuplot it says how to get it and exits 0, so
# the rest of an example still runs.
set -eu

if [ "$#" -ne 3 ]; then
    echo "usage: $0 SOIL_RUN_DIR EVAP_OUTPUT GRID_OUTPUT" >&2
    exit 2
fi
soil_dir=$1
evap_output=$2
grid_output=$3

# Only shell built-ins before gnuplot is known to be there: the picture test runs this part with
# an empty PATH.
case $0 in
    */*) scripts=${0%/*} ;;
    *) scripts=. ;;
esac
case $evap_output in
    */*) evap_dir=${evap_output%/*} ;;
    *) evap_dir=. ;;
esac
case $grid_output in
    */*) grid_dir=${grid_output%/*} ;;
    *) grid_dir=. ;;
esac

install_hint="to draw them, install gnuplot (Debian/Ubuntu: apt-get install gnuplot-nox)"
install_hint="$install_hint and run $0 again"
if ! command -v gnuplot >/dev/null 2>&1; then
    echo "pictures not drawn: gnuplot is not installed; $install_hint"
    exit 0
fi
if ! gnuplot -e "set terminal pngcairo" >/dev/null 2>&1; then
    echo "pictures not drawn: this gnuplot has no pngcairo terminal; $install_hint"
    exit 0
fi

gnuplot -c "$scripts/profile.gp" "$soil_dir/steady.txt" "$soil_dir/profile.png" "$soil_dir/log.txt"
gnuplot -c "$scripts/progress.gp" "$soil_dir/log.txt" "$soil_dir/progress.png"
gnuplot -c "$scripts/balance.gp" "$soil_dir/balance.txt" "$soil_dir/balance.png"
observed=""
if [ -f "$soil_dir/observations.csv" ]; then
    gnuplot -c "$scripts/observations.gp" "$soil_dir/observations.csv" \
        "$soil_dir/observations.png"
    observed=" $soil_dir/observations.png"
fi
gnuplot -c "$scripts/evaporation.gp" "$evap_output" "$evap_dir/evaporation.png"
gnuplot -c "$scripts/grid.gp" "$grid_output" "$grid_dir/grid.png"
echo "pictures: $soil_dir/profile.png $soil_dir/progress.png"
echo "          $evap_dir/evaporation.png $grid_dir/grid.png"
echo "          $soil_dir/balance.png$observed"
