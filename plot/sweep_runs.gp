# Reads the list of a sweep's runs (runs.txt that soilsweep writes: name, dz, dt, the last
# steady distance, thmax and th0 of each run, one run a line; the last two may be missing) into word lists; loaded by the sweep pictures.
# Each run's files lie in NAME/run/ beside the list. Set runs_file and script_name first (a
# loaded file sees no ARGn of its own).

runs_dir = (short_cut = last_slash(runs_file, strlen(runs_file)), \
            short_cut > 0 ? runs_file[1:short_cut - 1] : ".")
run_names = ""
run_dzs = ""
run_dts = ""
run_distances = ""
run_thmaxs = ""
run_th0s = ""
given(c) = valid(c) ? strcol(c) : "-"
undefine STATS_*
stats runs_file using (run_names = run_names . " " . strcol(1), \
    run_dzs = run_dzs . " " . strcol(2), run_dts = run_dts . " " . strcol(3), \
    run_distances = run_distances . " " . strcol(4), \
    run_thmaxs = run_thmaxs . " " . given(5), run_th0s = run_th0s . " " . given(6), 0) nooutput
if (!exists("STATS_records")) {
    print sprintf("%s: no run listed in %s, no picture drawn", script_name, runs_file)
    exit status 1
}
runs = words(run_names)
run_file(i, leaf) = sprintf("%s/%s/run/%s", runs_dir, word(run_names, i), leaf)
run_dz(i) = (run_dz_text = word(run_dzs, i), is_exp_text(run_dz_text) ? real(run_dz_text) : NaN)
run_dt(i) = (run_dt_text = word(run_dts, i), is_exp_text(run_dt_text) ? real(run_dt_text) : NaN)
run_thmax(i) = (run_mark_text = word(run_thmaxs, i), \
    is_exp_text(run_mark_text) ? real(run_mark_text) : NaN)
run_th0(i) = (run_mark_text = word(run_th0s, i), \
    is_exp_text(run_mark_text) ? real(run_mark_text) : NaN)
shown_value(x) = is_number(x) ? sprintf("%g", x) : "unreadable"
run_title(i) = sprintf("%s: dz %s, dt %s", word(run_names, i), shown_value(run_dz(i)), \
    shown_value(run_dt(i)))
# Eight colours, then the same colours dashed: a sweep of 16 runs still tells each apart.
run_colours = "#1f6fb4 #ff7f0e #2ca02c #d62728 #9467bd #8c564b #e377c2 #17becf"
run_colour(i) = word(run_colours, (i - 1) % 8 + 1)
run_dash(i) = (i - 1) / 8 % 4 + 1
# Filled marks (circle, square, triangles, diamond), then the same for the next eight.
run_point(i) = word("7 5 9 11 13", (i - 1) / 8 % 5 + 1) + 0
