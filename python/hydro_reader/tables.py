"""Tables of one-token column names with their units in df.attrs["units"], built from the
fields of records, and the CSV form of such a table: a header of name[unit] tokens."""
import csv
import math
import re

import numpy as np
import pandas as pd

from .numbers import integer_column, numeric_column

# Kinds of column: whole numbers, reals, and text (a run's name).
INTEGER = "integer"
REAL = "real"
TEXT = "text"


def one_token(name):
    """A name as one token: blanks inside it become underscores."""
    return "_".join(name.split())


def make_table(rows, columns):
    """A DataFrame from rows of field texts. columns: (name, kind, unit) per field, in order; a
    row shorter than the columns gets NaN in the fields it lacks, fields beyond them are
    dropped."""
    width = len(columns)
    cells = [list(row[:width]) + ["nan"] * (width - len(row)) for row in rows]
    data = {}
    for at, (name, kind, _) in enumerate(columns):
        texts = [row[at] for row in cells]
        if kind == TEXT:
            data[name] = pd.Series(texts, dtype=object)
        elif kind == INTEGER:
            data[name] = integer_column(texts)
        else:
            data[name] = numeric_column(texts)
    table = pd.DataFrame(data, columns=[name for name, _, _ in columns])
    table.attrs["units"] = {name: unit for name, _, unit in columns}
    return table


def data_lines(path, comment="#"):
    """The lines of a text file that are neither blank nor comments, without their newline."""
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\n") for line in f
                if line.strip() and not line.lstrip().startswith(comment)]


# --- the CSV form ---------------------------------------------------------------------------

_HEADER_TOKEN = re.compile(r"^(.*)\[([^\[\]]*)\]$")


def split_header_token(token):
    """'time[T]' -> ('time', 'T'); a token without brackets has no unit ('')."""
    found = _HEADER_TOKEN.match(token.strip())
    if found:
        return found.group(1), found.group(2)
    return token.strip(), ""


def read_csv_table(path):
    """A CSV with a header of name[unit] tokens (observations.csv, what hydro-csv writes): every
    column that is not text reads as numbers, nan and inf included."""
    with open(path, newline="", encoding="utf-8") as f:
        records = list(csv.reader(f))
    if not records:
        raise ValueError(f"{path}: no header line")
    names_units = [split_header_token(token) for token in records[0]]
    body = [record for record in records[1:] if record]
    columns = []
    for at, (name, unit) in enumerate(names_units):
        texts = [record[at] if at < len(record) else "" for record in body]
        columns.append((name, _kind_of(texts), unit))
    return make_table(body, columns)


def _kind_of(texts):
    """Whole numbers when every field is written as one, text when some field is neither a
    number nor a mark of a missing one, else reals."""
    values = numeric_column(texts)
    missing = values.isna()
    marks = pd.Series(texts, dtype=object).astype(str).str.strip().str.lower()
    if (missing & ~marks.isin(["", "nan", "-nan", "-", "inf", "-inf"])).any():
        return TEXT
    if len(texts) and all(re.fullmatch(r"[+-]?\d+", t.strip()) for t in texts):
        return INTEGER
    return REAL


def format_cell(value):
    """A cell as the CSV holds it: integers as they are, reals in the shortest text that reads
    back as the same double, nan, inf and -inf spelled so."""
    if isinstance(value, (bool, np.bool_)):
        return str(int(value))
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    if isinstance(value, (float, np.floating)):
        value = float(value)
        if math.isnan(value):
            return "nan"
        if math.isinf(value):
            return "inf" if value > 0 else "-inf"
        return repr(value)
    return str(value)


def write_csv_table(table, stream):
    """Writes a table with a named index (a grid's rows) or without one, header first."""
    if table.index.name is not None:
        table = table.reset_index()
    units = table.attrs.get("units", {})
    writer = csv.writer(stream, lineterminator="\n")
    writer.writerow([f"{name}[{units.get(name, '')}]" for name in table.columns])
    for row in table.itertuples(index=False, name=None):
        writer.writerow([format_cell(value) for value in row])
