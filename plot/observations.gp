# Draws soilcol's observations (observations.csv): the water content at each observation point
# against time, and below it the flux through the face below each point; given the run's top-flux
# series (topflux.txt), its rain and evaporation as bars over them. Usage:
#   gnuplot -c plot/observations.gp observations.csv observations.png [topflux.txt]
# The header names each point th_n<node>_z<height>[-], q_n<node>_z<height>[L/T]; the records
# are step, time, then th and q of each point in turn.

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c observations.gp observations.csv observations.png [topflux.txt]"
    exit status 2
}
csv_file = ARG1
with_series = ARGC >= 3
series_file = with_series ? ARG3 : ""
load script_dir(ARG0, strlen(ARG0)) . "/series_bars.gp"
if (with_series) {
    @stop_without_records
}

set datafile separator comma
# nan, inf and -inf read as a point left out.
csv_field(c) = (v = column(c), is_number(v) ? v : NaN)

# The first pass counts the lines and the columns of the header, so a file of the header alone
# still has a record and gets a picture that says so.
undefine STATS_*
stats csv_file using (0) nooutput
@stop_without_records
records = STATS_records - 1
points = int((STATS_columns - 2) / 2)
set datafile columnheaders

point_colours = "#1f6fb4 #ff7f0e #2ca02c #d62728 #9467bd #8c564b #e377c2 #7f7f7f #bcbd22 #17becf"
colour_of(p) = word(point_colours, (p - 1) % 10 + 1)

# 'th_n100_z0.1[-]' -> 'height 0.1, node 100'; a header of another shape is shown as it is.
between(s, a, b) = (i = strstrt(s, a), j = strstrt(s, b), \
                    i > 0 && j > i ? s[i + strlen(a):j - 1] : "")
point_title(s) = strlen(between(s, "_z", "[")) > 0 ? \
    sprintf("height %s, node %s", between(s, "_z", "["), between(s, "_n", "_z")) : s

t_lo = NaN
t_hi = NaN
th_lo = NaN
th_hi = NaN
q_lo = NaN
q_hi = NaN
array titles[points > 0 ? points : 1]
do for [p = 1:(records > 0 ? points : 0)] {
    undefine STATS_*
    stats csv_file using (titles[p] = point_title(columnhead(2 * p + 1)), \
        t_lo = min_of(t_lo, csv_field(2)), t_hi = max_of(t_hi, csv_field(2)), \
        th_lo = min_of(th_lo, csv_field(2 * p + 1)), th_hi = max_of(th_hi, csv_field(2 * p + 1)), \
        q_lo = min_of(q_lo, csv_field(2 * p + 2)), q_hi = max_of(q_hi, csv_field(2 * p + 2)), \
        0) nooutput
}
point_style = curve_style(records, 7)

set terminal @picture_terminal
set output ARG2
set encoding utf8

if (records == 0 || points < 1) {
    set title sprintf("soil column observations: %s", short_name(csv_file)) noenhanced font ",15"
    empty_text = records == 0 ? "no print step in the file" : "no observation point in the file"
    @empty_picture
    exit
}

set multiplot title sprintf("soil column observations: %s", short_name(csv_file)) \
    noenhanced font ",15"
set grid
set lmargin at screen 0.12
set rmargin at screen 0.74
# Under a series the time axis runs from its start (0 at the latest) to the last print.
if (with_series) {
    t_lo = min_of(t_lo, max_of(series_t_lo, 0.0))
}
set xrange [range_lo(t_lo, t_hi):range_hi(t_lo, t_hi)]
set xtics step_of(range_hi(t_lo, t_hi) - range_lo(t_lo, t_hi))
set format x ""

# The panels from the top: the series (when given), the water contents, the fluxes.
theta_top = 0.86
if (with_series) {
    set key at screen 0.76, screen 0.86 left top vertical reverse Left samplen 2 noenhanced
    set tmargin at screen 0.86
    set bmargin at screen 0.66
    set yrange [series_y_lo:series_y_hi]
    set ytics step_of(series_y_hi - series_y_lo)
    set format y "%.2g"
    set ylabel "top flux (L/T)"
    # The series is read in free form, the observations as CSV with their header.
    set datafile separator whitespace
    set datafile nocolumnheaders
    @plot_series
    set datafile separator comma
    set datafile columnheaders
    set ytics autofreq
    set format y "% h"
    theta_top = 0.62
}
set key at screen 0.76, screen theta_top left top vertical reverse Left samplen 2 noenhanced

# The water content at each point.
set tmargin at screen theta_top
set bmargin at screen (with_series ? 0.38 : 0.52)
set yrange [range_lo(th_lo, th_hi):range_hi(th_lo, th_hi)]
set ylabel (with_series ? "θ (volume fraction)" : "water content θ (volume fraction)")
plot for [p = 1:points] csv_file using (csv_field(2)):(csv_field(2 * p + 1)) \
    with @point_style lc rgb colour_of(p) lw 2 title (titles[p])

# Bottom: the flux through the face below each point.
unset key
set tmargin at screen (with_series ? 0.34 : 0.46)
set bmargin at screen 0.10
set format x "%g"
set xlabel "time (steps × dt, T)"
set yrange [range_lo(q_lo, q_hi):range_hi(q_lo, q_hi)]
set ytics step_of(range_hi(q_lo, q_hi) - range_lo(q_lo, q_hi))
set format y "%.3g"
set ylabel (with_series ? "q below (L/T)" : "flux q at the face below (L/T)")
plot for [p = 1:points] csv_file using (csv_field(2)):(csv_field(2 * p + 2)) \
    with @point_style lc rgb colour_of(p) lw 2 notitle
unset multiplot
