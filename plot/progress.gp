# Draws how the water contents at nodes 10, 100 and 1000 moved during a soilcol run, from the
# progress lines of log.txt (one every 10000 steps). Usage:
#   gnuplot -c plot/progress.gp log.txt progress.png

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

# The scan reads the header too (no comments), so a log without progress lines still has
# records and gnuplot has something to count.
progress_lines = 0
block_lo = NaN
block_hi = NaN
th_lo = NaN
th_hi = NaN
dt = NaN
scan_line(c) = !is_progress(c) ? \
    (strcol(1) eq "#" && strcol(2) eq "dt" ? (dt = exp_field(4), 0) : 0) : \
    (progress_lines = progress_lines + 1, \
     block_lo = min_of(block_lo, block_of(1, progress_lines)), \
     block_hi = max_of(block_hi, block_of(1, progress_lines)), \
     th_lo = min_of(th_lo, min_of(fixed_field(4), min_of(fixed_field(5), fixed_field(6)))), \
     th_hi = max_of(th_hi, max_of(fixed_field(4), max_of(fixed_field(5), fixed_field(6)))), 0)
set datafile commentschars ""
undefine STATS_*
stats log_file using (scan_line(1)) nooutput
@stop_without_records
set datafile commentschars "#!"

set terminal @picture_terminal
set output ARG2
set encoding utf8

set title sprintf("soil column run, water content every 10000 steps: %s", short_name(log_file)) \
    noenhanced font ",15"
set grid
if (is_number(dt)) {
    set xlabel sprintf("block number (10000 time steps each; 10000·dt = %g)", 10000 * dt)
} else {
    set xlabel "block number (10000 time steps each)"
}
set ylabel "water content θ (volume fraction)"
set key outside right top vertical box
# Macros expand before an if block runs, so the styles are chosen out here.
node10_style = curve_style(progress_lines, 7)
node100_style = curve_style(progress_lines, 5)
node1000_style = curve_style(progress_lines, 9)

if (progress_lines == 0) {
    # Fewer than 10000 steps: the log holds only its header; say so rather than draw nothing.
    empty_text = "no progress lines: the run made fewer than 10000 steps"
    @empty_picture
} else {
    set xrange [range_lo(block_lo, block_hi):range_hi(block_lo, block_hi)]
    set yrange [range_lo(th_lo, th_hi):range_hi(th_lo, th_hi)]
    # Block numbers are whole: over a short run, one tick per block instead of fractions.
    if (block_hi - block_lo < 10) {
        set xtics 1
    } else {
        set mxtics
    }
    plot log_file using (is_progress(1) ? block_of(1, column(0) + 1) : NaN):(fixed_field(4)) \
             with @node10_style lc rgb "#1f6fb4" lw 2 title "node 10", \
         log_file using (is_progress(1) ? block_of(1, column(0) + 1) : NaN):(fixed_field(5)) \
             with @node100_style lc rgb "#ff7f0e" lw 2 title "node 100", \
         log_file using (is_progress(1) ? block_of(1, column(0) + 1) : NaN):(fixed_field(6)) \
             with @node1000_style lc rgb "#2ca02c" lw 2 title "node 1000"
}
