# Field readers and range helpers shared by the picture scripts; loaded by each of them.
# A field that a program could not fit (asterisks), a spelled-out infinity or NaN, and an
# exponent field with a three-digit exponent (' 0.1000000000+101', which gnuplot would read as
# 0.1) all read as NaN here, so the point is left out instead of drawn at a wrong value.

chars_in(s, set) = strlen(s) == 0 ? 1 : (strstrt(set, s[1:1]) > 0 ? chars_in(s[2:], set) : 0)
has_digit(s) = strlen(s) == 0 ? 0 : (strstrt("0123456789", s[1:1]) > 0 ? 1 : has_digit(s[2:]))

is_int_text(s) = strlen(s) > 0 && chars_in(s, "0123456789-") && has_digit(s)
is_fixed_text(s) = strlen(s) > 0 && chars_in(s, "0123456789.-") && has_digit(s)
# Two-digit exponents only: the mantissa keeps its "E".
is_exp_text(s) = strlen(s) > 0 && chars_in(s, "0123456789.-+E") && has_digit(s) && \
                 strstrt(s, "E") > 0

int_field(n) = is_int_text(strcol(n)) ? column(n) : NaN
fixed_field(n) = is_fixed_text(strcol(n)) ? column(n) : NaN
exp_field(n) = is_exp_text(strcol(n)) ? column(n) : NaN

is_number(x) = x == x && abs(x) < 1.0e300

# Running minimum and maximum that ignore NaN on either side.
min_of(a, b) = !is_number(a) ? b : (!is_number(b) ? a : (a < b ? a : b))
max_of(a, b) = !is_number(a) ? b : (!is_number(b) ? a : (a > b ? a : b))

# An axis range around [lo, hi] with a margin; a single value still gets a range of its own, so
# gnuplot never meets an empty range (which it reports as a warning).
span_pad(lo, hi) = hi > lo ? 0.04 * (hi - lo) : (lo != 0 ? 0.05 * abs(lo) : 1.0)
range_lo(lo, hi) = !is_number(lo) ? 0.0 : lo - span_pad(lo, hi)
range_hi(lo, hi) = !is_number(hi) ? 1.0 : hi + span_pad(lo, hi)

# Tic spacing of about a quarter of a range, rounded to 1, 2 or 5 times a power of ten, for the
# axes whose numbers are long (fluxes of 1e-8 and the like).
step_base(span) = 10.0 ** floor(log10(span / 4.0))
step_of(span) = span / 4.0 / step_base(span) < 1.5 ? step_base(span) : \
    (span / 4.0 / step_base(span) < 3.5 ? 2 * step_base(span) : 5 * step_base(span))

# Small data sets get a mark at each point: a single point would not show as a line.
curve_style(count, point) = count <= 60 ? \
    sprintf("linespoints pt %d pointsize 0.8", point) : "lines"

# After a scan: a file that could not be read, or holds no line at all, ends the script with
# status 1 (gnuplot has said why in a warning just before).
stop_without_records = 'if (!exists("STATS_records")) { ' . \
    'print sprintf("%s: no record read, no picture drawn", ARG0); exit status 1 }'

# A file without a record to draw still gives a picture, one that says so; set empty_text
# before using it.
empty_picture = "unset key; unset colorbox; set xrange [0:1]; set yrange [0:1]; " . \
    "set format x ''; set format y ''; unset xtics; unset ytics; unset y2tics; " . \
    "set label 1 empty_text at graph 0.5, graph 0.5 center noenhanced font ',14'; plot -1 notitle"

# The common look of every picture.
picture_width = 1000
picture_height = 700
picture_terminal = sprintf("pngcairo size %d,%d enhanced font 'Sans,12' linewidth 1.5", \
                           picture_width, picture_height)

# Titles name the input by its last two path parts ("soilcol/steady.txt"): enough to tell the
# pictures apart, short enough for any place the scripts are called from.
last_slash(s, i) = i < 1 ? 0 : (s[i:i] eq "/" ? i : last_slash(s, i - 1))
short_name(s) = (short_cut = last_slash(s, strlen(s)), \
                 short_cut > 1 ? s[last_slash(s, short_cut - 1) + 1:] : s)
