# The bars of a top-flux series (topflux.txt): loaded with series_file set (or "": no series),
# it scans the series (series_t_lo, series_t_hi, series_f_lo, series_f_hi: its start times and
# fluxes) and defines
# plot_series, the plot command of its bars, rain (a flux into the soil) above zero and
# evaporation below. A record is a start time and a flux in free form (a note after "#" is a
# comment); a value that is not a number is left out.

series_f_lo = NaN
series_f_hi = NaN
series_t_lo = NaN
series_t_hi = NaN
series_f_last = NaN
scan_series(c) = (series_f_lo = min_of(series_f_lo, column(2)), \
    series_f_hi = max_of(series_f_hi, column(2)), \
    series_t_lo = min_of(series_t_lo, column(1)), series_t_hi = max_of(series_t_hi, column(1)), \
    series_f_last = is_number(column(2)) ? column(2) : series_f_last, 0)
if (strlen(series_file) > 0) {
    undefine STATS_*
    stats series_file using (scan_series(1)) nooutput
}

# The flux axis takes in zero, so that rain and evaporation stand on one base line.
series_y_lo = range_lo(min_of(0.0, series_f_lo), max_of(0.0, series_f_hi))
series_y_hi = range_hi(min_of(0.0, series_f_lo), max_of(0.0, series_f_hi))

# A storm of an hour is too narrow to fill on a year's axis: a line marks where each record
# starts. The steps end at the last record's start; its flux, which holds to the end of the run,
# is a bar from there to the right edge.
last_bar = sprintf("set object 90 rectangle from first %.17g, first 0 to graph 1, first %.17g " . \
    "behind fillcolor rgb '%s' fillstyle solid 0.6 noborder; ", \
    is_number(series_t_hi) ? series_t_hi : 0, is_number(series_f_last) ? series_f_last : 0, \
    is_number(series_f_last) && series_f_last > 0 ? "#4a90d9" : "#d62728")
plot_series = last_bar . "plot series_file using 1:($2 > 0 ? $2 : 0) with fillsteps fs solid 0.6 " . \
    "noborder lc rgb '#4a90d9' title 'rain', " . \
    "series_file using 1:($2 > 0 ? $2 : NaN) with impulses lc rgb '#4a90d9' notitle, " . \
    "series_file using 1:($2 < 0 ? $2 : 0) with fillsteps fs solid 0.6 noborder " . \
    "lc rgb '#d62728' title 'evaporation'; unset object 90"
