#!/bin/sh
# Draws the pictures next to the outputs of the example runs, when gnuplot is installed:
#   plot/draw_examples.sh SOIL_RUN_DIR EVAP_OUTPUT GRID_OUTPUT [WEATHER_RUN_DIR]
# SOIL_RUN_DIR holds steady.txt, log.txt and balance.txt of a soilcol run (profile.png,
# progress.png and balance.png go there, and observations.png when the run wrote
# observations.csv); EVAP_OUTPUT is what evapday wrote (evaporation.png goes beside it); GRID_OUTPUT
# is what gridxyz wrote (grid.png goes beside it). WEATHER_RUN_DIR is a soilcol run under a top-flux
# series (topflux.txt): its pictures as SOIL_RUN_DIR's, the series' rain and evaporation as bars
# over its observations, and topflux.png (the series over the runoff and the unmet evaporation).
# A run folder with topflux.txt is drawn so in either place. Without gnuplot it says how to get it
# and exits 0, so the rest of an example still runs.
set -eu

if [ "$#" -ne 3 ] && [ "$#" -ne 4 ]; then
    echo "usage: $0 SOIL_RUN_DIR EVAP_OUTPUT GRID_OUTPUT [WEATHER_RUN_DIR]" >&2
    exit 2
fi
soil_dir=$1
evap_output=$2
grid_output=$3
weather_dir=${4:-}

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

# draw_run DIR: the pictures of one soilcol run folder; what it drew is left in $drawn.
draw_run() {
    gnuplot -c "$scripts/profile.gp" "$1/steady.txt" "$1/profile.png" "$1/log.txt"
    gnuplot -c "$scripts/progress.gp" "$1/log.txt" "$1/progress.png"
    gnuplot -c "$scripts/balance.gp" "$1/balance.txt" "$1/balance.png"
    drawn="$1/profile.png $1/progress.png $1/balance.png"
    if [ -f "$1/topflux.txt" ]; then
        if [ -f "$1/observations.csv" ]; then
            gnuplot -c "$scripts/observations.gp" "$1/observations.csv" "$1/observations.png" \
                "$1/topflux.txt"
            drawn="$drawn $1/observations.png"
        fi
        gnuplot -c "$scripts/topflux.gp" "$1/topflux.txt" "$1/balance.txt" "$1/topflux.png"
        drawn="$drawn $1/topflux.png"
    elif [ -f "$1/observations.csv" ]; then
        gnuplot -c "$scripts/observations.gp" "$1/observations.csv" "$1/observations.png"
        drawn="$drawn $1/observations.png"
    fi
}

draw_run "$soil_dir"
soil_drawn=$drawn
gnuplot -c "$scripts/evaporation.gp" "$evap_output" "$evap_dir/evaporation.png"
gnuplot -c "$scripts/grid.gp" "$grid_output" "$grid_dir/grid.png"
echo "pictures: $soil_drawn"
echo "          $evap_dir/evaporation.png $grid_dir/grid.png"
if [ -n "$weather_dir" ]; then
    draw_run "$weather_dir"
    echo "          $drawn"
fi
