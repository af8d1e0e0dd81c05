"""hydro-csv as a user runs it: every known file of a run folder as CSV, each read back equal to
the reader's table, units included; one file of a kind; its answers and refusals; and nothing
written through a link it did not make."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pandas as pd

import hydro_reader as hr
from reader_support import SOURCE_DIR, TableChecks, fixture, plot_fixture

HYDRO_CSV = os.path.join(SOURCE_DIR, "python", "hydro-csv")


def hydro_csv(*args):
    return subprocess.run([sys.executable, HYDRO_CSV, *args], capture_output=True, text=True,
                          timeout=120)


class HydroCsv(TableChecks):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="hydro_csv_")
        self.addCleanup(shutil.rmtree, self.work)

    def a_run(self):
        """A run folder holding every kind of file the command knows."""
        run_dir = os.path.join(self.work, "run")
        shutil.copytree(fixture("run"), run_dir)
        shutil.copy(fixture("observations.csv"), run_dir)
        shutil.copy(fixture("steady_awkward.txt"), os.path.join(run_dir, "steady.tmp"))
        shutil.copy(fixture("sweep", "summary_stopped.txt"), os.path.join(run_dir, "summary.txt"))
        shutil.copy(fixture("sweep", "runs.txt"), run_dir)
        return run_dir

    def assert_read_back_equal(self, written, table):
        back = hr.read_csv_table(written)
        if table.index.name is not None:
            table = table.reset_index()
        pd.testing.assert_frame_equal(back, table, check_exact=True)
        self.assertEqual(back.attrs["units"], {name: table.attrs["units"][name]
                                               for name in table.columns})
        self.assert_numeric(back)

    def test_every_file_of_a_run_read_back_equals_the_reader(self):
        run_dir = self.a_run()
        out = os.path.join(self.work, "csv")
        done = hydro_csv(run_dir, out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        tables = hr.read_run(run_dir)
        tables["log_parameters"] = hr.parameters_table(tables["log"])
        self.assertEqual(sorted(os.listdir(out)), sorted(key + ".csv" for key in tables))
        for key, table in tables.items():
            with self.subTest(key):
                self.assert_read_back_equal(os.path.join(out, key + ".csv"), table)
        with open(os.path.join(out, "balance.csv")) as f:
            self.assertEqual(f.readline().rstrip("\n"),
                             "step[-],time[T],inflow[L],drainage[L],storage[L],"
                             "storage_change[L],residual[L],steady_distance[-]")

    def test_the_default_output_folder_is_csv_in_the_run(self):
        run_dir = self.a_run()
        done = hydro_csv(run_dir)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.isfile(os.path.join(run_dir, "csv", "balance.csv")))

    def test_one_file_of_a_kind(self):
        cases = [
            ("evapday", plot_fixture("evap_odd.txt"),
             lambda path: dict(zip(["evap_odd", "evap_odd_months", "evap_odd_years"],
                                   hr.read_evapday(path)))),
            ("points", plot_fixture("grid_odd.txt"),
             lambda path: {"grid_odd": hr.read_points(path)}),
            ("grid", fixture("grid_small.txt"), lambda path: {"grid_small": hr.read_grid(path)}),
            ("balance", fixture("balance_appended.txt"),
             lambda path: {"balance_appended": hr.read_balance(path)}),
            ("balance", fixture("balance_series.txt"),
             lambda path: {"balance_series": hr.read_balance(path)}),
            ("rain", fixture("rain.txt"), lambda path: {"rain": hr.read_rain(path)}),
            ("topflux", fixture("run", "topflux.txt"),
             lambda path: {"topflux": hr.read_topflux(path)}),
            ("log", plot_fixture("log_odd.txt"),
             lambda path: {"log_odd": hr.read_log(path),
                           "log_odd_parameters": hr.parameters_table(hr.read_log(path))}),
        ]
        for kind, path, expected in cases:
            with self.subTest(kind):
                out = os.path.join(self.work, kind + "_" + os.path.basename(path))
                done = hydro_csv("--file", kind, path, out)
                self.assertEqual(done.returncode, 0, done.stderr)
                tables = expected(path)
                self.assertEqual(sorted(os.listdir(out)), sorted(n + ".csv" for n in tables))
                for name, table in tables.items():
                    self.assert_read_back_equal(os.path.join(out, name + ".csv"), table)

    def test_answers(self):
        version = hydro_csv("--version")
        self.assertEqual((version.returncode, version.stdout),
                         (0, f"hydro-csv (hydro-exercises) {hr.version()}\n"))
        usage = hydro_csv("--help")
        self.assertEqual(usage.returncode, 0)
        self.assertIn("RUN_DIR", usage.stdout)

    def test_without_pandas_it_answers_and_says_what_to_install(self):
        hidden = os.path.join(self.work, "no_pandas")
        os.mkdir(hidden)
        with open(os.path.join(hidden, "pandas.py"), "w") as f:
            f.write("raise ImportError('pandas hidden by the test')\n")
        env = dict(os.environ, PYTHONPATH=hidden)
        run = [sys.executable, HYDRO_CSV]
        version = subprocess.run(run + ["--version"], capture_output=True, text=True, env=env,
                                 timeout=120)
        self.assertEqual(version.stdout, f"hydro-csv (hydro-exercises) {hr.version()}\n")
        out = os.path.join(self.work, "out")
        done = subprocess.run(run + [fixture("run"), out], capture_output=True, text=True,
                              env=env, timeout=120)
        self.assertEqual(done.returncode, 2)
        self.assertIn("apt-get install python3-pandas", done.stderr)
        self.assertFalse(os.path.exists(out))

    def test_the_version_file_beside_the_package_and_its_own_tree(self):
        # A copy of the tree elsewhere: its hydro-csv takes the package beside it, and the
        # version from that package's hydro_version.txt.
        tree = os.path.join(self.work, "tree")
        shutil.copytree(os.path.join(SOURCE_DIR, "python"), tree)
        with open(os.path.join(tree, "hydro_reader", "hydro_version.txt"), "w") as f:
            f.write("2.3.4-5-gabcdef0\n")
        done = subprocess.run([sys.executable, os.path.join(tree, "hydro-csv"), "--version"],
                              capture_output=True, text=True, timeout=120, cwd=self.work)
        self.assertEqual(done.stdout, "hydro-csv (hydro-exercises) 2.3.4-5-gabcdef0\n")

    def test_refusals_write_nothing(self):
        empty = os.path.join(self.work, "empty")
        os.mkdir(empty)
        run_dir = self.a_run()
        cases = [
            ("no such folder", [os.path.join(self.work, "nowhere")], 2, "no folder"),
            ("a folder without a known file", [empty], 2, "none of the files"),
            ("the run folder as the output", [run_dir, run_dir], 2, "run folder itself"),
            ("an unknown kind", ["--file", "nothing", fixture("grid_small.txt")], 2,
             "unknown kind"),
            ("no arguments", [], 2, "RUN_DIR"),
        ]
        before = sorted(os.listdir(run_dir))
        for label, args, status, words in cases:
            with self.subTest(label):
                done = hydro_csv(*args)
                self.assertEqual(done.returncode, status)
                self.assertIn(words, done.stderr)
                self.assertEqual(done.stdout, "")
        self.assertEqual(os.listdir(empty), [])
        self.assertEqual(sorted(os.listdir(run_dir)), before)

    def test_no_write_through_a_link(self):
        run_dir = self.a_run()
        victim = os.path.join(self.work, "victim.txt")
        with open(victim, "w") as f:
            f.write("keep me\n")
        # A link in place of a CSV is replaced by the file, the file it led to untouched.
        out = os.path.join(self.work, "out")
        os.mkdir(out)
        os.symlink(victim, os.path.join(out, "balance.csv"))
        done = hydro_csv(run_dir, out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertFalse(os.path.islink(os.path.join(out, "balance.csv")))
        self.assert_read_back_equal(os.path.join(out, "balance.csv"),
                                    hr.read_balance(os.path.join(run_dir, "balance.txt")))
        with open(victim) as f:
            self.assertEqual(f.read(), "keep me\n")
        # An output folder that is a link is refused, the folder it leads to left empty.
        target = os.path.join(self.work, "target")
        os.mkdir(target)
        link = os.path.join(self.work, "linked")
        os.symlink(target, link)
        done = hydro_csv(run_dir, link)
        self.assertEqual(done.returncode, 1)
        self.assertIn("symbolic link", done.stderr)
        self.assertEqual(os.listdir(target), [])
        # So is the default csv/ of the run when a link stands there.
        os.symlink(target, os.path.join(run_dir, "csv"))
        self.assertEqual(hydro_csv(run_dir).returncode, 1)
        self.assertEqual(os.listdir(target), [])

    def test_an_unreadable_file_is_named_and_the_others_written(self):
        run_dir = self.a_run()
        with open(os.path.join(run_dir, "balance.txt"), "w") as f:
            f.write("no header here\n")
        out = os.path.join(self.work, "out")
        done = hydro_csv(run_dir, out)
        self.assertEqual(done.returncode, 1)
        self.assertIn("balance.txt", done.stderr)
        self.assertNotIn("balance.csv", os.listdir(out))
        self.assertIn("steady.csv", os.listdir(out))


if __name__ == "__main__":
    unittest.main()
