"""The grid tools' outputs: tenthgrid's rows of reals and gridxyz's point records."""
from .tables import REAL, data_lines, make_table


def read_grid(path):
    """What tenthgrid wrote: one row per record (index row, from 1), columns col1, col2, ...
    as many as the widest record holds."""
    rows = [line.split() for line in data_lines(path)]
    width = max((len(row) for row in rows), default=0)
    table = make_table(rows, [(f"col{j}", REAL, "-") for j in range(1, width + 1)])
    table.index = range(1, len(table) + 1)
    table.index.name = "row"
    table.attrs["units"]["row"] = "-"
    return table


def read_points(path):
    """What gridxyz wrote: x and y (the cell's centre, in cells) and z (its value, no-data as
    -1000)."""
    return make_table([line.split() for line in data_lines(path)],
                      [("x", REAL, "cell"), ("y", REAL, "cell"), ("z", REAL, "-")])
