"""soilcol's files: log.txt (parameters and progress lines), balance.txt (soilchain's too),
steady.txt / steady.tmp and observations.csv."""
import re

import numpy as np

from .numbers import to_number
from .tables import INTEGER, REAL, data_lines, make_table, one_token, read_csv_table

# The log's header records, '# dz     =  0.1000000000E-02', in the order soilcol writes them,
# with their units (L and T those of dz and dt).
LOG_PARAMETERS = (
    ("kv", "L/T"), ("a", "-"), ("d0", "L^2/T"), ("b", "-"), ("thmin", "-"), ("thmax", "-"),
    ("th0", "-"), ("r0", "L/T"), ("p", "-"), ("k(th0)", "L/T"), ("d(th0)", "L^2/T"),
    ("dz", "L"), ("iz", "-"), ("dt", "T"), ("tmax", "-"), ("cnt", "-"),
)
LOG_INTEGERS = ("iz", "tmax", "cnt")
_LOG_PARAMETER = re.compile(r"^#\s*(\S+)\s*=\s*(\S*)\s*$")

# A progress line every 10000 steps, at the fixed nodes 10, 100 and 1000.
PROGRESS_EVERY = 10000
PROGRESS_NODES = (10, 100, 1000)


def read_log(path, dt=None):
    """log.txt (or progress lines alone, as a run's standard output): one row per progress line,
    block, blocks, step, time and the water contents th_n10, th_n100, th_n1000. The header's
    parameters are in attrs["parameters"] (a dict, their units in attrs["parameter_units"]).
    A block count of asterisks is taken from the line's position. The time is step * dt, dt
    from the header, else as given (progress lines alone), else NaN."""
    parameters = {}
    rows = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.lstrip().startswith("#"):
                found = _LOG_PARAMETER.match(line.strip())
                if found:
                    name, text = found.groups()
                    value = to_number(text)
                    if name in LOG_INTEGERS and np.isfinite(value) and value == int(value):
                        value = int(value)
                    parameters[name] = value
            elif line.strip():
                # '   1 /  200  0.3987654321  0.2500000000  0.1000000000'
                block, _, rest = line.partition("/")
                rows.append([block.strip()] + rest.split())
    node_names = [f"th_n{node}" for node in PROGRESS_NODES]
    columns = [("block", INTEGER, "-"), ("blocks", INTEGER, "-")] + \
        [(name, REAL, "-") for name in node_names]
    table = make_table(rows, columns)
    if table["block"].dtype != np.int64:
        table["block"] = np.arange(1, len(table) + 1, dtype=np.int64)
    table.insert(2, "step", table["block"] * PROGRESS_EVERY)
    dt = parameters.get("dt", np.nan if dt is None else dt)
    table.insert(3, "time", table["step"] * dt)
    units = dict(table.attrs["units"], step="-", time="T")
    table.attrs["units"] = {name: units[name] for name in table.columns}
    table.attrs["parameters"] = parameters
    table.attrs["parameter_units"] = {name: unit for name, unit in LOG_PARAMETERS}
    dz = parameters.get("dz", np.nan)
    table.attrs["heights"] = {name: node * dz for name, node in zip(node_names, PROGRESS_NODES)}
    return table


def read_balance(path):
    """balance.txt, or a chain's chain/balance.txt: one row per record, the names and units from
    the two header lines above the records ('storage change' becomes storage_change), columns
    appended after the eight known ones included."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    first_record = next((at for at, line in enumerate(lines) if not line.startswith("#")),
                        len(lines))
    headers = [line for line in lines[:first_record] if line.startswith("#")]
    if len(headers) < 2:
        raise ValueError(f"{path}: no names line and units line above the records")
    names, units = _balance_header(headers[-2], headers[-1])
    rows = [line.split() for line in lines[first_record:] if not line.startswith("#")]
    columns = [(name, INTEGER if name == "step" else REAL, unit)
               for name, unit in zip(names, units)]
    return make_table(rows, columns)


def _balance_header(names_line, units_line):
    """Each column's name stands right-aligned over its field, as does its unit: the units (one
    token each) mark where each field ends, and the names line is cut there."""
    ends = [found.end() for found in re.finditer(r"\S+", units_line[1:])]
    units = units_line[1:].split()
    text = names_line[1:]
    names = []
    start = 0
    for end in ends:
        names.append(one_token(text[start:end]))
        start = end
    if any(not name for name in names) or text[start:].strip():
        # Not aligned as soilcol writes it: names without blanks, one per unit.
        names = text.split()
    if len(names) != len(units):
        raise ValueError(f"{len(names)} names for {len(units)} units in the header lines")
    return names, units


def read_steady(path, dz=None):
    """steady.txt or steady.tmp: node, th and q (the flux through the face above the node), and
    with dz the node's height z. A node field of asterisks (from node 10000) is taken from the
    record's position: the records run from node 0 upward."""
    rows = [line.split() for line in data_lines(path)]
    table = make_table(rows, [("node", INTEGER, "-"), ("th", REAL, "-"), ("q", REAL, "L/T")])
    if table["node"].dtype != np.int64:
        table["node"] = np.arange(len(table), dtype=np.int64)
    if dz is not None:
        table.insert(1, "z", table["node"] * dz)
        table.attrs["units"] = {"node": "-", "z": "L", "th": "-", "q": "L/T"}
    return table


def read_observations(path):
    """observations.csv: step, time, and th_n<node>_z<height>, q_n<node>_z<height> for each
    point, with the units of its header."""
    return read_csv_table(path)
