"""A sweep's table, checked whole: a header naming the columns, one row per run; blanks, tabs,
commas or semicolons between the cells, as a spreadsheet saves them (BOM, quotes, CRLF)."""
import csv
import re

from .safe_tree import shown

# The parameter names in the order of their files' lines.
RUN_NAMES = ("dz", "iz", "dt", "tmax", "cnt")
SOIL_NAMES = ("r0", "thmin", "thmax", "th0", "kv", "d0", "dth0", "p")
# The longest file name the system takes: a run's folder is named after it.
LONGEST_NAME = 255
_DECIMAL_COMMA = re.compile(r"^[-+]?[0-9]*,[0-9]+([eE][-+]?[0-9]+)?$")


class TableError(Exception):
    pass


class Table:
    def __init__(self, path, columns, rows):
        self.path = path
        self.columns = columns   # the value columns, in the table's order
        self.rows = rows         # [(name, [value, ...])], in the table's order


def _cells(line, separator, where):
    if separator is None:
        return line.split()
    try:
        cells = next(csv.reader([line], delimiter=separator, strict=True))
    except csv.Error as e:
        raise TableError("%s: %s" % (where, e)) from None
    return [c.strip(" \t") for c in cells]


def _separator(header):
    if ";" in header:
        return ";"
    if "," in header:
        return ","
    return None


def _check_name(name, where):
    bad = (name in ("", ".", "..") or "/" in name
           or any(c.isspace() or not c.isprintable() for c in name))
    if bad:
        raise TableError('%s: the run name "%s" is not made of letters, digits and marks other '
                         'than "/" (no blanks or control characters, not "." or "..")'
                         % (where, shown(name)))
    if len(name.encode("utf-8", "surrogateescape")) > LONGEST_NAME:
        raise TableError("%s: the run name \"%s...\" is %d bytes long, longer than the %d of a "
                         "file name" % (where, shown(name[:20]),
                                        len(name.encode("utf-8", "surrogateescape")),
                                        LONGEST_NAME))


def _check_value(value, column, separator, where):
    if value == "":
        raise TableError('%s: the cell of column "%s" is empty' % (where, column))
    if any(c.isspace() or not c.isprintable() for c in value):
        raise TableError('%s: the value "%s" of column "%s" holds a blank or a control character'
                         % (where, shown(value), column))
    if separator == ";" and _DECIMAL_COMMA.match(value):
        raise TableError('%s: the value "%s" of column "%s" has a decimal comma, which soilcol '
                         'does not read: save the table with "." as the decimal mark' %
                         (where, value, column))


def read_table(path, text_bytes):
    """The table from its bytes; any fault is a TableError naming the line."""
    if text_bytes.startswith(b"\xef\xbb\xbf"):
        text_bytes = text_bytes[3:]
    text = text_bytes.decode("utf-8", "surrogateescape")
    name_of_file = shown(path)
    known = SOIL_NAMES + RUN_NAMES
    columns = None
    separator = None
    rows = []
    seen = set()
    for number, line in enumerate(text.split("\n"), start=1):
        line = line[:-1] if line.endswith("\r") else line
        if line.strip(" \t") == "" or line.lstrip(" \t").startswith("#"):
            continue
        where = "%s line %d" % (name_of_file, number)
        if columns is None:
            separator = _separator(line)
            header = _cells(line, separator, where)
            if header[0] != "name":
                raise TableError('%s: the first column of the header must be "name", not "%s"'
                                 % (where, shown(header[0])))
            columns = []
            for i, column in enumerate(header[1:], start=2):
                if column == "":
                    raise TableError("%s: the name of column %d is empty" % (where, i))
                if column not in known:
                    raise TableError('%s: "%s" is none of: %s' % (where, shown(column),
                                                                   " ".join(known)))
                if column in columns:
                    raise TableError('%s: "%s" named twice' % (where, column))
                columns.append(column)
            continue
        cells = _cells(line, separator, where)
        if separator is not None and all(c == "" for c in cells):
            continue  # a spreadsheet's empty row
        if len(cells) != len(columns) + 1:
            raise TableError("%s: %d values for %d columns" % (where, len(cells),
                                                               len(columns) + 1))
        name = cells[0]
        _check_name(name, where)
        if name in seen:
            raise TableError('%s: the run name "%s" comes twice' % (where, shown(name)))
        seen.add(name)
        for column, value in zip(columns, cells[1:]):
            _check_value(value, column, separator, where)
        rows.append((name, cells[1:]))
    if columns is None:
        raise TableError("%s holds no header line" % name_of_file)
    if not rows:
        raise TableError("%s holds no row to run" % name_of_file)
    return Table(path, columns, rows)
