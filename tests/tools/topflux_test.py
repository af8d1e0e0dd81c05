#!/usr/bin/python3
"""hydro-topflux: evapday's days and a rain record to a top-flux series in a run's units, its
refusals, the shipped weather example's series, and soilcol taking the series it writes."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from emulated_programs import command  # noqa: E402

TOOL = os.environ["HYDRO_TOPFLUX"]
EVAPDAY = os.environ["EVAPDAY_PROGRAM"]
SOILCOL = os.environ["SOILCOL_PROGRAM"]
EXAMPLES = os.environ["EXAMPLES_DIR"]

# evapday's worked run: 1 and 2 July 2010, E 4.203097 and 2.797281 mm.
WORKED = (" 2010  7  1 182  4.203097    4.203097   1.5    1.5\n"
          "2010  7  2 183  2.797281    7.000377   0.0    1.5\n")


def records(text):
    out = []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        start, flux = line.split()
        out.append((float(start), float(flux)))
    return out


class topflux(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="ascii") as f:
            f.write(text)
        return path

    def run_tool(self, *args):
        return subprocess.run([TOOL, *args], capture_output=True, text=True, cwd=self.folder,
                              timeout=60)

    def test_rain_minus_evaporation_in_the_runs_units(self):
        days = self.write("days.out", WORKED)
        rain = self.write("rain.txt", "# day, mm, hours\n2010-07-01 1.5\n\n2010-07-02 12 15 16\n")
        # Centimetres and hours: mm per day / 10 / 24.
        got = self.run_tool(days, rain, "0.01", "3600")
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertEqual(got.stderr, "")
        want = [(0.0, (1.5 - 4.203097) / 240), (24.0, -2.797281 / 240),
                (39.0, (12 * 24 - 2.797281) / 240), (40.0, -2.797281 / 240)]
        got_records = records(got.stdout)
        self.assertEqual([r[0] for r in got_records], [w[0] for w in want])
        for (_, flux), (_, expected) in zip(got_records, want):
            self.assertAlmostEqual(flux, expected, delta=1e-15)
        # Metres and seconds: the worked soil's units.
        got = self.run_tool(days, rain, "1", "1")
        first = records(got.stdout)[0]
        self.assertEqual(first[0], 0.0)
        self.assertAlmostEqual(first[1], (1.5 - 4.203097) / 1000 / 86400, delta=1e-22)
        self.assertEqual(records(got.stdout)[1][0], 86400.0)

    def test_a_storm_that_starts_later_in_the_day_leaves_the_hours_before_dry(self):
        days = self.write("days.out", WORKED)
        rain = self.write("rain.txt", "2010-07-01 6 12 18\n")
        got = records(self.run_tool(days, rain, "0.001", "86400").stdout)  # mm and days
        self.assertEqual([r[0] for r in got], [0.0, 0.5, 0.75, 1.0])
        for (_, flux), expected in zip(got, [-4.203097, 24 - 4.203097, -4.203097, -2.797281]):
            self.assertAlmostEqual(flux, expected, delta=1e-12)

    def test_faults_are_named_with_their_file_and_line(self):
        rows = [
            ("gap", WORKED.replace("2010  7  2", "2010  7  3"), "2010-07-01 1\n",
             "days.out line 2: 2010-07-03 does not follow the day before"),
            ("asterisks", WORKED.replace("4.203097    4", "*********    4"), "",
             "days.out line 1: the evaporation \"*********\" is not a number"),
            ("short_line", "2010 7 1 182 4.2\n", "", "days.out line 1: not an evapday result"),
            ("outside", WORKED, "2010-07-03 1\n",
             "rain.txt line 1: 2010-07-03 is not a day of the evaporation record"),
            ("twice", WORKED, "2010-07-01 1\n2010-07-01 2\n",
             "rain.txt line 2: 2010-07-01 is listed twice"),
            ("negative", WORKED, "# note\n2010-07-01 -1\n",
             "rain.txt line 2: the rain -1 is below zero"),
            ("nan", WORKED, "2010-07-01 nan\n",
             "rain.txt line 1: the rain \"nan\" is not a finite number"),
            ("hours", WORKED, "2010-07-01 5 16 15\n",
             "rain.txt line 1: the hours 16 to 15 do not lie within the day in order"),
            ("three_values", WORKED, "2010-07-01 5 16\n", "rain.txt line 1: a record is a day"),
            ("not_a_day", WORKED, "1 July 2010 5\n", "rain.txt line 1: \"1\" is not a day"),
            ("bad_date", WORKED, "2010-7-1 5\n", "rain.txt line 1: \"2010-7-1\" is not a day"),
        ]
        for name, days, rain, message in rows:
            with self.subTest(name):
                got = self.run_tool(self.write("days.out", days), self.write("rain.txt", rain),
                                    "1", "1")
                self.assertEqual(got.returncode, 2)
                self.assertEqual(got.stdout, "")
                self.assertIn("hydro-topflux: " + os.path.join(self.folder, message), got.stderr)

    def test_units_that_are_not_above_0_are_refused(self):
        days = self.write("days.out", WORKED)
        rain = self.write("rain.txt", "")
        for units in (("0", "1"), ("1", "-3600"), ("1", "x")):
            got = self.run_tool(days, rain, *units)
            self.assertEqual(got.returncode, 2, units)
            self.assertTrue(got.stderr.startswith("hydro-topflux: arguments: "), got.stderr)

    def test_the_output_file_replaces_a_link_instead_of_writing_through_it(self):
        days = self.write("days.out", WORKED)
        rain = self.write("rain.txt", "")
        kept = self.write("kept.txt", "not to be written\n")
        target = os.path.join(self.folder, "topflux.txt")
        os.symlink(kept, target)
        got = self.run_tool("-o", target, days, rain, "1", "1")
        self.assertEqual(got.returncode, 0, got.stderr)
        self.assertFalse(os.path.islink(target))
        with open(kept, encoding="ascii") as f:
            self.assertEqual(f.read(), "not to be written\n")
        with open(target, encoding="ascii") as f:
            self.assertEqual(len(records(f.read())), 2)

    def test_the_shipped_weather_series_is_the_tools_output_and_soilcol_takes_it(self):
        with open(os.path.join(EXAMPLES, "evapday", "season.txt"), encoding="ascii") as f:
            season = subprocess.run(command(EVAPDAY), stdin=f, capture_output=True, text=True,
                                    check=True, timeout=60).stdout
        days = self.write("season.out", season)
        weather = os.path.join(EXAMPLES, "weather")
        got = self.run_tool(days, os.path.join(weather, "rain.txt"), "1", "1")
        self.assertEqual(got.returncode, 0, got.stderr)
        with open(os.path.join(weather, "run", "topflux.txt"), encoding="ascii") as f:
            shipped = f.read()
        self.assertEqual(records(got.stdout), records(shipped))
        # The example's run folder for two days of its year.
        root = os.path.join(self.folder, "weather")
        shutil.copytree(weather, root)
        run = os.path.join(root, "run")
        with open(os.path.join(run, "parameter.txt"), encoding="ascii") as f:
            lines = f.read().splitlines(keepends=True)
        lines[3] = "6912        tmax\n"
        with open(os.path.join(run, "parameter.txt"), "w", encoding="ascii") as f:
            f.writelines(lines)
        done = subprocess.run(command(SOILCOL), cwd=run, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        with open(os.path.join(run, "balance.txt"), encoding="ascii") as f:
            balance = f.read().splitlines()
        self.assertTrue(balance[0].endswith("runoff unmet evaporation"))
        self.assertEqual(len(balance[-1].split()), 10)
        # The series picture of the run, where gnuplot can draw one.
        if shutil.which("gnuplot"):
            picture = os.path.join(run, "topflux.png")
            script = os.path.join(os.path.dirname(EXAMPLES), "plot", "topflux.gp")
            drawn = subprocess.run(["gnuplot", "-c", script, os.path.join(run, "topflux.txt"),
                                    os.path.join(run, "balance.txt"), picture],
                                   capture_output=True, text=True, timeout=120)
            self.assertEqual(drawn.returncode, 0, drawn.stderr)
            self.assertEqual(drawn.stderr, "")
            with open(picture, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


if __name__ == "__main__":
    unittest.main()
