# Draws the point list of gridxyz as a map: one coloured cell per point, the no-data cells
# (z = -1000) in a grey of their own. Usage:
#   gnuplot -c plot/grid.gp points.txt grid.png

script_dir(s, i) = i < 1 ? "." : (s[i:i] eq "/" ? s[1:i - 1] : script_dir(s, i - 1))
load script_dir(ARG0, strlen(ARG0)) . "/record_fields.gp"

if (ARGC < 2) {
    print "usage: gnuplot -c grid.gp points.txt grid.png"
    exit status 2
}
points_file = ARG1

# A point record reads '  1.5   0.5 -1000.000000': x, y, z. gridxyz writes every value at or
# below -900 as -1000, so z below -900 can only be that mark. A z too wide for its field is
# written as asterisks: such a cell is unreadable, which is neither no data nor a value.
is_no_data(z) = is_number(z) && z <= -900.0
value_of(c) = (cell_z = fixed_field(c), is_no_data(cell_z) ? NaN : cell_z)
# 0 a value, 1 no data, 2 unreadable; the colour columns of a cell are read in order, so the
# kind found for the first of them serves the other three.
kind_of(c) = (cell_z = fixed_field(c), !is_number(cell_z) ? 2 : (is_no_data(cell_z) ? 1 : 0))

cells = 0
no_data_cells = 0
unreadable_cells = 0
x_lo = NaN
x_hi = NaN
y_lo = NaN
y_hi = NaN
z_lo = NaN
z_hi = NaN
scan_cell(c) = (cells = cells + 1, \
    cell_x = fixed_field(c), cell_y = fixed_field(c + 1), cell_z = fixed_field(c + 2), \
    no_data_cells = no_data_cells + is_no_data(cell_z), \
    unreadable_cells = unreadable_cells + !is_number(cell_z), \
    x_lo = min_of(x_lo, cell_x), x_hi = max_of(x_hi, cell_x), \
    y_lo = min_of(y_lo, cell_y), y_hi = max_of(y_hi, cell_y), \
    z_lo = is_no_data(cell_z) ? z_lo : min_of(z_lo, cell_z), \
    z_hi = is_no_data(cell_z) ? z_hi : max_of(z_hi, cell_z), 0)
undefine STATS_*
stats points_file using (scan_cell(1)) nooutput
@stop_without_records

no_data_colour = "#9a9a9a"
unreadable_colour = "#e6007e"
# rgbalpha layer: only the cells without a value get a colour, the others stay transparent.
overlay_r(k) = k == 1 ? 154 : (k == 2 ? 230 : 0)
overlay_g(k) = k == 1 ? 154 : (k == 2 ? 0 : 0)
overlay_b(k) = k == 1 ? 154 : (k == 2 ? 126 : 0)
overlay_a(k) = k == 0 ? 0 : 255

set terminal @picture_terminal
set output ARG2
set encoding utf8

set title sprintf("grid points: %s  (%d cells, %d without data)", short_name(points_file), \
                  cells, no_data_cells) noenhanced font ",15"
set size ratio -1
set xlabel "x (column - 0.5, grid units)"
set ylabel "y (row - 0.5, grid units; first input row at the bottom)"
set cblabel "z (cell value)"
# A rainbow scale (after "turbo") without any grey in it, so no-data cells stand apart.
set palette defined (0 "#30123b", 1 "#4686fb", 2 "#1be5b5", 3 "#a4fc3c", 4 "#fbb938", \
                     5 "#e4460a", 6 "#7a0403")
set tics out nomirror
# The key gets a row of its own under the map.
set bmargin 6
set key at screen 0.5, screen 0.015 center bottom horizontal

if (!is_number(x_lo) || !is_number(y_lo)) {
    empty_text = sprintf("no point record in %s", short_name(points_file))
    @empty_picture
} else {
    # Cell centres lie half a grid unit inside the map's edges.
    set xrange [x_lo - 0.5:x_hi + 0.5]
    set yrange [y_lo - 0.5:y_hi + 0.5]
    set cbrange [range_lo(z_lo, z_hi):range_hi(z_lo, z_hi)]
    plot points_file using (fixed_field(1)):(fixed_field(2)):(value_of(3)) with image notitle, \
         points_file using (fixed_field(1)):(fixed_field(2)):\
             (cell_kind = kind_of(3), overlay_r(cell_kind)):(overlay_g(cell_kind)):\
             (overlay_b(cell_kind)):(overlay_a(cell_kind)) \
             with rgbalpha notitle, \
         NaN with boxes fs solid 1.0 fc rgb no_data_colour \
             title (no_data_cells > 0 ? "no data (z = -1000)" : ""), \
         NaN with boxes fs solid 1.0 fc rgb unreadable_colour \
             title (unreadable_cells > 0 ? "unreadable z (****)" : "")
}
