# Draws the final soil column profile of soilcol (steady.txt): water content and flux against
# height, two panels sharing the height axis. Usage:
#   gnuplot -c plot/profile.gp steady.txt profile.png [log.txt]
# With log.txt the height is node index times dz, the inflow is -(p*r0) from its header,
# thmax (saturation, held at node 0) and th0 (the floor of the computed start) are marked, and
# the title tells the step and time of the profile (the run's last, tmax and tmax*dt, counted
# from this run's start); without it the height is the node index and the inflow is the flux of
# the top record.

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c profile.gp steady.txt profile.png [log.txt]"
    exit status 2
}
profile_file = ARG1
log_file = ARGC >= 3 ? ARG3 : ""

# Header records of the log: '# dz     =  0.1000000000E-02' reads as "#", "dz", "=", value.
dz = NaN
r0 = NaN
p = NaN
thmax = NaN
th0 = NaN
dt = NaN
tmax = NaN
if (strlen(log_file) > 0) {
    set datafile commentschars ""
    undefine STATS_*
    stats log_file using (strcol(1) ne "#" ? 0 : \
        strcol(2) eq "dz" ? (dz = exp_field(4), 0) : \
        strcol(2) eq "r0" ? (r0 = exp_field(4), 0) : \
        strcol(2) eq "p" ? (p = exp_field(4), 0) : \
        strcol(2) eq "thmax" ? (thmax = exp_field(4), 0) : \
        strcol(2) eq "th0" ? (th0 = exp_field(4), 0) : \
        strcol(2) eq "dt" ? (dt = exp_field(4), 0) : \
        strcol(2) eq "tmax" ? (tmax = int_field(4), 0) : 0) nooutput
    set datafile commentschars "#!"
    @stop_without_records
}
have_dz = is_number(dz) && dz > 0

# Records run from node 0 upward, so the record number stands in for an unreadable index.
node_of(c) = is_number(int_field(c)) ? int_field(c) : column(0)
height_of(c) = have_dz ? node_of(c) * dz : node_of(c)

# One pass for the ranges and for the flux through the top surface (the last record).
rows = 0
h_lo = NaN
h_hi = NaN
th_lo = NaN
th_hi = NaN
q_lo = NaN
q_hi = NaN
q_top = NaN
scan_row(c) = (rows = rows + 1, \
    h_lo = min_of(h_lo, height_of(c)), h_hi = max_of(h_hi, height_of(c)), \
    th_lo = min_of(th_lo, fixed_field(c + 1)), th_hi = max_of(th_hi, fixed_field(c + 1)), \
    q_lo = min_of(q_lo, exp_field(c + 2)), q_hi = max_of(q_hi, exp_field(c + 2)), \
    q_top = exp_field(c + 2), 0)
undefine STATS_*
stats profile_file using (scan_row(1)) nooutput
@stop_without_records

if (is_number(p) && is_number(r0)) {
    inflow = -(p * r0)
    inflow_title = sprintf("inflow -(p·r0) = %.3g", inflow)
} else {
    inflow = q_top
    inflow_title = sprintf("inflow (flux through the top) = %.3g", inflow)
}
have_inflow = is_number(inflow)
if (have_inflow) {
    q_lo = min_of(q_lo, inflow)
    q_hi = max_of(q_hi, inflow)
}

# The marks of thmax and th0 lie inside the water content axis.
th_lo = min_of(th_lo, min_of(thmax, th0))
th_hi = max_of(th_hi, max_of(thmax, th0))

node_style = curve_style(rows, 7)

set terminal @picture_terminal
set output ARG2
set encoding utf8

if (have_dz) {
    height_label = sprintf("height above the water table (node index × dz, dz = %g)", dz)
} else {
    height_label = "height above the water table (node index)"
}

# The stepping makes max(tmax, 0) steps; the time is as balance.txt's: steps times dt.
if (is_number(tmax)) {
    steps = tmax > 0 ? tmax : 0
    when = sprintf(" after step %d (time %s)", steps, \
                   is_number(dt) ? sprintf("%g", steps * dt) : "?")
} else {
    when = ""
}
set multiplot title sprintf("soil column profile%s: %s", when, short_name(profile_file)) \
    noenhanced font ",15"
set grid
set yrange [range_lo(h_lo, h_hi):range_hi(h_lo, h_hi)]
set bmargin at screen 0.12
set tmargin at screen 0.86
# Each panel's key sits in a row above it, clear of the curves.
set key at graph 0.5, graph 1.02 center bottom horizontal samplen 3

set lmargin at screen 0.10
set rmargin at screen 0.52
set xrange [range_lo(th_lo, th_hi):range_hi(th_lo, th_hi)]
set xlabel "water content θ (volume fraction)"
set ylabel height_label
set key vertical maxrows 3
if (is_number(thmax)) {
    set arrow 2 from thmax, graph 0 to thmax, graph 1 nohead lc rgb "#9467bd" dt 2 lw 2
}
if (is_number(th0)) {
    set arrow 3 from th0, graph 0 to th0, graph 1 nohead lc rgb "#8c564b" dt 3 lw 2
}
plot profile_file using (fixed_field(2)):(height_of(1)) with @node_style lc rgb "#1f6fb4" lw 2 \
    title "θ at the node", \
    NaN with lines lc rgb "#9467bd" dt 2 lw 2 \
        title (is_number(thmax) ? sprintf("thmax = %g (saturation)", thmax) : ""), \
    NaN with lines lc rgb "#8c564b" dt 3 lw 2 \
        title (is_number(th0) ? sprintf("th0 = %g (floor of the start)", th0) : "")
unset arrow 2
unset arrow 3

set lmargin at screen 0.56
set rmargin at screen 0.97
set xrange [range_lo(q_lo, q_hi):range_hi(q_lo, q_hi)]
set xtics step_of(range_hi(q_lo, q_hi) - range_lo(q_lo, q_hi))
set format x "%.3g"
set format y ""
unset ylabel
set xlabel "flux q through the face above the node (L/T, up > 0)"
set key vertical maxrows 2
if (have_inflow) {
    set arrow 1 from inflow, graph 0 to inflow, graph 1 nohead lc rgb "#d62728" dt 2 lw 2
}
plot profile_file using (exp_field(3)):(height_of(1)) with @node_style lc rgb "#2ca02c" lw 2 \
    title "q above the node", \
    NaN with lines lc rgb "#d62728" dt 2 lw 2 title (have_inflow ? inflow_title : "")
unset multiplot
