"""The readers over what the built programs write: evapday's example year with its monthly and
yearly totals, the example grid through tenthgrid and gridxyz, and soilcol columns, one of them
long enough for the node field's asterisks."""
import math
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np

import hydro_reader as hr
from reader_support import EXAMPLES, TableChecks, program_command


def run_into(path, command, stdin_path=None):
    with open(path, "w") as out, open(stdin_path or os.devnull) as stdin:
        subprocess.run(command, stdin=stdin, stdout=out, check=True, timeout=120)


class ProgramOutputs(TableChecks):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="hydro_reader_")
        self.addCleanup(shutil.rmtree, self.work)

    def soil_run(self, dz, iz, dt, tmax, topflux=None):
        """A run folder of the shipped soil with its own run file (and top-flux series), run by
        soilcol."""
        soilcol = program_command("soilcol")
        shutil.copytree(os.path.join(EXAMPLES, "soilcol", "05_soil"),
                        os.path.join(self.work, "05_soil"))
        run_dir = os.path.join(self.work, "run")
        os.mkdir(run_dir)
        with open(os.path.join(run_dir, "parameter.txt"), "w") as f:
            f.write(f"{dz}\n{iz}\n{dt}\n{tmax}\n1\n")
        if topflux is not None:
            with open(os.path.join(run_dir, "topflux.txt"), "w") as f:
                f.write(topflux)
        with open(os.path.join(run_dir, "progress.txt"), "w") as out:
            subprocess.run(soilcol, cwd=run_dir, stdout=out, stderr=subprocess.DEVNULL,
                           check=True, timeout=120)
        return run_dir

    def test_evapday_year_and_its_totals(self):
        output = os.path.join(self.work, "season.out")
        run_into(output, program_command("evapday"), os.path.join(EXAMPLES, "evapday", "season.txt"))
        days, months, years = hr.read_evapday(output)
        for table in (days, months, years):
            self.assert_numeric(table)
        self.assertEqual(len(days), 366)  # 2012
        self.assertEqual(list(months["month"]), list(range(1, 13)))
        self.assertEqual(int(months["days"].sum()), 366)
        self.assertEqual(len(years), 1)
        # The negative days of the example year (dew and hoar frost), as the README counts them.
        self.assertEqual(int((days["E"] < 0).sum()), 49)
        # The year's sum of six-decimal days and the last running total differ by rounding only.
        self.assertLess(abs(years["E"].iloc[0] - days["E_total"].iloc[-1]), 366 * 0.5e-6 + 1e-6)
        self.assertLess(abs(years["pass"].iloc[0] - days["pass_total"].iloc[-1]), 366 * 0.05)
        self.assertTrue(math.isclose(months["E"].sum(), years["E"].iloc[0], abs_tol=1e-9))

    def test_example_grid_as_rows_and_as_points(self):
        grid_path = os.path.join(self.work, "grid.txt")
        points_path = os.path.join(self.work, "points.txt")
        run_into(grid_path, program_command("tenthgrid"), os.path.join(EXAMPLES, "grid", "tenths.txt"))
        run_into(points_path, program_command("gridxyz"), grid_path)
        grid = hr.read_grid(grid_path)
        points = hr.read_points(points_path)
        self.assert_numeric(grid)
        self.assert_numeric(points)
        self.assertEqual(grid.shape, (200, 200))
        self.assertEqual(len(points), 40000)
        # Record k = 200 (i - 1) + j holds cell (i, j) at its centre, no-data as -1000.
        cells = grid.to_numpy().ravel()
        expected = np.where(cells <= -900.0, -1000.0, cells)
        self.assertTrue(np.array_equal(points["z"].to_numpy(), expected))
        self.assertTrue(np.array_equal(points["x"].to_numpy(),
                                       np.tile(np.arange(200) + 0.5, 200)))
        self.assertTrue(np.array_equal(points["y"].to_numpy(),
                                       np.repeat(np.arange(200) + 0.5, 200)))

    def test_a_run_read_whole(self):
        run = hr.read_run(self.soil_run(0.01, 200, 20, 30000))
        self.assertEqual(sorted(run), ["balance", "log", "progress", "steady", "steady_tmp"])
        for key, table in run.items():
            with self.subTest(key):
                self.assert_numeric(table)
        self.assertEqual(list(run["balance"]["step"]), [0, 10000, 20000, 30000])
        self.assertEqual(list(run["log"]["step"]), [10000, 20000, 30000])
        self.assertTrue(run["log"].equals(run["progress"]))
        self.assertTrue(run["steady"].equals(run["steady_tmp"]))
        self.assertEqual(run["steady"]["q"].iloc[-1], -1e-8)  # the inflow -(p*r0)

    def test_a_run_under_a_top_flux_series(self):
        # A storm the column cannot take, then evaporation its top cannot give: balance.txt's
        # appended columns read by their names, each record as soilcol wrote it.
        run_dir = self.soil_run(0.01, 200, 20, 30000, "0 5.0e-05\n200000 -2.0e-05\n")
        run = hr.read_run(run_dir)
        self.assertEqual(sorted(run), ["balance", "log", "progress", "steady", "steady_tmp",
                                       "topflux"])
        balance = run["balance"]
        self.assert_numeric(balance)
        self.assertEqual(list(balance.columns)[-2:], ["runoff", "unmet_evaporation"])
        self.assertEqual(balance.attrs["units"]["unmet_evaporation"], "L")
        with open(os.path.join(run_dir, "balance.txt")) as f:
            last = f.read().splitlines()[-1].split()
        self.assertEqual(balance["runoff"].iloc[-1], float(last[8]))
        self.assertEqual(balance["unmet_evaporation"].iloc[-1], float(last[9]))
        self.assertGreater(balance["runoff"].iloc[-1], 0)
        self.assertGreater(balance["unmet_evaporation"].iloc[-1], 0)
        # The residual closes with them, to the ten digits of the records.
        terms = ["storage_change", "inflow", "runoff", "unmet_evaporation", "drainage"]
        scale = balance[terms].abs().max().max()
        closure = (balance["storage_change"] - (balance["inflow"] - balance["runoff"]
                                                + balance["unmet_evaporation"]
                                                - balance["drainage"]))
        self.assertLess((closure - balance["residual"]).abs().max(), 1e-9 * scale)
        self.assertLess(balance["residual"].abs().max(), 1e-12 * scale)
        self.assertEqual(list(run["topflux"]["start"]), [0.0, 200000.0])

    def test_nodes_beyond_the_node_field(self):
        # From node 10000 the four-column node field holds asterisks; the reader counts the
        # records instead.
        steady = hr.read_steady(os.path.join(self.soil_run(0.001, 10004, 0.25, 1), "steady.txt"))
        self.assertEqual(str(steady["node"].dtype), "int64")
        self.assertEqual(list(steady["node"]), list(range(10005)))
        self.assert_numeric(steady)
        self.assertFalse(steady["th"].isna().any())


if __name__ == "__main__":
    unittest.main()
