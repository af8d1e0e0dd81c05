"""Lays out a sweep's rows: each row's folder OUTPUT/NAME with its run and soil files, everything
checked before anything is made; a finished row whose files are unchanged is kept."""
import json
import os

from .safe_tree import Refused, shown
from .table import RUN_NAMES, SOIL_NAMES

ROWS_FILE = ".rows"
# The base run's optional inputs, copied as they are into each row's run folder: soilcol reads
# them there (a row they do not fit is refused by soilcol, as any bad input).
OPTIONAL_INPUTS = ("observation.txt", "topflux.txt")
RESULT = "result.txt"
START = "start.tmp"


class LayoutError(Exception):
    pass


def lay_file(base_text, names, values, base_path):
    """The base file with the named values in place of the first value of their lines; the
    rest of each line (its note) is kept, the value padded to the width it had."""
    lines = base_text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if len(lines) < len(names):
        raise LayoutError("%s has %d lines, fewer than its %d values"
                          % (shown(base_path), len(lines), len(names)))
    out = []
    for i, line in enumerate(lines):
        name = names[i] if i < len(names) else None
        if name in values:
            lead = len(line) - len(line.lstrip(" \t"))
            end = lead
            while end < len(line) and line[end] not in " \t":
                end += 1
            if end > lead:
                rest_at = end
                while rest_at < len(line) and line[rest_at] in " \t":
                    rest_at += 1
                width = max(rest_at - 1, 1)
                line = (values[name].ljust(width) + " " + line[rest_at:]).rstrip(" \t")
        out.append(line)
    return "\n".join(out) + "\n"


def _encode(text):
    return text.encode("utf-8", "surrogateescape")


def read_base(base):
    """The base run's run and soil files, as text."""
    files = []
    for leaf in (os.path.join(base, "parameter.txt"),
                 os.path.join(base, "..", "05_soil", "parameter.txt")):
        try:
            with open(leaf, "rb") as f:
                files.append((leaf, f.read().decode("utf-8", "surrogateescape")))
        except OSError as e:
            what = "run" if len(files) == 0 else "soil"
            raise LayoutError("the base run has no %s file %s (%s)"
                              % (what, shown(leaf), e.strerror)) from None
    return files


def read_optional_inputs(base):
    """The base run's optional inputs: {leaf: bytes, or None where the base has none}."""
    inputs = {}
    for leaf in OPTIONAL_INPUTS:
        path = os.path.join(base, leaf)
        try:
            with open(path, "rb") as f:
                inputs[leaf] = f.read()
        except FileNotFoundError:
            inputs[leaf] = None
        except OSError as e:
            raise LayoutError("cannot read the base run's %s (%s)"
                              % (shown(path), e.strerror)) from None
    return inputs


def row_files(table, base_files):
    """Each row's run and soil file, as bytes: every row laid in memory, before any is made."""
    (run_path, run_text), (soil_path, soil_text) = base_files
    laid = []
    for name, values in table.rows:
        named = dict(zip(table.columns, values))
        laid.append((name,
                     _encode(lay_file(run_text, RUN_NAMES, named, run_path)),
                     _encode(lay_file(soil_text, SOIL_NAMES, named, soil_path))))
    return laid


def check_tree(out, names):
    """Refuses a link anywhere a row's files go, before anything is made."""
    for leaf in (ROWS_FILE, ROWS_FILE + ".part", "summary.txt", "summary.txt.part",
                 "summary.csv", "summary.csv.part", "runs.txt", "runs.txt.part", "joblog.txt",
                 "joblog.txt.part", "profiles.png", "distance.png", "differences.txt"):
        out.refuse_link(leaf)
    for name in names:
        kind = out.kind(name)
        if kind is None:
            continue
        out.refuse_link(name)
        with out.folder(name) as row:
            for link in row.links():
                row.refuse_link(link)
            for sub in ("run", "05_soil"):
                if row.kind(sub) is not None:
                    with row.folder(sub) as inner:
                        for link in inner.links():
                            inner.refuse_link(link)


def _holds(tree, leaf, data):
    """Whether the file holds these bytes, or, for None, is not there."""
    return tree.kind(leaf) is None if data is None else tree.same(leaf, data)


def lay_rows(out, laid, start_bytes, inputs=None):
    """Makes the rows' folders, the base run's optional inputs (inputs: {leaf: bytes or None})
    in each run folder; returns the names to run (unfinished or changed)."""
    inputs = inputs or {}
    todo = []
    for name, run_bytes, soil_bytes in laid:
        with out.folder(name, make=True) as row:
            with row.folder("run", make=True) as run, row.folder("05_soil", make=True) as soil:
                if (row.kind(RESULT) == "file" and run.same("parameter.txt", run_bytes)
                        and soil.same("parameter.txt", soil_bytes)
                        and all(_holds(run, leaf, data) for leaf, data in inputs.items())):
                    continue
                row.remove(RESULT)
                run.write_whole("parameter.txt", run_bytes)
                soil.write_whole("parameter.txt", soil_bytes)
                for leaf, data in inputs.items():
                    if data is None:
                        run.remove(leaf)
                    else:
                        run.write_whole(leaf, data)
            # A run in start mode 2 continues from the base run's profile.
            if start_bytes is None:
                row.remove(START)
            else:
                row.write_whole(START, start_bytes)
        todo.append(name)
    return todo


def write_rows_file(out, table_shown, table, settings):
    """The laid rows and the settings the later steps (a summary job) need."""
    record = {"table": table_shown, "columns": table.columns,
              "rows": [[n, v] for n, v in table.rows], "settings": settings}
    out.write_whole(ROWS_FILE, json.dumps(record).encode("ascii"))


def read_rows_file(out):
    data = out.read(ROWS_FILE)
    if data is None:
        raise Refused("%s holds no laid rows (%s): lay them out first"
                      % (shown(out.path), ROWS_FILE))
    return json.loads(data.decode("ascii"))
