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

# A series record is a start time and a flux in free form (a note after "#" is a comment); a
# value that is not a number is left out.

f_lo = NaN
f_hi = NaN
t_lo = NaN
t_hi = NaN
scan_series(c) = (f_lo = min_of(f_lo, column(2)), f_hi = max_of(f_hi, column(2)), \
    t_lo = min_of(t_lo, column(1)), t_hi = max_of(t_hi, column(1)), 0)
undefine STATS_*
stats series_file using (scan_series(1)) nooutput
@stop_without_records

# balance.txt under a series: runoff and unmet evaporation are its columns 9 and 10.
w_hi = NaN
scan_balance(c) = (t_hi = max_of(t_hi, exp_field(2)), \
    w_hi = max_of(w_hi, max_of(exp_field(9), exp_field(10))), 0)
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
set yrange [range_lo(min_of(0.0, f_lo), max_of(0.0, f_hi)):range_hi(min_of(0.0, f_lo), max_of(0.0, f_hi))]
set style fill solid 0.6 noborder
# A storm of an hour is too narrow to fill on a year's axis: a line marks where each record
# starts.
plot series_file using 1:($2 > 0 ? $2 : 0) with fillsteps lc rgb "#4a90d9" title "rain", \
     series_file using 1:($2 > 0 ? $2 : NaN) with impulses lc rgb "#4a90d9" notitle, \
     series_file using 1:($2 < 0 ? $2 : 0) with fillsteps lc rgb "#d62728" title "evaporation"

set xlabel "time since the start (T)"
set ylabel "since the start (L)"
set yrange [0:range_hi(0.0, max_of(0.0, w_hi))]
plot balance_file using (exp_field(2)):(exp_field(9)) with lines lw 2.5 lc rgb "#2b5f91" \
         title "runoff", \
     balance_file using (exp_field(2)):(exp_field(10)) with lines lw 2.5 lc rgb "#e08a1e" \
         title "unmet evaporation"
unset multiplot
