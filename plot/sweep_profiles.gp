# Draws the final profiles of all runs of a sweep in one plot: water content against height
# above the water table (node index times each run's own dz). Usage:
#   gnuplot -c plot/sweep_profiles.gp OUTPUT/runs.txt profiles.png

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c sweep_profiles.gp runs.txt profiles.png"
    exit status 2
}
runs_file = ARG1
script_name = ARG0
load script_dir(ARG0, strlen(ARG0)) . "/sweep_runs.gp"

# A run with no readable dz is drawn against its node index, and its key says so.
height_of(i) = is_number(run_dz(i)) ? int_field(1) * run_dz(i) : int_field(1)
profile_title(i) = run_title(i) . (is_number(run_dz(i)) ? "" : " (height: node index)")

set terminal @picture_terminal
set output ARG2
set encoding utf8
set title sprintf("final profiles of the sweep: %s", short_name(runs_file)) noenhanced font ",15"
set grid
set key inside right top vertical noenhanced opaque box
set xlabel "water content θ (volume fraction)"
set ylabel "height above the water table (node index × dz)"
plot for [i = 1:runs] run_file(i, "steady.txt") using (fixed_field(2)):(height_of(i)) \
    with lines lw 2 lc rgb run_colour(i) dt run_dash(i) title profile_title(i)
