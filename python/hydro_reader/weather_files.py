"""The weather a run is driven by: soilcol's top-flux series (topflux.txt) and the rain record
that hydro-topflux makes it from with evapday's days."""
import re

from .tables import INTEGER, REAL, make_table

TOPFLUX_COLUMNS = (("start", REAL, "T"), ("flux", REAL, "L/T"))
RAIN_COLUMNS = (("year", INTEGER, "-"), ("month", INTEGER, "-"), ("day", INTEGER, "-"),
                ("rain", REAL, "mm"), ("from_hour", REAL, "h"), ("to_hour", REAL, "h"))
_DATE = re.compile(r"^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$")


def _records(path):
    """The fields of each line, a note after '#' and blank lines left out."""
    with open(path, encoding="utf-8", errors="replace") as f:
        fields = [line.split("#", 1)[0].split() for line in f]
    return [words for words in fields if words]


def read_topflux(path):
    """topflux.txt: one row per record, its start time and the flux into the soil from then on
    (positive into the soil, evaporation negative), in the run's units."""
    return make_table(_records(path), TOPFLUX_COLUMNS)


def read_rain(path):
    """A rain record ('YYYY-MM-DD RAIN [FROM TO]'): one row per wet day, its date as year, month
    and day, the rain in mm and the hours it falls between (0 and 24 where the line gives
    none)."""
    rows = []
    for words in _records(path):
        found = _DATE.match(words[0])
        date = list(found.groups()) if found else ["-", "-", "-"]
        hours = words[2:4] if len(words) >= 4 else ["0", "24"]
        rows.append(date + words[1:2] + hours)
    return make_table(rows, RAIN_COLUMNS)
