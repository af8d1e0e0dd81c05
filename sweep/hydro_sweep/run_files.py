"""What the tools read from a soilcol run's files (log header values, balance records, the
profile) and the E17.10 text soilcol writes its reals in."""
import math


def e17(v):
    """A real as soilcol's E17.10 writes it (' 0.1234567890E-03', no blank before a minus);
    nan for a figure that could not be built."""
    if v is None or math.isnan(v):
        return "%17s" % "nan"
    if v == 0:
        return " 0.0000000000E+00"
    s = "%.9e" % abs(v)
    k = int(s[12:]) + 1
    return "%s0.%sE%s%02d" % ("-" if v < 0 else " ", s[0] + s[2:11], "-" if k < 0 else "+",
                              abs(k))


def log_value(text, name):
    """A header value of a log ('# dz     =  0.1000000000E-02'), as text; None if absent."""
    for line in text.split("\n"):
        fields = line.split()
        if len(fields) >= 4 and fields[0] == "#" and fields[1] == name:
            return fields[3]
    return None


def records(text):
    """The records of a balance file: the fields of each line that is not a header line."""
    return [line.split() for line in text.split("\n") if line and not line.startswith("#")]


def last_record(text):
    found = records(text)
    return found[-1] if found else []


def real(text):
    """A field as a number: NaN for one that is not (asterisks, an unreadable text)."""
    try:
        return float(text)
    except (TypeError, ValueError):
        return math.nan


def profile(text):
    """The water contents of a profile file, node 0 first (a node field of asterisks is passed
    over: the line's place is its node)."""
    return [real(line.split()[1]) if len(line.split()) > 1 else math.nan
            for line in text.split("\n") if line.strip()]


def value_at(th, dz, h):
    """A profile's water content at height h, linear between its nodes."""
    j = min(int(h / dz), len(th) - 1)
    w = h / dz - j
    if j == len(th) - 1 or not w:
        return th[j]
    return th[j] + w * (th[j + 1] - th[j])


def largest_difference(th, dz, th_ref, dz_ref):
    """The largest |th(h) - th_ref(h)| over the nodes of a profile at height h = i*dz within
    the reference's column, the reference taken linearly between its nodes; None when no
    node can be compared, NaN when a compared value is not a number."""
    if not th or not th_ref or not (dz > 0) or not (dz_ref > 0):
        return None
    top = (len(th_ref) - 1) * dz_ref
    worst = None
    for i, value in enumerate(th):
        h = i * dz
        if h > top * (1 + 1e-12):
            break
        d = abs(value - value_at(th_ref, dz_ref, h))
        if math.isnan(d):
            return math.nan
        worst = d if worst is None else max(worst, d)
    return worst
