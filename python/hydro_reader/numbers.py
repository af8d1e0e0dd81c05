"""Numbers as the programs write them: Fortran-style reals, asterisks, nan, inf and '-'.

A real whose exponent needs three digits loses its E ('0.2500000000-208', '-0.1234+105'); a
field too narrow for its value is all asterisks; a sweep marks a row that did not finish with
'-'. Every such text reads as a number or as NaN, never as text.
"""
import re

import numpy as np
import pandas as pd

# Mantissa, then a signed exponent without its letter.
_EXPONENT_WITHOUT_E = re.compile(r"^([+-]?(?:\d+\.?\d*|\.\d+))([+-]\d+)$")


def to_number(text):
    """One field's text as a float: NaN for asterisks, '-', an empty field or anything else that
    is no number."""
    text = text.strip()
    if "_" in text:  # float() would take '1_0' as 10
        return float("nan")
    try:
        return float(text)
    except ValueError:
        pass
    found = _EXPONENT_WITHOUT_E.match(text)
    if found:
        return float(found.group(1) + "e" + found.group(2))
    return float("nan")


def numeric_column(texts):
    """A column of field texts as float64, each correctly rounded (pandas' own fast parser is
    not: it reads '-0.3781697178E-15' one unit in the last place off)."""
    return pd.Series([to_number(str(text)) for text in texts], dtype=np.float64)


def integer_column(texts):
    """A column of integer fields: int64 when every field is a whole number, else float64 with
    NaN where a field held none (asterisks)."""
    values = numeric_column(texts)
    if len(values) and values.notna().all() and np.isfinite(values).all() \
            and (values == np.floor(values)).all():
        return values.astype(np.int64)
    return values
