# Draws the distance to steady state against time for every run of a sweep, a mark at each
# record of the run's balance.txt, on a log axis. Usage:
#   gnuplot -c plot/sweep_distance.gp OUTPUT/runs.txt distance.png

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c sweep_distance.gp runs.txt distance.png"
    exit status 2
}
runs_file = ARG1
script_name = ARG0
load script_dir(ARG0, strlen(ARG0)) . "/sweep_runs.gp"

# Only a positive, finite distance has a place on a log axis; a run without one (no inflow, or
# a column filled with NaN) keeps its key entry and says why it shows no curve.
distance_of(c) = (d = exp_field(c), is_number(d) && d > 0 ? d : NaN)
d_lo = NaN
d_hi = NaN
t_lo = NaN
t_hi = NaN
do for [i = 1:runs] {
    undefine STATS_*
    stats run_file(i, "balance.txt") using (d_lo = min_of(d_lo, distance_of(8)), \
        d_hi = max_of(d_hi, distance_of(8)), t_lo = min_of(t_lo, exp_field(2)), \
        t_hi = max_of(t_hi, exp_field(2)), 0) nooutput
}
final_distance(i) = (final_text = word(run_distances, i), \
    is_exp_text(final_text) ? real(final_text) : NaN)
distance_title(i) = run_title(i) . (is_number(final_distance(i)) ? \
    sprintf(", at the end %.3g", final_distance(i)) : ", no finite distance")

set terminal @picture_terminal
set output ARG2
set encoding utf8
set title sprintf("distance to steady state in the sweep: %s", short_name(runs_file)) \
    noenhanced font ",15"
set grid
set key below horizontal maxcols 2 width -4 samplen 2 noenhanced
set xlabel "time (steps × dt)"
set ylabel "largest |q(face) − inflow| / |inflow|"
set xrange [range_lo(t_lo, t_hi):range_hi(t_lo, t_hi)]
if (is_number(d_lo)) {
    set logscale y
    set yrange [10 ** floor(log10(d_lo)) : 10 ** (floor(log10(d_hi)) + 1)]
    set format y "10^{%L}"
    # A mark at each record of balance.txt and no line between: the records lie 10 000
    # steps apart, and a straight line between two of them would claim what no record says.
    plot for [i = 1:runs] run_file(i, "balance.txt") using (exp_field(2)):(distance_of(8)) \
        with points pt run_point(i) pointsize 1.4 lc rgb run_colour(i) \
        title distance_title(i)
} else {
    set yrange [0:1]
    set format y ""
    unset ytics
    set label 1 "no distance to show: no run has a positive, finite distance" \
        at graph 0.5, graph 0.5 center noenhanced font ",13"
    plot for [i = 1:runs] NaN with lines lw 2 lc rgb run_colour(i) title distance_title(i)
}
