# Draws a soilcol run under a top-flux series: the series flux against time (rain above zero,
# evaporation below), and under it the runoff and the unmet evaporation since the start, from
# the run's balance.txt. Usage:
#   gnuplot -c plot/topflux.gp topflux.txt balance.txt topflux.png

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 3) {
    print "usage: gnuplot -c topflux.gp topflux.txt balance.txt topflux.png"
    exit status 2
}
series_file = ARG1
balance_file = ARG2

load script_dir(ARG0, strlen(ARG0)) . "/series_bars.gp"
@stop_without_records
t_lo = series_t_lo
t_hi = series_t_hi

# balance.txt under a series: runoff and unmet evaporation, its columns by name.
load script_dir(ARG0, strlen(ARG0)) . "/balance_columns.gp"
c_time = balance_column("time", 2)
c_runoff = balance_column("runoff", 0)
c_unmet = balance_column("unmet evaporation", 0)
field_of(c) = c > 0 ? exp_field(c) : NaN
w_hi = NaN
scan_balance(c) = (t_hi = max_of(t_hi, exp_field(c_time)), \
    w_hi = max_of(w_hi, max_of(field_of(c_runoff), field_of(c_unmet))), 0)
undefine STATS_*
stats balance_file using (scan_balance(1)) nooutput

set terminal @picture_terminal
set output ARG3
set encoding utf8
set multiplot layout 2, 1 title sprintf("top-flux series: %s", short_name(series_file)) \
    noenhanced font ",15"
set grid xtics ytics
set xrange [range_lo(t_lo, t_hi):range_hi(t_lo, t_hi)]
set key top left

set ylabel "series flux (L/T), into the soil"
set yrange [series_y_lo:series_y_hi]
@plot_series

set xlabel "time since the start (T)"
set ylabel "since the start (L)"
set yrange [0:range_hi(0.0, max_of(0.0, w_hi))]
plot balance_file using (exp_field(c_time)):(field_of(c_runoff)) with lines lw 2.5 \
         lc rgb "#2b5f91" title "runoff", \
     balance_file using (exp_field(c_time)):(field_of(c_unmet)) with lines lw 2.5 \
         lc rgb "#e08a1e" title "unmet evaporation"
unset multiplot
