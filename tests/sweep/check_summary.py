#!/usr/bin/python3
"""The quantities of interest in a sweep's summary: each row's largest difference from the
reference row's profile, the water content at the observation points at the last print time,
and summary.csv holding what summary.txt holds, with units.
    check_summary.py MODE SOURCE_DIR SOILCOL"""
import csv
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_testing import Check, summary_records  # noqa: E402


def profile(c, out, name):
    text = c.read(out, name, "run", "steady.txt") or ""
    return [float(line.split()[1]) for line in text.split("\n") if line.strip()]


def column(records, name):
    at = records[0].index(name)
    return {r[0]: r[at] for r in records[1:]}


def reference(c):
    """A row at half the spacing is compared at the reference's own nodes; a shorter column
    over its height; the reference itself differs by 0; an unknown reference is refused."""
    c.need_parallel()
    table = c.write(c.path("table.txt"), "name dz iz tmax\nref 0.001 60 400\n"
                    "coarse 0.002 30 200\nshort 0.001 20 400\nwet 0.001 60 300\n")
    out = c.path("out")
    status, _, err = c.sweep("--reference", "ref", table, out, pictures=True)
    if status != 0:
        c.fail("status %s %s" % (status, err))
        return
    ref = profile(c, out, "ref")
    # row | its nodes' places in the reference's profile
    places = {"ref": lambda i: i, "coarse": lambda i: 2 * i, "short": lambda i: i,
              "wet": lambda i: i}
    got = column(summary_records(c.read(out, "summary.txt")), "difference")
    for name, place in places.items():
        th = profile(c, out, name)
        want = max(abs(v - ref[place(i)]) for i, v in enumerate(th))
        if abs(float(got[name]) - want) > 1e-10 * max(want, 1e-300) + 1e-20:
            c.fail("%s: difference %s, the profiles give %r" % (name, got[name], want))
    if float(got["ref"]) != 0 or not float(got["wet"]) > 0:
        c.fail("the differences are not 0 for the reference and above 0 else: %s" % got)
    if shutil.which("gnuplot"):
        if not os.path.isfile(os.path.join(out, "profiles.png")):
            c.fail("no profiles.png with the difference panel")
    status, _, err = c.sweep("--reference", "nosuch", table, c.path("refused"))
    if status != 2 or 'no row "nosuch"' not in err or os.path.exists(c.path("refused")):
        c.fail("an unknown reference: status %s %r" % (status, err))


OBSERVED = ("step[-],time[T],th_n10_z0.01[-],q_n10_z0.01[L/T],th_n20_z0.02[-],q_n20_z0.02[L/T]\n"
            "50,1.2500000000000000e+01,3.0000000000000000e-01,-1.0e-08,2.0e-01,-1.0e-08\n"
            "100,2.5000000000000000e+01,3.1977877820000001e-01,-1.0e-08,2.5e-01,-2.0e-08\n")


def observations(c):
    """The water content at each observation point at the last print time, from a row's
    observations.csv; a row without one shows '-'."""
    c.need_parallel()
    program = c.wrapper("soilcol", '%s "$@" || exit\n[ "$1" = --version ] && exit\n'
                        'case $PWD in */seen/run) printf "%%s" "$OBSERVED" > observations.csv ;; '
                        'esac' % c.soilcol)
    table = c.write(c.path("table.txt"), "name iz tmax\nseen 40 100\nunseen 40 100\n")
    out = c.path("out")
    status, _, err = c.sweep(table, out, program=program, env=dict(os.environ,
                                                                   OBSERVED=OBSERVED))
    records = summary_records(c.read(out, "summary.txt"))
    if status != 0 or "th_n10_z0.01" not in records[0]:
        c.fail("status %s, no observation columns: %s %s" % (status, records[:1], err))
        return
    want = {"th_n10_z0.01": ("3.1977877820000001e-01", "-"), "th_n20_z0.02": ("2.5e-01", "-")}
    for name, (seen, unseen) in want.items():
        got = column(records, name)
        if (got["seen"], got["unseen"]) != (seen, unseen):
            c.fail("%s: %s, wanted %s and %s" % (name, got, seen, unseen))
    if any(n.startswith("q_") for n in records[0]):
        c.fail("flux columns in the summary: %s" % records[0])


def sheet(c):
    """summary.csv: one header of name[unit] tokens, then summary.txt's records, '-' empty."""
    c.need_parallel()
    table = c.write(c.path("table.txt"), "name,dz,iz,tmax\n\"a\",0.001,40,100\nb,0.002,-1,100\n")
    out = c.path("out")
    c.sweep(table, out)
    with open(os.path.join(out, "summary.csv"), newline="") as f:
        rows = list(csv.reader(f))
    text = summary_records(c.read(out, "summary.txt"))
    head = rows[0]
    if head[:4] != ["name[-]", "dz[L]", "iz[-]", "tmax[-]"] or "storage[L]" not in head \
            or head[-2:] != ["host[-]", "build[-]"] or any(" " in h for h in head):
        c.fail("the CSV header: %s" % head)
    for got, want in zip(rows[1:], text[1:]):
        cells = [w if w != "-" else "" for w in want]
        if got[:len(cells)] != cells:
            c.fail("CSV %s, summary.txt %s" % (got, want))
    if len(rows) != 3 or not rows[1][-1].startswith("("):
        c.fail("CSV rows: %s" % rows)


MODES = {"reference": reference, "observations": observations, "sheet": sheet}

if __name__ == "__main__":
    check = Check(sys.argv)
    MODES[check.mode](check)
    check.finish()
