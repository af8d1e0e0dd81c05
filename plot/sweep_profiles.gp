# Draws the final profiles of all runs of a sweep in one plot: water content against height
# above the water table (node index times each run's own dz), each run's thmax and th0 (from
# runs.txt) marked as lines; given the differences from a reference run (soilsweep --reference
# writes OUTPUT/differences.txt), a second panel draws them. Usage:
#   gnuplot -c plot/sweep_profiles.gp OUTPUT/runs.txt profiles.png [differences.txt REFERENCE]

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c sweep_profiles.gp runs.txt profiles.png [differences.txt REFERENCE]"
    exit status 2
}
runs_file = ARG1
script_name = ARG0
load script_dir(ARG0, strlen(ARG0)) . "/sweep_runs.gp"

# A run with no readable dz is drawn against its node index, and its key says so.
height_of(i) = is_number(run_dz(i)) ? int_field(1) * run_dz(i) : int_field(1)
# One pass over every profile for the ranges (a single point or none still gets an axis) and
# for the count of readable water contents of each run: a run that blew up (NaN above node 0)
# draws no curve, and its key says so.
run_finite = ""
th_lo = NaN
th_hi = NaN
h_lo = NaN
h_hi = NaN
do for [i = 1:runs] {
    finite = 0
    undefine STATS_*
    stats run_file(i, "steady.txt") using (finite = finite + is_number(fixed_field(2)), \
        th_lo = min_of(th_lo, fixed_field(2)), \
        th_hi = max_of(th_hi, fixed_field(2)), h_lo = min_of(h_lo, height_of(i)), \
        h_hi = max_of(h_hi, height_of(i)), 0) nooutput
    run_finite = run_finite . sprintf(" %d", finite)
}
profile_title(i) = run_title(i) . (is_number(run_dz(i)) ? "" : " (height: node index)") . \
    (int(word(run_finite, i)) > 1 ? "" : ", no readable profile")

# Each run's thmax and th0 (from runs.txt, as its log gives them) inside the axis.
do for [i = 1:runs] {
    th_lo = min_of(th_lo, min_of(run_thmax(i), run_th0(i)))
    th_hi = max_of(th_hi, max_of(run_thmax(i), run_th0(i)))
}

differences = ARGC >= 4 ? ARG3 : ""
reference = ARGC >= 4 ? ARG4 : ""
d_lo = NaN
d_hi = NaN
if (strlen(differences) > 0) {
    undefine STATS_*
    stats differences using (d_lo = min_of(d_lo, column(2)), d_hi = max_of(d_hi, column(2)), 0) \
        nooutput
}

set terminal @picture_terminal
set output ARG2
set encoding utf8
set grid
set key below horizontal maxcols 2 width -4 samplen 2 noenhanced
set yrange [range_lo(h_lo, h_hi):range_hi(h_lo, h_hi)]
set ylabel "height above the water table (node index × dz)"
if (strlen(differences) > 0) {
    set multiplot title sprintf("final profiles of the sweep: %s", short_name(runs_file)) \
        noenhanced font ",15"
    # Both panels on one height axis: the same top and bottom, the key below the first.
    set tmargin at screen 0.92
    set bmargin at screen 0.24
    set lmargin at screen 0.09
    set rmargin at screen 0.52
} else {
    set title sprintf("final profiles of the sweep: %s", short_name(runs_file)) noenhanced \
        font ",15"
}
set xlabel "water content θ (volume fraction); dashed: thmax, dotted: th0"
set xrange [range_lo(th_lo, th_hi):range_hi(th_lo, th_hi)]
do for [i = 1:runs] {
    if (is_number(run_thmax(i))) {
        set arrow from run_thmax(i), graph 0 to run_thmax(i), graph 1 \
            nohead lc rgb run_colour(i) dt 2 lw 1
    }
    if (is_number(run_th0(i))) {
        set arrow from run_th0(i), graph 0 to run_th0(i), graph 1 \
            nohead lc rgb run_colour(i) dt 3 lw 1
    }
}
plot for [i = 1:runs] run_file(i, "steady.txt") using (fixed_field(2)):(height_of(i)) \
    with lines lw 2 lc rgb run_colour(i) dt run_dash(i) title profile_title(i)
unset arrow
if (strlen(differences) > 0) {
    set lmargin at screen 0.58
    set rmargin at screen 0.97
    set xlabel sprintf("θ − θ of %s at the same height", reference) noenhanced
    set xrange [range_lo(d_lo, d_hi):range_hi(d_lo, d_hi)]
    set format x "%.2g"
    set format y ""
    unset ylabel
    plot for [i = 1:runs] differences index (i - 1) using 2:1 with lines lw 2 \
        lc rgb run_colour(i) dt run_dash(i) notitle
    unset multiplot
}
