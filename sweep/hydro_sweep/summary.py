"""A sweep's summary: one record per row with its values, status and the quantities of interest
(summary.txt in aligned columns, summary.csv for readers), and the list the pictures draw."""
import csv
import io

from . import run_files
from .safe_tree import Refused, shown

# The units of the table's values (L and T those of dz and dt).
VALUE_UNITS = {"dz": "L", "iz": "-", "dt": "T", "tmax": "-", "cnt": "-", "r0": "L/T",
               "thmin": "-", "thmax": "-", "th0": "-", "kv": "L/T", "d0": "L2/T",
               "dth0": "L2/T", "p": "-"}
# The columns after the values: name, unit, from where.
RESULT_COLUMNS = (("status", "-"), ("steady_distance", "-"), ("residual", "L"),
                  ("warnings", "-"), ("seconds", "s"), ("storage", "L"), ("inflow", "L"),
                  ("drainage", "L"))
# Fields of a balance record: inflow, drainage, storage, residual, steady distance.
_INFLOW, _DRAINAGE, _STORAGE, _RESIDUAL, _DISTANCE = 2, 3, 4, 6, 7


class Row:
    """What one row's files say."""

    def __init__(self, out, name, values):
        self.name = name
        self.values = values
        self.result = None
        self.host = self.build = None
        self.balance = []
        self.log = self.steady = ""
        self.observed = {}
        try:
            with out.folder(name) as row, row.folder("run") as run:
                self._read(row, run)
        except (Refused, OSError):
            pass

    def _read(self, row, run):
        text = lambda data: data.decode("utf-8", "replace") if data is not None else ""
        result = text(row.read("result.txt")).split("\n")
        if len(result[0].split()) == 3:
            self.result = result[0].split()
            for line in result[1:]:
                key, _, value = line.partition(" ")
                if key == "host":
                    self.host = value
                elif key == "build":
                    self.build = value
        self.balance = run_files.last_record(text(run.read("balance.txt")))
        self.log = text(run.read("log.txt"))
        self.steady = text(run.read("steady.txt"))
        observed = text(run.read("observations.csv")).strip().split("\n")
        if len(observed) >= 2:
            names = observed[0].split(",")
            last = observed[-1].split(",")
            self.observed = {n: v for n, v in zip(names, last) if n.startswith("th_")}

    def field(self, i):
        return self.balance[i] if len(self.balance) > i else "-"

    @property
    def status(self):
        return self.result[0] if self.result else "-"

    def cells(self):
        warnings, seconds = (self.result[1], self.result[2]) if self.result else ("-", "-")
        return [self.status, self.field(_DISTANCE), self.field(_RESIDUAL), warnings, seconds,
                self.field(_STORAGE), self.field(_INFLOW), self.field(_DRAINAGE)]

    def dz(self):
        return run_files.real(run_files.log_value(self.log, "dz"))


def _aligned(lines):
    """Columns as wide as their widest entry; the first left, the others right."""
    widths = {}
    for fields in lines:
        for i, f in enumerate(fields):
            widths[i] = max(widths.get(i, 0), len(f))
    out = []
    for n, fields in enumerate(lines):
        text = ("# " if n == 0 else "  ") + fields[0].ljust(widths[0])
        out.append(text + "".join("  " + f.rjust(widths[i]) for i, f in enumerate(fields)
                                  if i > 0))
    return "\n".join(out) + "\n"


def _differences(rows, reference):
    """Each row's largest difference from the reference row's profile, as text."""
    ref = next((r for r in rows if r.name == reference), None)
    th_ref = run_files.profile(ref.steady) if ref else []
    found = {}
    for r in rows:
        d = run_files.largest_difference(run_files.profile(r.steady), r.dz(), th_ref,
                                         ref.dz() if ref else float("nan"))
        found[r.name] = "-" if d is None else run_files.e17(d).strip()
    return found


def difference_series(rows, reference):
    """The text gnuplot draws: for each listed row, a block of height and difference from the
    reference profile at its nodes (blocks apart by two blank lines, in the list's order)."""
    ref = next(r for r in rows if r.name == reference)
    th_ref, dz_ref = run_files.profile(ref.steady), ref.dz()
    top = (len(th_ref) - 1) * dz_ref
    blocks = []
    for r in rows:
        th, dz = run_files.profile(r.steady), r.dz()
        lines = ["# %s: height, difference from %s" % (shown(r.name), shown(reference))]
        for i, value in enumerate(th):
            h = i * dz
            if h > top * (1 + 1e-12):
                break
            lines.append("%r %r" % (h, value - run_files.value_at(th_ref, dz_ref, h)))
        blocks.append("\n".join(lines))
    return ("\n\n\n".join(blocks) + "\n").encode("utf-8", "surrogateescape")


class Summary:
    def __init__(self, out, record):
        self.out = out
        self.table = record["table"]
        self.columns = record["columns"]
        self.reference = record["settings"].get("reference")
        self.rows = [Row(out, name, values) for name, values in record["rows"]]

    def builds(self):
        """The builds of soilcol the finished rows ran, each with its rows."""
        found = {}
        for r in self.rows:
            if r.result:
                found.setdefault(r.build or "unknown", []).append(r.name)
        return found

    def observed_names(self):
        names = []
        for r in self.rows:
            names += [n for n in r.observed if n not in names]
        return names

    def write(self):
        differences = _differences(self.rows, self.reference) if self.reference else None
        observed = self.observed_names()
        plain = [n.split("[")[0] for n in observed]
        head = ["name"] + self.columns + [c for c, _ in RESULT_COLUMNS]
        units = (["name[-]"] + ["%s[%s]" % (c, VALUE_UNITS[c]) for c in self.columns]
                 + ["%s[%s]" % c for c in RESULT_COLUMNS])
        if differences is not None:
            head.append("difference")
            units.append("difference[-]")
        head += plain
        units += observed + ["host[-]", "build[-]"]
        lines = [head]
        sheet = io.StringIO(newline="")
        writer = csv.writer(sheet, lineterminator="\n")
        writer.writerow(units)
        for r in self.rows:
            cells = [r.name] + list(r.values) + r.cells()
            if differences is not None:
                cells.append(differences[r.name])
            cells += [r.observed.get(n, "-") for n in observed]
            lines.append(cells)
            writer.writerow(["" if c == "-" else c for c in cells]
                            + [r.host or "", r.build or ""])
        text = ("# soilsweep summary of %s: one record per row; distance, residual, storage, "
                "inflow and drainage from the last record of balance.txt\n" % self.table)
        builds = self.builds()
        if len(builds) > 1:
            text += "# %s\n" % self.mixed_builds(builds)
        text += _aligned(lines)
        self.out.write_whole("summary.txt", text.encode("utf-8", "surrogateescape"))
        self.out.write_whole("summary.csv", sheet.getvalue().encode("utf-8", "surrogateescape"))
        self.out.write_whole("runs.txt", self.runs_list())
        if self.reference:
            drawn = [r for r in self.rows if r.steady.strip() and r.log.strip()]
            if any(r.name == self.reference for r in drawn):
                self.out.write_whole("differences.txt", difference_series(drawn, self.reference))

    @staticmethod
    def mixed_builds(builds):
        return "warning: this sweep mixed builds of soilcol: " + "; ".join(
            "%s (%s)" % (b, ", ".join(shown(n) for n in names)) for b, names in builds.items())

    def runs_list(self):
        lines = ["# name dz dt distance thmax th0: the runs drawn in the pictures, their "
                 "folders under this one"]
        for r in self.rows:
            if r.steady.strip() and r.log.strip():
                lines.append(" ".join([r.name] + [run_files.log_value(r.log, v) or "-" for v in
                                                  ("dz", "dt")] + [r.field(_DISTANCE)]
                                      + [run_files.log_value(r.log, v) or "-" for v in
                                         ("thmax", "th0")]))
        return ("\n".join(lines) + "\n").encode("utf-8", "surrogateescape")
