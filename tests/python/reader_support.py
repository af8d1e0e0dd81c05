"""What the reader tests share: the fixtures' places, the built programs, and the checks that
every column but text is numeric and that a cell holds the number its field denotes."""
import math
import os
import unittest

import pandas as pd

from emulated_programs import command

SOURCE_DIR = os.environ.get("HYDRO_SOURCE_DIR",
                            os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
FIXTURES = os.path.join(SOURCE_DIR, "tests", "python", "fixtures")
PLOT_FIXTURES = os.path.join(SOURCE_DIR, "tests", "plot", "fixtures")
EXAMPLES = os.path.join(SOURCE_DIR, "examples")
TEXT_COLUMNS = ("name",)


def fixture(*parts):
    return os.path.join(FIXTURES, *parts)


def plot_fixture(*parts):
    return os.path.join(PLOT_FIXTURES, *parts)


def program_command(name):
    """The command that starts the built program named in the environment (CTest sets SOILCOL,
    EVAPDAY, ...), through the emulator of a cross build; else the test is skipped, or fails
    under CI=true."""
    path = os.environ.get(name.upper(), "")
    if path and os.access(path, os.X_OK):
        return command(os.path.abspath(path))
    if os.environ.get("CI") == "true":
        raise AssertionError(f"{name} not built, but CI must run it")
    raise unittest.SkipTest(f"{name} not given (set {name.upper()} to the built program)")


class TableChecks(unittest.TestCase):
    def assert_numeric(self, table):
        for name in table.columns:
            if name in TEXT_COLUMNS:
                continue
            with self.subTest(column=name):
                self.assertTrue(pd.api.types.is_numeric_dtype(table[name]),
                                f"column {name} has dtype {table[name].dtype}")

    def assert_same_number(self, got, expected, where=""):
        if isinstance(expected, float) and math.isnan(expected):
            self.assertTrue(math.isnan(got), f"{where}: {got!r}, expected NaN")
        else:
            self.assertEqual(got, expected, where)
