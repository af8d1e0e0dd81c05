"""evapday's output: one line per day, with the monthly and yearly totals made from it."""
from typing import NamedTuple

import pandas as pd

from .tables import INTEGER, REAL, data_lines, make_table

# The eight fields of a result line.
DAY_COLUMNS = (
    ("year", INTEGER, "-"), ("month", INTEGER, "-"), ("day", INTEGER, "-"),
    ("doy", INTEGER, "-"), ("E", REAL, "mm"), ("E_total", REAL, "mm"),
    ("pass", REAL, "-"), ("pass_total", REAL, "-"),
)


class EvapdayTables(NamedTuple):
    days: pd.DataFrame
    months: pd.DataFrame
    years: pd.DataFrame


def read_evapday(path):
    """What evapday wrote: days (the eight columns of each line), months and years (per year and
    month, or per year: the number of days and the sums of E and of the pass-through amount).
    A sum over a day that holds NaN (asterisks, nan) is NaN: no total silently leaves a day out."""
    days = make_table([line.split() for line in data_lines(path)], DAY_COLUMNS)
    months = _totals(days, ["year", "month"])
    years = _totals(days, ["year"])
    return EvapdayTables(days, months, years)


def _totals(days, keys):
    groups = days.groupby(keys, sort=True, dropna=False)
    # A group's sum is NaN as soon as one of its days is: pandas' sum would pass over it.
    incomplete = days[["E", "pass"]].isna().groupby([days[key] for key in keys],
                                                    sort=True, dropna=False).any()
    totals = pd.DataFrame({"days": groups.size()})
    for name in ("E", "pass"):
        totals[name] = groups[name].sum().where(~incomplete[name])
    totals = totals.reset_index()
    totals["days"] = totals["days"].astype("int64")
    units = {key: "-" for key in keys}
    units.update({"days": "-", "E": "mm", "pass": "-"})
    totals.attrs["units"] = units
    return totals
