# Draws the water balance of a soilcol run (balance.txt): the cumulative inflow at the top, the
# cumulative drainage into the water table and the change of storage against time, below them
# the residual (the closure a reader checks, some 1e-15 against terms of 1e-3, so on an axis of
# its own), and at the bottom the distance to steady state on a log axis. Usage:
#   gnuplot -c plot/balance.gp balance.txt balance.png

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c balance.gp balance.txt balance.png"
    exit status 2
}
balance_file = ARG1

# A record reads: step, time, inflow, drainage, storage, storage change, residual, distance;
# the two header records start with "#" and are comments. A distance of 0 (a column without
# inner faces, or exactly steady) has no place on a log axis and is left out.
distance_of(c) = (d = exp_field(c), is_number(d) && d > 0 ? d : NaN)

rows = 0
last_step = NaN
last_inflow = NaN
t_lo = NaN
t_hi = NaN
w_lo = NaN
w_hi = NaN
d_lo = NaN
d_hi = NaN
r_lo = NaN
r_hi = NaN
scan_row(c) = (rows = rows + 1, last_step = int_field(1), last_inflow = exp_field(3), \
    t_lo = min_of(t_lo, exp_field(2)), t_hi = max_of(t_hi, exp_field(2)), \
    w_lo = min_of(w_lo, min_of(exp_field(3), min_of(exp_field(4), exp_field(6)))), \
    w_hi = max_of(w_hi, max_of(exp_field(3), max_of(exp_field(4), exp_field(6)))), \
    r_lo = min_of(r_lo, exp_field(7)), r_hi = max_of(r_hi, exp_field(7)), \
    d_lo = min_of(d_lo, distance_of(8)), d_hi = max_of(d_hi, distance_of(8)), 0)
undefine STATS_*
stats balance_file using (scan_row(1)) nooutput
@stop_without_records

row_style = curve_style(rows, 7)

set terminal @picture_terminal
set output ARG2
set encoding utf8

set multiplot title sprintf("soil column water balance: %s", short_name(balance_file)) \
    noenhanced font ",15"
set grid
set lmargin at screen 0.12
set rmargin at screen 0.96
set xrange [range_lo(t_lo, t_hi):range_hi(t_lo, t_hi)]
set xtics step_of(range_hi(t_lo, t_hi) - range_lo(t_lo, t_hi))
set format x ""
set key at graph 0.5, graph 1.02 center bottom horizontal samplen 2

# Top: the amounts of water, as depths of water (the length unit of dz).
set tmargin at screen 0.86
set bmargin at screen 0.56
set yrange [range_lo(w_lo, w_hi):range_hi(w_lo, w_hi)]
set ytics step_of(range_hi(w_lo, w_hi) - range_lo(w_lo, w_hi))
set format y "%.3g"
set ylabel "water since the start (depth)"
plot balance_file using (exp_field(2)):(exp_field(3)) with @row_style lc rgb "#1f6fb4" lw 2 \
         title "inflow at the top", \
     balance_file using (exp_field(2)):(exp_field(4)) with @row_style lc rgb "#ff7f0e" lw 2 \
         title "drainage to the water table", \
     balance_file using (exp_field(2)):(exp_field(6)) with @row_style lc rgb "#2ca02c" lw 2 \
         title "storage change"

# Middle: the residual, storage change - (inflow - drainage), zero but for rounding.
set tmargin at screen 0.50
set bmargin at screen 0.36
set yrange [range_lo(r_lo, r_hi):range_hi(r_lo, r_hi)]
# A short panel: about two tics.
set ytics step_of(2 * (range_hi(r_lo, r_hi) - range_lo(r_lo, r_hi)))
set format y "%.1e"
set ylabel "residual (depth)"
plot balance_file using (exp_field(2)):(exp_field(7)) with @row_style lc rgb "#9467bd" lw 2 \
         title "residual: storage change − (inflow − drainage)"

# Bottom: how far the face fluxes are from the inflow.
set tmargin at screen 0.30
set bmargin at screen 0.10
set format x "%g"
set xlabel "time (steps × dt)"
set ylabel "distance to steady state"
unset key
if (is_number(d_lo)) {
    set logscale y
    # A single value, or values within one decade, still get a decade around them.
    set yrange [10 ** floor(log10(d_lo)) : 10 ** (floor(log10(d_hi)) + 1)]
    set ytics auto
    set format y "10^{%L}"
    set key at graph 0.5, graph 1.02 center bottom horizontal samplen 3
    plot balance_file using (exp_field(2)):(distance_of(8)) with @row_style \
        lc rgb "#d62728" lw 2 title "largest |q(face) − inflow| / max(|inflow|, k(thmin))"
} else {
    set yrange [0:1]
    set format y ""
    unset ytics
    # soilcol scales the distance by k(thmin) where the inflow is smaller; a file written by a run
    # that scaled by the inflow alone holds infinity or NaN without inflow, and the picture says so.
    if (is_number(last_step) && last_step > 0 && last_inflow == 0) {
        set label 1 "no distance to show: the inflow p·r0 is 0, so there is no flux to scale\n" . \
            "the faces' departure from it by (the distance is infinite, or NaN where a face\n" . \
            "carries nothing either); set p > 0 to follow the column towards steady state" \
            at graph 0.5, graph 0.5 center noenhanced font ",12"
    } else {
        set label 1 "no distance to show: every record is 0 or not a number" \
            at graph 0.5, graph 0.5 center noenhanced font ",13"
    }
    plot NaN notitle
}
unset multiplot
