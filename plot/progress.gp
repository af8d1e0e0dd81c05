# Draws how the water contents at nodes 10, 100 and 1000 moved during a soilcol run, from the
# progress lines of log.txt (one every 10000 steps), against time. Usage:
#   gnuplot -c plot/progress.gp log.txt progress.png [START_TIME]

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c progress.gp log.txt progress.png"
    exit status 2
}
log_file = ARG1

# A progress line reads '   1 /  200  0.3987654321  0.2500000000  0.1000000000'; the header
# records start with "#" and are comments to gnuplot.
is_progress(c) = strcol(c + 1) eq "/"
# Lines come one per block in order, so the number of the progress line stands in for a count
# that overflowed its field.
block_of(c, line) = is_number(int_field(c)) ? int_field(c) : line

# A continued run may be drawn in its place in a chain of runs: START_TIME is the time that the
# runs before it made, and the time axis counts from the first run's start.
start_time = ARGC >= 3 ? real(ARG3) : 0.0

# The progress lines always show nodes 10, 100 and 1000; only those the column has (iz from the
# header; all three when it cannot be read) are drawn. Fields 4, 5, 6 hold them.
iz = NaN
dt = NaN
dz = NaN
shown_nodes(iz) = !is_number(iz) ? 3 : (iz >= 1000 ? 3 : (iz >= 100 ? 2 : (iz >= 10 ? 1 : 0)))
node_names = "10 100 1000"
node_colours = "#1f6fb4 #ff7f0e #2ca02c"
node_points = "7 5 9"
# Time of a block's end: blocks of 10000 steps of dt; without a readable dt, the block number.
time_of(c, line) = is_number(dt) ? start_time + block_of(c, line) * 10000 * dt : block_of(c, line)

# The scan reads the header too (no comments), so a log without progress lines still has
# records and gnuplot has something to count.
progress_lines = 0
t_lo = NaN
t_hi = NaN
th_lo = NaN
th_hi = NaN
lowest_of(a, b, c, n) = n >= 3 ? min_of(a, min_of(b, c)) : (n == 2 ? min_of(a, b) : (n == 1 ? a : NaN))
highest_of(a, b, c, n) = n >= 3 ? max_of(a, max_of(b, c)) : (n == 2 ? max_of(a, b) : (n == 1 ? a : NaN))
scan_line(c) = !is_progress(c) ? \
    (strcol(1) eq "#" && strcol(2) eq "dt" ? (dt = exp_field(4), 0) : \
     strcol(1) eq "#" && strcol(2) eq "dz" ? (dz = exp_field(4), 0) : \
     strcol(1) eq "#" && strcol(2) eq "iz" ? (iz = int_field(4), 0) : 0) : \
    (progress_lines = progress_lines + 1, \
     t_lo = min_of(t_lo, time_of(1, progress_lines)), \
     t_hi = max_of(t_hi, time_of(1, progress_lines)), \
     th_lo = min_of(th_lo, lowest_of(fixed_field(4), fixed_field(5), fixed_field(6), shown_nodes(iz))), \
     th_hi = max_of(th_hi, highest_of(fixed_field(4), fixed_field(5), fixed_field(6), shown_nodes(iz))), 0)
set datafile commentschars ""
undefine STATS_*
stats log_file using (scan_line(1)) nooutput
@stop_without_records
set datafile commentschars "#!"
nodes = shown_nodes(iz)

set terminal @picture_terminal
set output ARG2
set encoding utf8

set title sprintf("soil column run, water content every 10000 steps: %s", short_name(log_file)) \
    noenhanced font ",15"
set grid
if (is_number(dt)) {
    set xlabel sprintf("time (steps × dt, dt = %g%s)", dt, \
        start_time != 0 ? sprintf("; since the chain's first run, this run from %g", start_time) : "")
} else {
    set xlabel "block number (10000 time steps each; dt unreadable)"
}
set ylabel "water content θ (volume fraction)"
set key outside right top vertical box
# Macros expand before an if block runs, so the style is chosen out here.
node_style = curve_style(progress_lines, 7)

if (progress_lines == 0) {
    # Fewer than 10000 steps: the log holds only its header; say so rather than draw nothing.
    empty_text = "no progress lines: the run made fewer than 10000 steps"
    @empty_picture
} else {
    if (nodes == 0) {
        empty_text = sprintf("the column (iz = %d) has none of the nodes 10, 100, 1000 " . \
                             "that the progress lines show", iz)
        @empty_picture
    } else {
        set xrange [range_lo(t_lo, t_hi):range_hi(t_lo, t_hi)]
        set yrange [range_lo(th_lo, th_hi):range_hi(th_lo, th_hi)]
        if (!is_number(dt) && t_hi - t_lo < 10) {
            # Block numbers are whole: over a short run, one tick per block.
            set xtics 1
        } else {
            set mxtics
        }
        plot for [n = 1:nodes] log_file \
            using (is_progress(1) ? time_of(1, column(0) + 1) : NaN):(fixed_field(3 + n)) \
            with @node_style lc rgb word(node_colours, n) lw 2 \
            title sprintf("node %s (height %s)", word(node_names, n), \
                          is_number(dz) ? sprintf("%g", real(word(node_names, n)) * dz) : "?")
    }
}
