#!/usr/bin/python3
"""The base run's optional inputs (observation.txt, topflux.txt) in every row's run folder: a
row they fit observes and runs under the series, a row its observations do not fit is refused
by soilcol, a changed or removed input runs the rows again.
    check_base_inputs.py MODE SOURCE_DIR SOILCOL"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_testing import Check, summary_records  # noqa: E402

OBSERVATION = "heights 0.05   # above the column of 40 nodes at 1 mm\nevery 100\n"
# A storm beyond kv that runs off, then evaporation.
TOPFLUX = "0 5.0e-05\n100 -1.0e-06\n"
INPUTS = {"observation.txt": OBSERVATION, "topflux.txt": TOPFLUX}


def balance_names(c, out, name):
    lines = (c.read(out, name, "run", "balance.txt") or "").split("\n")
    return lines[0] if lines and lines[0].startswith("#") else ""


def statuses(c, out):
    records = summary_records(c.read(out, "summary.txt") or "")
    if not records:
        return {}
    at = records[0].index("status")
    return {r[0]: r[at] for r in records[1:]}


def copied(c):
    c.need_parallel()
    base = c.plain_base
    for leaf, text in INPUTS.items():
        c.write(os.path.join(base, leaf), text)
    table = c.write(c.path("table.txt"), "name iz tmax\nfits 100 1000\nshort 40 1000\n")
    out = c.path("out")
    status, _, err = c.sweep(table, out)
    if status != 1:
        c.fail("a sweep with a row its observations do not fit: status %s %s" % (status, err))
    for name in ("fits", "short"):
        for leaf, text in INPUTS.items():
            if c.read(out, name, "run", leaf) != text:
                c.fail("%s: %s is not the base run's" % (name, leaf))
    if "runoff" not in balance_names(c, out, "fits"):
        c.fail("fits: balance.txt without runoff: %r" % balance_names(c, out, "fits"))
    if not (c.read(out, "fits", "run", "observations.csv") or "").startswith(
            "step[-],time[T],th_n50_z0.05[-]"):
        c.fail("fits: no observations.csv of its point")
    refusal = c.read(out, "short", "run", "stderr.txt") or ""
    if "soilcol: refused: line 1 of observation.txt" not in refusal:
        c.fail("short: not refused for its observation file: %r" % refusal)
    if os.path.exists(os.path.join(out, "short", "run", "balance.txt")):
        c.fail("short: a refused run wrote balance.txt")
    if statuses(c, out) != {"fits": "0", "short": "134"}:
        c.fail("the summary's statuses: %s" % statuses(c, out))

    # The same base again: nothing to run. Without the series the rows run again, without it.
    status, said, _ = c.sweep(table, out)
    if "0 of 2 rows" not in said and "nothing to run" not in said:
        c.fail("an unchanged base ran again: %s" % said)
    os.remove(os.path.join(base, "topflux.txt"))
    os.remove(os.path.join(base, "observation.txt"))
    status, said, err = c.sweep(table, out)
    if status != 0:
        c.fail("the base without its inputs: status %s %s %s" % (status, said, err))
    for name in ("fits", "short"):
        for leaf in INPUTS:
            if os.path.exists(os.path.join(out, name, "run", leaf)):
                c.fail("%s: %s left from the base run before" % (name, leaf))
        if "runoff" in balance_names(c, out, name):
            c.fail("%s: a balance of the series after it was removed" % name)
        if os.path.exists(os.path.join(out, name, "run", "observations.csv")):
            c.fail("%s: observations.csv after the observation file was removed" % name)


MODES = {"copied": copied}

if __name__ == "__main__":
    check = Check(sys.argv)
    MODES[check.mode](check)
    check.finish()
