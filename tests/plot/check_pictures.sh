#!/usr/bin/env bash
# Draws the pictures of plot/ and fails on any gnuplot message on standard error, on a file that
# is not a 1000x700 PNG, and on a picture that lacks the colour of what it should show.
#   check_pictures.sh fixtures SOURCE_DIR                  pictures of the files in fixtures/
#   check_pictures.sh examples SOURCE_DIR SOILCOL EVAPDAY TENTHGRID GRIDXYZ
#                                                          run the examples, draw_examples.sh
#   check_pictures.sh fields SOURCE_DIR                    the field readers on a table of texts
#   check_pictures.sh no-gnuplot SOURCE_DIR                draw_examples.sh without gnuplot
# Without gnuplot all but the last skip (exit 77), except under CI=true, where they fail.
set -u

mode=${1:?mode}
source_dir=${2:?source dir}
plot_dir=$source_dir/plot
fixtures=$source_dir/tests/plot/fixtures
png_check=$source_dir/tests/plot/png_check.py
width=1000
height=700

# shellcheck source=../support/check_steps.sh
source "$(dirname "$0")/../support/check_steps.sh"

need_gnuplot() {
    if command -v gnuplot >/dev/null 2>&1; then
        return
    fi
    if [ "${CI:-}" = true ]; then
        echo "gnuplot is not installed, but CI must draw the pictures:" \
            "apt-get install -y gnuplot-nox" >&2
        exit 1
    fi
    echo "gnuplot is not installed (apt-get install gnuplot-nox): picture test skipped"
    exit 77
}

# check_png LABEL FILE [RRGGBB:MIN_PIXELS ...]
check_png() {
    local label=$1 file=$2
    shift 2
    if [ ! -s "$file" ]; then
        fail "$label: no picture written"
        return
    fi
    if ! python3 "$png_check" "$file" "$width" "$height" "$@"; then
        fail "$label: picture check failed"
    fi
}

# draw LABEL SCRIPT ARGS...: gnuplot must succeed without a word on standard error.
draw() {
    local label=$1 script=$2
    shift 2
    local errors=$work/stderr.txt
    if ! gnuplot -c "$plot_dir/$script.gp" "$@" 2>"$errors" >/dev/null; then
        fail "$label: gnuplot failed"
    fi
    if [ -s "$errors" ]; then
        fail "$label: gnuplot wrote to standard error:"
        cat "$errors" >&2
    fi
}

# Colours the pictures draw with, and the least number of pixels each must cover when the data
# is there to draw: each is well above what its key sample alone covers.
theta_curve=1f6fb4:800
flux_curve=2ca02c:800
inflow_line=d62728:300
thmax_line=9467bd:300
th0_line=8c564b:150
node10=1f6fb4:800
node100=ff7f0e:800
node1000=2ca02c:800
evaporation_bars=4a90d9:5000
total_line=d62728:800
no_data_cells=9a9a9a:1500
unreadable_cells=e6007e:1500
inflow_curve=1f6fb4:800
drainage_curve=ff7f0e:800
storage_curve=2ca02c:800
distance_curve=d62728:800
residual_curve=9467bd:800
# Under a top-flux series: the balance's runoff and unmet evaporation, the series' bars (their
# fill is the colour at density 0.6 on white).
runoff_curve=17becf:800
unmet_curve=8c564b:800
rain_fill=92bce8:3000
evaporation_fill=e67d7e:3000
# The first four observation points.
point1=1f6fb4:800
point2=ff7f0e:800
point3=2ca02c:800
point4=d62728:800
# The first two runs of a sweep picture.
first_run=1f6fb4:800
second_run=ff7f0e:400
# The distance picture marks each balance record (six in the first runs) and draws no line:
# more than the key's one mark each.
first_marks=1f6fb4:300
second_marks=ff7f0e:200

run_fixture_cases() {
    need_gnuplot
    # script | input | log (profile) or series (observations) | colours that must show
    local cases=(
        "profile|steady.txt|log.txt|$theta_curve $flux_curve $inflow_line $thmax_line $th0_line"
        "profile|steady.txt||$theta_curve $flux_curve $inflow_line ${thmax_line%:*}:none"
        "profile|steady_odd.txt|log_odd.txt|$inflow_line"
        "profile|steady_one_node.txt|log.txt|$inflow_line"
        "progress|log.txt||$node10 $node100 $node1000"
        "progress|log_short_column.txt||$node10 $node100 ${node1000%:*}:none"
        "progress|log_odd.txt||${node10%:*}:none ${node100%:*}:none ${node1000%:*}:none"
        "progress|log_odd_iz.txt||"
        "progress|log_header_only.txt||"
        "evaporation|evap.txt||$evaporation_bars $total_line"
        "evaporation|evap_odd.txt||$evaporation_bars"
        "evaporation|evap_one_day.txt||$evaporation_bars"
        "grid|grid.txt||$no_data_cells"
        "grid|grid_odd.txt||$no_data_cells $unreadable_cells"
        "grid|grid_no_data.txt||$no_data_cells"
        "balance|balance.txt||$inflow_curve $drainage_curve $storage_curve $residual_curve $distance_curve ${runoff_curve%:*}:none ${unmet_curve%:*}:none"
        "balance|balance_series.txt||$inflow_curve $drainage_curve $storage_curve $residual_curve $distance_curve $runoff_curve $unmet_curve"
        "balance|balance_series_no_runoff.txt||$inflow_curve $drainage_curve $residual_curve ${runoff_curve%:*}:none ${unmet_curve%:*}:none"
        "balance|balance_odd.txt||$inflow_curve $drainage_curve $residual_curve"
        "balance|balance_start_only.txt||"
        "balance|balance_no_inflow.txt||$drainage_curve $storage_curve ${distance_curve%:*}:none"
        "observations|observations.csv||$point1 $point2 $point3 $point4 ${rain_fill%:*}:none"
        "observations|observations.csv|topflux.txt|$point1 $point2 $point3 $point4 $rain_fill $evaporation_fill"
        "observations|observations_odd.csv||${point1%:*}:200 ${point2%:*}:200 ${point3%:*}:none"
        "observations|observations_header_only.csv||${point1%:*}:none ${point2%:*}:none"
        "sweep_profiles|sweep/runs.txt||$first_run $second_run"
        "sweep_profiles|sweep/runs_no_distance.txt||"
        "sweep_distance|sweep/runs.txt||$first_marks $second_marks"
        "sweep_distance|sweep/runs_no_distance.txt||"
    )
    local row script input log colours output n=0
    for row in "${cases[@]}"; do
        IFS='|' read -r script input log colours <<<"$row"
        n=$((n + 1))
        output=$work/case_$n.png
        local label="$script.gp $input${log:+ with $log}"
        draw "$label" "$script" "$fixtures/$input" "$output" ${log:+"$fixtures/$log"}
        # shellcheck disable=SC2086 # the colours are separate words
        check_png "$label" "$output" $colours
    done

    # An input that cannot be read ends the script with status 1 and no picture.
    local missing_cases=(
        "profile|$work/no_such_steady.txt|"
        "profile|$fixtures/steady.txt|$work/no_such_log.txt"
        "progress|$work/no_such_log.txt|"
        "evaporation|$work/empty_output.txt|"
        "grid|$work/no_such_points.txt|"
        "balance|$work/no_such_balance.txt|"
        "observations|$work/no_such_observations.csv|"
        "observations|$fixtures/observations.csv|$work/no_such_topflux.txt"
        "observations|$work/empty_output.txt|"
        "sweep_profiles|$fixtures/sweep/runs_empty.txt|"
        "sweep_distance|$work/no_such_runs.txt|"
    )
    : >"$work/empty_output.txt"
    for row in "${missing_cases[@]}"; do
        IFS='|' read -r script input log <<<"$row"
        n=$((n + 1))
        output=$work/case_$n.png
        gnuplot -c "$plot_dir/$script.gp" "$input" "$output" ${log:+"$log"} >/dev/null 2>&1
        local status=$?
        if [ "$status" -ne 1 ]; then
            fail "$script.gp ${input##*/} ${log##*/}: exit status $status, expected 1"
        fi
        if [ -e "$output" ]; then
            fail "$script.gp ${input##*/} ${log##*/}: a picture was written for unreadable input"
        fi
    done
}

run_example_cases() {
    need_gnuplot
    # Under an emulator (the cross-built tests) the programs are started through it.
    local soilcol evapday tenthgrid gridxyz
    soilcol=$(emulated "${3:?soilcol}")
    evapday=$(emulated "${4:?evapday}")
    tenthgrid=$(emulated "${5:?tenthgrid}")
    gridxyz=$(emulated "${6:?gridxyz}")
    # soilcol writes into its working folder and reads its soil file from the sibling folder.
    cp -r "$source_dir/examples/soilcol" "$work/soilcol"
    (cd "$work/soilcol/run" && "$soilcol" >/dev/null) || fail "soilcol example run failed"
    # The example observes its column; where this soilcol does not, the fixture stands in, so
    # that draw_examples.sh is seen to draw it.
    [ -f "$work/soilcol/run/observations.csv" ] ||
        cp "$fixtures/observations.csv" "$work/soilcol/run/observations.csv"
    mkdir -p "$work/evapday" "$work/grid"
    "$evapday" <"$source_dir/examples/evapday/season.txt" >"$work/evapday/season.out" ||
        fail "evapday example run failed"
    # The weather example through the first 150 days of its year (the first storm that runs off
    # is in July), under its shipped series.
    cp -r "$source_dir/examples/weather" "$work/weather"
    sed -i '4s/^[0-9]*/518400/' "$work/weather/run/parameter.txt"
    (cd "$work/weather/run" && "$soilcol" >/dev/null 2>&1) || fail "weather example run failed"
    "$tenthgrid" <"$source_dir/examples/grid/tenths.txt" | "$gridxyz" >"$work/grid/points.txt" ||
        fail "tenthgrid | gridxyz example run failed"

    local errors=$work/draw_stderr.txt
    if ! "$plot_dir/draw_examples.sh" "$work/soilcol/run" "$work/evapday/season.out" \
            "$work/grid/points.txt" "$work/weather/run" >/dev/null 2>"$errors"; then
        fail "draw_examples.sh failed"
    fi
    if [ -s "$errors" ]; then
        fail "draw_examples.sh wrote to standard error:"
        cat "$errors" >&2
    fi
    check_png "profile of the example run" "$work/soilcol/run/profile.png" \
        "$theta_curve" "$flux_curve" "$inflow_line" "$thmax_line" "$th0_line"
    check_png "progress of the example run" "$work/soilcol/run/progress.png" \
        "$node10" "$node100" "$node1000"
    check_png "balance of the example run" "$work/soilcol/run/balance.png" \
        "$inflow_curve" "$drainage_curve" "$storage_curve" "$residual_curve" "$distance_curve"
    check_png "observations of the example run" "$work/soilcol/run/observations.png" \
        "$point1" "$point2" "$point3" "$point4"
    check_png "evaporation of the example season" "$work/evapday/evaporation.png" \
        "$evaporation_bars" "$total_line"
    check_png "map of the example grid" "$work/grid/grid.png" "$no_data_cells"
    check_png "balance of the weather example" "$work/weather/run/balance.png" \
        "$inflow_curve" "$drainage_curve" "$storage_curve" "$residual_curve" "$runoff_curve" \
        "$unmet_curve"
    # A year's axis draws the storms as lines at their starts, the daily fluxes as thin bars.
    check_png "observations of the weather example under its series" \
        "$work/weather/run/observations.png" "$point1" "$point2" "$point3" "$point4" \
        "${rain_fill%:*}:200" "${evaporation_fill%:*}:200"
    check_png "series of the weather example" "$work/weather/run/topflux.png" \
        "${rain_fill%:*}:200" "${evaporation_fill%:*}:200"
    check_png "profile of the weather example" "$work/weather/run/profile.png" "$theta_curve"
}

run_without_gnuplot() {
    # An empty PATH hides gnuplot: the example must still go on, told how to install it.
    local out=$work/out.txt status
    PATH=/nonexistent /bin/sh "$plot_dir/draw_examples.sh" "$work/soil" "$work/evap.out" \
        "$work/points.txt" >"$out" 2>&1
    status=$?
    if [ "$status" -ne 0 ]; then
        fail "draw_examples.sh without gnuplot: exit status $status, expected 0"
    fi
    if ! grep -q "apt-get install gnuplot-nox" "$out"; then
        fail "draw_examples.sh without gnuplot does not say how to install it:"
        cat "$out" >&2
    fi
}

run_field_readers() {
    need_gnuplot
    gnuplot -c "$source_dir/tests/plot/field_readers_test.gp" "$plot_dir/record_fields.gp" ||
        fail "field readers"
}

case $mode in
    fixtures) run_fixture_cases ;;
    fields) run_field_readers ;;
    examples) run_example_cases "$@" ;;
    no-gnuplot) run_without_gnuplot ;;
    *)
        echo "unknown mode: $mode" >&2
        exit 2
        ;;
esac

finish "picture check(s)" "all picture checks passed ($mode)"
