# Draws the water balance of a soilcol run (balance.txt): the cumulative inflow at the top, the
# cumulative drainage into the water table and the change of storage against time, and under a
# top-flux series the runoff and the unmet evaporation where they are not zero; below them the
# residual (the closure a reader checks, some 1e-15 against terms of 1e-3, so on an axis of its
# own), and at the bottom the distance to steady state on a log axis. Usage:
#   gnuplot -c plot/balance.gp balance.txt balance.png

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c balance.gp balance.txt balance.png"
    exit status 2
}
balance_file = ARG1

# The columns are found by the names of the header lines: step, time, inflow, drainage,
# storage, storage change, residual, steady distance, and after them under a series runoff and
# unmet evaporation. A distance of 0 (a column without inner faces, or exactly steady) has no
# place on a log axis and is left out.
load script_dir(ARG0, strlen(ARG0)) . "/balance_columns.gp"
@stop_without_records
c_step = balance_column("step", 1)
c_time = balance_column("time", 2)
c_inflow = balance_column("inflow", 3)
c_drainage = balance_column("drainage", 4)
c_change = balance_column("storage change", 6)
c_residual = balance_column("residual", 7)
c_distance = balance_column("steady distance", 8)
c_runoff = balance_column("runoff", 0)
c_unmet = balance_column("unmet evaporation", 0)
distance_of(c) = (d = exp_field(c), is_number(d) && d > 0 ? d : NaN)
# A column the file lacks reads as NaN.
field_of(c) = c > 0 ? exp_field(c) : NaN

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
runoff_seen = 0
unmet_seen = 0
seen(c) = (v = field_of(c), is_number(v) && v != 0)
scan_row(c) = (rows = rows + 1, last_step = int_field(c_step), \
    last_inflow = exp_field(c_inflow), \
    t_lo = min_of(t_lo, exp_field(c_time)), t_hi = max_of(t_hi, exp_field(c_time)), \
    w_lo = min_of(w_lo, min_of(exp_field(c_inflow), min_of(exp_field(c_drainage), \
        min_of(exp_field(c_change), min_of(field_of(c_runoff), field_of(c_unmet)))))), \
    w_hi = max_of(w_hi, max_of(exp_field(c_inflow), max_of(exp_field(c_drainage), \
        max_of(exp_field(c_change), max_of(field_of(c_runoff), field_of(c_unmet)))))), \
    runoff_seen = runoff_seen || seen(c_runoff), unmet_seen = unmet_seen || seen(c_unmet), \
    r_lo = min_of(r_lo, exp_field(c_residual)), r_hi = max_of(r_hi, exp_field(c_residual)), \
    d_lo = min_of(d_lo, distance_of(c_distance)), d_hi = max_of(d_hi, distance_of(c_distance)), 0)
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
# Runoff and unmet evaporation, which only a series gives, are drawn where they are not zero.
runoff_title = runoff_seen ? "runoff" : ""
unmet_title = unmet_seen ? "unmet evaporation" : ""
plot balance_file using (exp_field(c_time)):(exp_field(c_inflow)) with @row_style \
         lc rgb "#1f6fb4" lw 2 title "inflow at the top", \
     balance_file using (exp_field(c_time)):(exp_field(c_drainage)) with @row_style \
         lc rgb "#ff7f0e" lw 2 title "drainage to the water table", \
     balance_file using (exp_field(c_time)):(exp_field(c_change)) with @row_style \
         lc rgb "#2ca02c" lw 2 title "storage change", \
     balance_file using (exp_field(c_time)):(runoff_seen ? field_of(c_runoff) : NaN) \
         with @row_style lc rgb "#17becf" lw 2 title runoff_title, \
     balance_file using (exp_field(c_time)):(unmet_seen ? field_of(c_unmet) : NaN) \
         with @row_style lc rgb "#8c564b" lw 2 title unmet_title

# Middle: the residual, storage change - (inflow - drainage), with runoff and unmet evaporation
# under a series, zero but for rounding.
set tmargin at screen 0.50
set bmargin at screen 0.36
set yrange [range_lo(r_lo, r_hi):range_hi(r_lo, r_hi)]
# A short panel: about two tics.
set ytics step_of(2 * (range_hi(r_lo, r_hi) - range_lo(r_lo, r_hi)))
set format y "%.1e"
set ylabel "residual (depth)"
closure_terms = c_runoff > 0 || c_unmet > 0 ? \
    "inflow − runoff + unmet evaporation − drainage" : "inflow − drainage"
plot balance_file using (exp_field(c_time)):(exp_field(c_residual)) with @row_style \
         lc rgb "#9467bd" lw 2 title sprintf("residual: storage change − (%s)", closure_terms)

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
    plot balance_file using (exp_field(c_time)):(distance_of(c_distance)) with @row_style \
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
