"""The files of soilsweep and soilchain: a sweep's summary.txt and runs.txt, a chain's runs.txt.
(A chain's balance.txt has the layout of balance.txt: soilcol_files.read_balance.)"""
from .tables import INTEGER, REAL, TEXT, data_lines, make_table

# The units of what a sweep's table may name (the values of the run and soil files) and of the
# figures soilsweep adds.
VALUE_UNITS = {
    "dz": "L", "iz": "-", "dt": "T", "tmax": "-", "cnt": "-",
    "r0": "L/T", "thmin": "-", "thmax": "-", "th0": "-", "kv": "L/T", "d0": "L^2/T",
    "dth0": "L^2/T", "p": "-",
    "status": "-", "steady_distance": "-", "residual": "L", "warnings": "-", "seconds": "s",
    "distance": "-",
}
WHOLE_NUMBERS = ("iz", "tmax", "cnt", "status", "warnings")


def _column(name):
    if name == "name":
        return name, TEXT, ""
    return name, INTEGER if name in WHOLE_NUMBERS else REAL, VALUE_UNITS.get(name, "")


def read_summary(path):
    """A sweep's summary.txt: one row per run, the columns named by its last '#' line (name, the
    table's values, status, steady_distance, residual, warnings, seconds); '-' (a row that did
    not finish) reads as NaN."""
    with open(path, encoding="utf-8", errors="replace") as f:
        header = [line for line in f if line.startswith("#")]
    if not header:
        raise ValueError(f"{path}: no header line naming the columns")
    names = header[-1][1:].split()
    return make_table([line.split() for line in data_lines(path)],
                      [_column(name) for name in names])


def read_sweep_runs(path):
    """A sweep's runs.txt: name, dz, dt and the steady distance of every run that left a profile
    (the runs its pictures draw)."""
    columns = [_column("name"), _column("dz"), _column("dt"), ("steady_distance", REAL, "-")]
    return make_table([line.split() for line in data_lines(path)], columns)


def read_chain_runs(path):
    """A chain's runs.txt: run, cnt (its start mode), steps, start and end in the chain's time,
    and the steady distance at its end."""
    columns = [("run", INTEGER, "-"), ("cnt", INTEGER, "-"), ("steps", INTEGER, "-"),
               ("start", REAL, "T"), ("end", REAL, "T"), ("steady_distance", REAL, "-")]
    return make_table([line.split() for line in data_lines(path)], columns)
