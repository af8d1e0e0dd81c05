"""The readers over fixtures with every awkward field the programs write: three-digit exponents
without E, asterisks, nan, inf, '-', node and block fields from the record's position, names
from balance headers (appended columns too). Each table's columns are all numeric but text."""
import math
import unittest

import hydro_reader as hr
from hydro_reader.numbers import numeric_column
from reader_support import TableChecks, fixture, plot_fixture

NAN = float("nan")
INF = float("inf")
BALANCE = ["step", "time", "inflow", "drainage", "storage", "storage_change", "residual",
           "steady_distance"]
BALANCE_UNITS = dict(zip(BALANCE, ["-", "T", "L", "L", "L", "L", "L", "-"]))
PROGRESS = ["block", "blocks", "step", "time", "th_n10", "th_n100", "th_n1000"]
PROGRESS_UNITS = dict(zip(PROGRESS, ["-", "-", "-", "T", "-", "-", "-"]))
DAYS = ["year", "month", "day", "doy", "E", "E_total", "pass", "pass_total"]
DAYS_UNITS = dict(zip(DAYS, ["-", "-", "-", "-", "mm", "mm", "-", "-"]))
OBSERVATIONS = ["step", "time", "th_n100_z0.1", "q_n100_z0.1", "th_n500_z0.5", "q_n500_z0.5"]

# Field text -> the number it denotes.
FIELD_CASES = [
    ("0.2500000000-208", 0.25e-208),
    ("-0.1234+105", -0.1234e105),
    ("0.1000000000+101", 0.1e101),
    (" 0.1000000000E-04", 1e-5),
    ("-0.3781697178E-15", -0.3781697178e-15),  # pandas' fast parser misses it by one unit
    ("-.2500000000", -0.25),
    ("29999999999999999-16", 2.9999999999999999),
    ("+5", 5.0),
    ("inf", INF),
    ("-inf", -INF),
    ("nan", NAN),
    ("****", NAN),
    ("*****************", NAN),
    ("-", NAN),
    ("", NAN),
    ("1_0", NAN),
    ("E", NAN),
]

# label, table maker, columns, units (None: not checked), [(row, column, value)]
TABLE_CASES = [
    ("log of a run", lambda: hr.read_log(fixture("run", "log.txt")), PROGRESS, PROGRESS_UNITS,
     [(0, "step", 10000), (0, "time", 100000.0), (2, "block", 3), (2, "blocks", 3),
      (2, "th_n10", 0.2104198309), (2, "th_n1000", 0.0)]),
    ("log with asterisks, nan and +101 exponents",
     lambda: hr.read_log(plot_fixture("log_odd.txt")), PROGRESS, PROGRESS_UNITS,
     [(3, "block", 4), (3, "step", 40000), (0, "time", 10000 * 0.25), (0, "blocks", NAN),
      (1, "th_n10", NAN), (2, "th_n100", NAN), (3, "th_n1000", 0.12)]),
    ("progress lines alone", lambda: hr.read_log(fixture("run", "progress.txt")), PROGRESS,
     PROGRESS_UNITS, [(1, "step", 20000), (1, "time", NAN), (1, "th_n100", 0.2008027415)]),
    ("progress lines with the log's dt",
     lambda: hr.read_log(fixture("run", "progress.txt"), dt=10.0), PROGRESS, PROGRESS_UNITS,
     [(1, "time", 200000.0)]),
    ("balance of a run", lambda: hr.read_balance(fixture("run", "balance.txt")), BALANCE,
     BALANCE_UNITS,
     [(0, "storage", 0.4057319794), (3, "step", 30000), (3, "residual", -0.1387778781e-15),
      (3, "steady_distance", 0.5971602193e1)]),
    ("balance with three-digit exponents, asterisks, nan and inf",
     lambda: hr.read_balance(fixture("balance_awkward.txt")), BALANCE, BALANCE_UNITS,
     [(1, "inflow", 0.25e-208), (1, "residual", -0.123456789e105), (2, "step", NAN),
      (2, "storage", NAN), (2, "steady_distance", NAN), (3, "storage", INF),
      (3, "steady_distance", -INF), (3, "step", 30000)]),
    ("balance with appended columns",
     lambda: hr.read_balance(fixture("balance_appended.txt")), BALANCE + ["top_flux",
                                                                          "top_inflow"],
     dict(BALANCE_UNITS, top_flux="L/T", top_inflow="L"),
     [(0, "top_inflow", 0.1e-101), (3, "top_flux", -1e-8), (3, "steady_distance", 5.971602193)]),
    ("balance of a run under a top-flux series: runoff and unmet evaporation appended",
     lambda: hr.read_balance(fixture("balance_series.txt")),
     BALANCE + ["runoff", "unmet_evaporation"], dict(BALANCE_UNITS, runoff="L",
                                                     unmet_evaporation="L"),
     [(1, "runoff", 0.0), (1, "unmet_evaporation", 0.9338524862e-02), (2, "step", 1264896),
      (2, "runoff", 0.2037468952e-01), (2, "unmet_evaporation", 0.3196019968),
      (2, "steady_distance", 0.6466799201e1)]),
    ("a top-flux series with notes, a blank line and an exponent without digits before the "
     "point", lambda: hr.read_topflux(fixture("run", "topflux.txt")), ["start", "flux"],
     {"start": "T", "flux": "L/T"},
     [(0, "start", 0.0), (0, "flux", -2.3e-8), (1, "start", 50400.0), (1, "flux", 5e-6),
      (2, "flux", -0.23e-7)]),
    ("a rain record: whole days and a storm's hours",
     lambda: hr.read_rain(fixture("rain.txt")),
     ["year", "month", "day", "rain", "from_hour", "to_hour"],
     {"year": "-", "month": "-", "day": "-", "rain": "mm", "from_hour": "h", "to_hour": "h"},
     [(0, "year", 2012), (0, "day", 2), (0, "rain", 1.6), (0, "from_hour", 0.0),
      (0, "to_hour", 24.0), (1, "month", 7), (1, "rain", 12.0), (1, "from_hour", 15.0),
      (1, "to_hour", 16.0), (2, "month", 7), (2, "day", 5), (2, "rain", 0.4)]),
    ("balance drawn by the picture test (nan, inf, -119)",
     lambda: hr.read_balance(plot_fixture("balance_odd.txt")), BALANCE, BALANCE_UNITS,
     [(1, "steady_distance", NAN), (2, "storage", NAN), (3, "steady_distance", INF),
      (4, "steady_distance", 0.1e-119)]),
    ("a chain's balance", lambda: hr.read_balance(fixture("run", "chain", "balance.txt")),
     BALANCE, BALANCE_UNITS,
     [(3, "step", 20000), (3, "steady_distance", 7.424434208), (8, "step", 60000),
      (8, "time", 6e5)]),
    ("a chain's balance with a record built on nan",
     lambda: hr.read_balance(fixture("chain_balance_awkward.txt")), BALANCE, BALANCE_UNITS,
     [(2, "step", NAN), (2, "time", NAN), (2, "storage", 0.3773956153),
      (3, "steady_distance", 0.25e-208)]),
    ("profile with the log's dz", lambda: hr.read_steady(fixture("run", "steady.txt"), dz=0.005),
     ["node", "z", "th", "q"], {"node": "-", "z": "L", "th": "-", "q": "L/T"},
     [(0, "th", 0.4), (400, "node", 400), (400, "z", 400 * 0.005), (400, "q", -1e-8)]),
    ("profile with asterisks in both fields",
     lambda: hr.read_steady(fixture("steady_awkward.txt")), ["node", "th", "q"],
     {"node": "-", "th": "-", "q": "L/T"},
     [(2, "node", 2), (3, "node", 3), (6, "node", 6), (1, "q", 0.1e101), (2, "th", NAN),
      (3, "q", NAN), (4, "th", -0.25), (4, "q", -0.15e-102), (5, "th", NAN), (5, "q", INF),
      (6, "q", NAN)]),
    ("observations", lambda: hr.read_observations(fixture("observations.csv")), OBSERVATIONS,
     dict(zip(OBSERVATIONS, ["-", "T", "-", "L/T", "-", "L/T"])),
     [(0, "step", 1000), (0, "th_n100_z0.1", 0.31977877820000001),
      (0, "q_n500_z0.5", -2.4703282292062327e-323), (1, "q_n100_z0.1", NAN),
      (1, "q_n500_z0.5", INF), (2, "q_n100_z0.1", -INF),
      (2, "q_n500_z0.5", 1.2345678901234567e300)]),
    ("a sweep's summary", lambda: hr.read_summary(fixture("sweep", "summary.txt")),
     ["name", "dz", "iz", "dt", "tmax", "status", "steady_distance", "residual", "warnings",
      "seconds"], None,
     [(2, "name", "dz05"), (2, "iz", 400), (3, "dt", 120.0), (0, "residual", -0.3781697178e-15),
      (1, "warnings", 2), (3, "seconds", 0.01)]),
    ("a stopped sweep's summary with '-' rows",
     lambda: hr.read_summary(fixture("sweep", "summary_stopped.txt")),
     ["name", "dz", "iz", "dt", "tmax", "p", "status", "steady_distance", "residual",
      "warnings", "seconds"], None,
     [(0, "p", 1e-8), (1, "status", NAN), (1, "steady_distance", NAN), (1, "residual", NAN),
      (1, "warnings", NAN), (1, "seconds", NAN), (2, "status", 134), (2, "warnings", 0),
      (3, "steady_distance", NAN), (3, "residual", 0.2914335440e-115)]),
    ("a sweep's runs", lambda: hr.read_sweep_runs(fixture("sweep", "runs.txt")),
     ["name", "dz", "dt", "steady_distance"], None,
     [(3, "name", "beyond"), (3, "dt", 120.0), (0, "steady_distance", 2.108061617)]),
    ("a sweep's runs with a run that blew up",
     lambda: hr.read_sweep_runs(plot_fixture("sweep", "runs.txt")),
     ["name", "dz", "dt", "steady_distance"], None, [(2, "steady_distance", NAN)]),
    ("a chain's runs", lambda: hr.read_chain_runs(fixture("run", "chain", "runs.txt")),
     ["run", "cnt", "steps", "start", "end", "steady_distance"],
     {"run": "-", "cnt": "-", "steps": "-", "start": "T", "end": "T", "steady_distance": "-"},
     [(0, "cnt", 1), (1, "cnt", 2), (2, "start", 4e5), (2, "end", 6e5),
      (2, "steady_distance", 4.053398411)]),
    ("evapday days with asterisks and nan",
     lambda: hr.read_evapday(plot_fixture("evap_odd.txt")).days, DAYS, DAYS_UNITS,
     [(0, "doy", 179), (1, "E", NAN), (1, "E_total", NAN), (2, "E", -0.5), (2, "pass", NAN),
      (3, "month", 13), (3, "pass_total", NAN), (4, "year", NAN), (4, "doy", 184)]),
    ("evapday months: a day of NaN makes its month NaN",
     lambda: hr.read_evapday(plot_fixture("evap_odd.txt")).months,
     ["year", "month", "days", "E", "pass"], None,
     [(0, "month", 6), (0, "days", 3), (0, "E", NAN), (0, "pass", NAN), (1, "month", 7),
      (1, "days", 2), (1, "E", NAN), (2, "month", 13), (2, "E", 1.0), (3, "year", NAN),
      (3, "E", 2.0)]),
    ("evapday years", lambda: hr.read_evapday(plot_fixture("evap.txt")).years,
     ["year", "days", "E", "pass"], {"year": "-", "days": "-", "E": "mm", "pass": "-"},
     [(0, "year", 2010)]),
    ("tenthgrid's rows", lambda: hr.read_grid(fixture("grid_small.txt")),
     ["col1", "col2", "col3", "col4"], None,
     [(0, "col1", 2.5), (0, "col2", -0.5), (0, "col4", 9999.9), (1, "col1", -999.9)]),
    ("gridxyz's points with nan and asterisks",
     lambda: hr.read_points(plot_fixture("grid_odd.txt")), ["x", "y", "z"],
     {"x": "cell", "y": "cell", "z": "-"},
     [(0, "x", 0.5), (4, "y", 1.5), (3, "z", NAN), (5, "z", NAN), (8, "z", -1000.0)]),
]


class FieldTexts(TableChecks):
    def test_each_text_reads_as_its_number(self):
        for text, expected in FIELD_CASES:
            with self.subTest(text=text):
                self.assert_same_number(hr.to_number(text), expected, text)

    def test_a_column_reads_as_its_fields_one_by_one(self):
        column = numeric_column([text for text, _ in FIELD_CASES])
        self.assertEqual(str(column.dtype), "float64")
        for (text, expected), got in zip(FIELD_CASES, column):
            with self.subTest(text=text):
                self.assert_same_number(got, expected, text)


class Tables(TableChecks):
    def test_columns_units_dtypes_and_cells(self):
        for label, make, columns, units, cells in TABLE_CASES:
            with self.subTest(label):
                table = make()
                self.assertEqual(list(table.columns), columns)
                self.assert_numeric(table)
                if units is not None:
                    self.assertEqual(table.attrs["units"], units)
                else:
                    named_index = [table.index.name] if table.index.name else []
                    self.assertEqual(set(table.attrs["units"]), set(columns + named_index))
                for row, column, expected in cells:
                    self.assert_same_number(table[column].iloc[row], expected,
                                            f"{label}: row {row}, {column}")

    def test_whole_number_columns_stay_integers_where_no_field_is_missing(self):
        cases = [
            (hr.read_balance(fixture("run", "balance.txt")), "step", "int64"),
            (hr.read_balance(fixture("balance_awkward.txt")), "step", "float64"),
            (hr.read_steady(fixture("steady_awkward.txt")), "node", "int64"),
            (hr.read_log(plot_fixture("log_odd.txt")), "block", "int64"),
            (hr.read_summary(fixture("sweep", "summary.txt")), "status", "int64"),
            (hr.read_summary(fixture("sweep", "summary_stopped.txt")), "status", "float64"),
        ]
        for table, column, dtype in cases:
            with self.subTest(column=column, dtype=dtype):
                self.assertEqual(str(table[column].dtype), dtype)

    def test_log_parameters(self):
        cases = [
            (fixture("run", "log.txt"),
             {"kv": 1e-5, "dz": 0.005, "iz": 400, "dt": 10.0, "tmax": 30000, "cnt": 1,
              "k(th0)": 0.3727593720e-8, "d(th0)": 0.3727593720e-9, "p": 1.0}),
            (plot_fixture("log_odd.txt"),
             {"p": 0.1e101, "dz": 0.1e101, "iz": 6, "tmax": NAN, "dt": 0.25}),
        ]
        for path, expected in cases:
            table = hr.read_log(path)
            parameters = table.attrs["parameters"]
            self.assertEqual(len(parameters), 16)
            self.assertEqual(set(table.attrs["parameter_units"]), set(parameters))
            for name, value in expected.items():
                with self.subTest(path=path, name=name):
                    self.assert_same_number(parameters[name], value, name)
            self.assertIsInstance(hr.read_log(fixture("run", "log.txt")).attrs["parameters"]["iz"],
                                  int)

    def test_a_balance_without_its_header_lines_is_refused(self):
        path = fixture("steady_awkward.txt")
        with self.assertRaises(ValueError):
            hr.read_balance(path)


class RunFolder(TableChecks):
    def test_read_run_takes_what_is_there_with_the_log_parameters(self):
        run = hr.read_run(fixture("run"))
        self.assertEqual(sorted(run), ["balance", "chain_balance", "chain_runs", "log",
                                       "progress", "steady", "topflux"])
        for key, table in run.items():
            with self.subTest(key):
                self.assert_numeric(table)
        self.assertEqual(run["steady"]["z"].iloc[10], 10 * 0.005)
        self.assertEqual(run["progress"]["time"].iloc[0], 10000 * 10.0)

    def test_the_run_agrees_with_itself(self):
        # Three files of one run, read by three readers: the last progress line holds the final
        # profile's th at node 10 and 100 (the same ten decimals), and the storage of the last
        # balance record is the sum of th(i)*dz over nodes 1 to iz.
        run = hr.read_run(fixture("run"))
        steady, log, balance = run["steady"], run["log"], run["balance"]
        self.assertEqual(log["th_n10"].iloc[-1], steady["th"].iloc[10])
        self.assertEqual(log["th_n100"].iloc[-1], steady["th"].iloc[100])
        dz = log.attrs["parameters"]["dz"]
        storage = (steady["th"].iloc[1:] * dz).sum()
        self.assertTrue(math.isclose(storage, balance["storage"].iloc[-1], rel_tol=0,
                                     abs_tol=401 * 0.5e-10 * dz + 1e-10))


if __name__ == "__main__":
    unittest.main()
