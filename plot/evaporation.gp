# Draws the output of evapday: each day's evaporation as a bar and the running total as a line
# on a second axis, against the date. Usage:
#   gnuplot -c plot/evaporation.gp evap.txt evaporation.png

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c evaporation.gp evap.txt evaporation.png"
    exit status 2
}
evap_file = ARG1

# A result line reads '2010  7  1 182  4.203097    4.203097   1.5    1.5': year, month, day,
# day of year, E, total E, pass-through, total pass-through. A day that is no calendar date
# (overflowed or out of range) has no place on the time axis and is left out.
day_seconds = 86400.0
is_date(y, m, d) = is_number(y) && is_number(m) && is_number(d) && \
                   m >= 1 && m <= 12 && d >= 1 && d <= 31 && y >= 1 && y <= 9999
date_of(c) = (date_y = int_field(c), date_m = int_field(c + 1), date_d = int_field(c + 2), \
    is_date(date_y, date_m, date_d) ? \
        strptime("%Y-%m-%d", sprintf("%04d-%02d-%02d", date_y, date_m, date_d)) : NaN)

days = 0
dated_days = 0
t_lo = NaN
t_hi = NaN
e_lo = NaN
e_hi = NaN
total_lo = NaN
total_hi = NaN
scan_day(c) = (days = days + 1, dated_days = dated_days + is_number(date_of(c)), \
    t_lo = min_of(t_lo, date_of(c)), t_hi = max_of(t_hi, date_of(c)), \
    e_lo = min_of(e_lo, fixed_field(c + 4)), e_hi = max_of(e_hi, fixed_field(c + 4)), \
    total_lo = min_of(total_lo, fixed_field(c + 5)), \
    total_hi = max_of(total_hi, fixed_field(c + 5)), 0)
undefine STATS_*
stats evap_file using (scan_day(1)) nooutput
@stop_without_records

# Both axes hold 0 and put it at the same height, so the bars and the total share a base line.
e_axis_lo = range_lo(min_of(0.0, e_lo), max_of(0.0, e_hi))
e_axis_hi = range_hi(min_of(0.0, e_lo), max_of(0.0, e_hi))
e_axis_lo = e_lo < 0 ? e_axis_lo : 0.0
total_axis_lo = range_lo(min_of(0.0, total_lo), max_of(0.0, total_hi))
total_axis_hi = range_hi(min_of(0.0, total_lo), max_of(0.0, total_hi))
total_axis_lo = total_lo < 0 ? total_axis_lo : 0.0
# Share of each axis below zero; the axis with the smaller share is stretched downward to match.
below_zero(lo, hi) = -lo / (hi - lo)
zero_share = max_of(below_zero(e_axis_lo, e_axis_hi), below_zero(total_axis_lo, total_axis_hi))
e_axis_lo = -zero_share * e_axis_hi / (1 - zero_share)
total_axis_lo = -zero_share * total_axis_hi / (1 - zero_share)

total_style = curve_style(days, 7)
# Borders help a few wide bars; on a season of narrow ones they would hide the fill.
bar_fill = days <= 60 ? 'solid 1.0 border lc rgb "#2b5f91"' : "solid 1.0 noborder"

set terminal @picture_terminal
set output ARG2
set encoding utf8

set title sprintf("daily evaporation: %s", short_name(evap_file)) noenhanced font ",15"
set grid xtics ytics
# The key gets a row of its own under the date axis.
set bmargin 6
set key at screen 0.5, screen 0.015 center bottom horizontal

if (dated_days == 0) {
    empty_text = sprintf("no result line with a calendar date in %s", short_name(evap_file))
    @empty_picture
} else {
    set xdata time
    set format x "%d %b\n%Y"
    set xrange [t_lo - day_seconds:t_hi + day_seconds]
    # A few days only: one tic a day, else gnuplot ticks the hours under repeated dates.
    if (t_hi - t_lo < 10 * day_seconds) {
        set xtics day_seconds
    }
    set xlabel "date"
    set ylabel "daily evaporation E (mm/day)"
    set y2label "total evaporation since the first day (mm)"
    set yrange [e_axis_lo:e_axis_hi]
    set y2range [total_axis_lo:total_axis_hi]
    set ytics nomirror
    set y2tics
    set boxwidth 0.8 * day_seconds absolute
    set style fill @bar_fill
    plot evap_file using (date_of(1)):(fixed_field(5)) axes x1y1 with boxes lc rgb "#4a90d9" \
             title "E of the day (mm)", \
         evap_file using (date_of(1)):(fixed_field(6)) axes x1y2 \
             with @total_style lc rgb "#d62728" lw 2.5 title "running total (mm)"
}
