"""soilchain: keeps the history of a chain of soilcol runs, a first run and the runs that go on
from its steady.tmp (start mode 2), and shows each run in its place in it: time and water totals
since the first run's start."""
import math
import os
import re
import shutil
import subprocess
import sys

from . import pictures, run_files
from .row_runner import status_of
from .safe_tree import Refused, Tree, shown
from .sweep_command import find_program, Unusable
from .tool_version import version_line

USAGE = """\
usage: soilchain [OPTION ...] RUN_DIR

RUN_DIR is a soilcol run folder (parameter.txt, and ../05_soil/parameter.txt beside it). Each
run is kept in RUN_DIR/chain/NNN/ (its log.txt, balance.txt and progress lines), and
RUN_DIR/chain/balance.txt holds the water balance of the whole chain: the records of every run
with step, time, inflow, drainage, storage change and residual counted from the first run's
start. RUN_DIR/chain/runs.txt lists the runs. A run in start mode 1 begins a new chain.

  --add               add the run that was just made in RUN_DIR to its chain (run soilcol
                      by hand, then soilchain --add): nothing is run
  --runs N            run soilcol N times in RUN_DIR (default 1), the first as the run file
                      says, then each from the last one's profile (the run file's cnt set to 2),
                      adding each to the chain
  --tol T             stop the runs once the steady distance at the end of a run is below T
  --soilcol PROGRAM   the soilcol to run (default: the one beside soilchain, else in PATH)
  --plot-scripts DIR  the picture scripts (default: the plot/ folder of soilchain's tree)
  --no-pictures       do not draw chain/balance.png and chain/NNN/progress.png
  --version           the version of soilchain
  -h, --help          this text

Exit status: 0; a run's own status when soilcol failed; 2 for an unusable folder or option.
"""
_NUMBER = re.compile(r"^-?[0-9]*\.[0-9]+E[-+][0-9][0-9]$")
_TOL = re.compile(r"^[0-9.]+([eE][-+]?[0-9]+)?$")
_KEPT = re.compile(r"^[0-9]{3}$")


def say(text, to=None):
    (to or sys.stdout).write("soilchain: %s\n" % text)
    (to or sys.stdout).flush()


def _value(s):
    """A field as a number only when written with its E; NaN otherwise (nan, inf, asterisks)."""
    return float(s) if _NUMBER.match(s) else math.nan


def chain_balance(texts):
    """The chain's balance from the kept runs' balance files: each run's records with the steps,
    time, inflow, drainage and storage change of the runs before it added, the residual
    likewise the runs' own residuals added. At each continuation the storage moves by what the
    profile file's ten decimals rounded away (a run's start storage less the storage its
    predecessor ended with): that step enters the storage change and the residual. The totals
    a run under a top-flux series appends after the steady distance (runoff, unmet
    evaporation) are added up the same way; a run without them adds nothing to them."""
    widths = [_columns_of(text) for text in texts]
    wide = max(range(len(texts)), key=lambda n: widths[n]) if texts else 0
    appended = max(widths, default=8) - 8
    head, lines = [], []
    s = t = i = d = change = residual = 0.0
    extra = [0.0] * appended
    storage = None
    for n, text in enumerate(texts):
        s0, t0, i0, d0, c0, r0 = (s, t, i, d, change, residual) if n else (0, 0, 0, 0, 0, 0)
        e0 = list(extra) if n else [0.0] * appended
        end_storage = storage
        first = True
        for number, line in enumerate(text.split("\n"), start=1):
            if line.startswith("#"):
                if n == wide and number <= 2:
                    head.append(line)
                continue
            if not line:
                continue
            f = line.split()
            f += [""] * (8 - len(f))
            # A step that is not a whole number makes every later step NaN (a float).
            s = s0 + int(f[0]) if f[0].isdigit() else math.nan
            t, i, d = t0 + _value(f[1]), i0 + _value(f[2]), d0 + _value(f[3])
            storage = _value(f[4])
            if n and first:
                jump = storage - end_storage
                c0, r0 = c0 + jump, r0 + jump
            first = False
            change = c0 + _value(f[5])
            residual = r0 + _value(f[6])
            # Columns a run does not have are zero in it.
            own = f[8:8 + appended] + ["0.0000000000E+00"] * (appended - len(f[8:]))
            extra = [before + _value(v) for before, v in zip(e0, own)]
            step = "**********" if isinstance(s, float) else "%d" % s
            lines.append("%10s %s %s %s %s %s %s %s" % (
                step, run_files.e17(t), run_files.e17(i), run_files.e17(d),
                run_files.e17(storage), run_files.e17(change), run_files.e17(residual),
                run_files.e17(math.nan) if f[7] == "" else "%17s" % f[7])
                + "".join(" " + run_files.e17(v) for v in extra))
    out = ["# the water balance of a chain of %d runs, every amount counted from the start of "
           "the first" % len(texts)] + head + lines
    return "\n".join(out) + "\n"


def _columns_of(text):
    """The number of columns of a balance file: the fields of its units line (the second header
    line), at least the eight every run writes."""
    header = [line for line in text.split("\n")[:2] if line.startswith("#")]
    return max(8, len(header[1].split()) - 1) if len(header) == 2 else 8


def chain_runs(kept):
    """The list of the chain's runs: where each starts in the chain's time, what it ended with.
    kept: (log text, balance text) of each run, in order."""
    out = ["#  run  cnt      steps  start (chain time)   end (chain time)   steady distance at "
           "the end"]
    start = 0.0
    for n, (log, balance) in enumerate(kept, start=1):
        records = run_files.records(balance)
        last = records[-1] if records else []
        steps = last[0] if last else ""
        t = run_files.real(last[1]) if len(last) > 1 else 0.0
        distance = last[7] if len(last) > 7 else ""
        out.append("%5d %4s %10s  %s  %s  %s" % (n, log_value_or(log, "cnt"), steps,
                                                  run_files.e17(start),
                                                  run_files.e17(start + t), distance))
        # The next start as the text of 17 digits, read back: the same double.
        start = float("%.17g" % (start + t))
    return "\n".join(out) + "\n"


def log_value_or(log, name):
    return run_files.log_value(log, name) or ""


class Chain:
    def __init__(self, run_dir, plots, pictures_on):
        self.run_dir = run_dir
        self.plots = plots
        self.pictures = pictures_on
        self.run = Tree.open_root(run_dir)

    def kept_numbers(self):
        if self.run.kind("chain") is None:
            return []
        with self.run.folder("chain") as chain:
            return sorted(n for n in os.listdir(chain.fd)
                          if _KEPT.match(n) and chain.kind(n) == "dir")

    def text(self, tree, leaf):
        data = tree.read(leaf)
        return data.decode("utf-8", "surrogateescape") if data is not None else None

    def add(self):
        """Adds the run just made in RUN_DIR: a run in start mode 1 starts the chain anew; one
        that is already the chain's last is not added twice."""
        run = self.run
        balance, log = run.read("balance.txt"), run.read("log.txt")
        if not balance or not log:
            raise Unusable("%s holds no balance.txt and log.txt of a run to add"
                           % shown(self.run_dir))
        cnt = run_files.log_value(log.decode("utf-8", "surrogateescape"), "cnt")
        numbers = self.kept_numbers()
        last = numbers[-1] if numbers else None
        if last:
            with run.folder("chain") as chain, chain.folder(last) as kept:
                if kept.same("balance.txt", balance) and kept.same("log.txt", log):
                    say("this run is already run %s of the chain" % last)
                    return
        if cnt != "2":
            if run.kind("chain") == "link":
                run.refuse_link("chain")
            if run.kind("chain") is not None:
                shutil.rmtree(run.where("chain"))
            last = None
        elif last is None:
            say("a run in start mode 2 without a chain: it starts one (the runs before it are "
                "not known)")
        else:
            self.warn_if_elsewhere(last, balance)
        number = "%03d" % (int(last) + 1 if last else 1)
        with run.folder("chain", make=True) as chain:
            with chain.folder(number, make=True) as kept:
                kept.write_whole("log.txt", log)
                kept.write_whole("balance.txt", balance)
                progress = run.read("progress.txt")
                if progress is not None:
                    kept.write_whole("progress.txt", progress)
            texts = []
            for n in self.kept_numbers():
                with chain.folder(n) as k:
                    texts.append((self.text(k, "log.txt") or "", self.text(k, "balance.txt")
                                  or ""))
            chain.write_whole("balance.txt", chain_balance([b for _, b in texts]).encode(
                "utf-8", "surrogateescape"))
            listing = chain_runs(texts)
            chain.write_whole("runs.txt", listing.encode("utf-8", "surrogateescape"))
            start_time = ""
            for line in listing.split("\n")[1:]:
                f = line.split()
                if f and f[0] == str(len(texts)):
                    start_time = f[3]
            distance = run_files.last_record(balance.decode("utf-8", "surrogateescape"))
            say("run %s of the chain, from time %s of the chain; steady distance at its end %s"
                % (number, start_time, distance[7] if len(distance) > 7 else ""))
            self.draw(chain, number, start_time)

    def warn_if_elsewhere(self, last, balance):
        """A continued run starts from the profile its predecessor ended with, so their storages
        agree but for the rounding of the profile file; one that does not is said to."""
        with self.run.folder("chain") as chain, chain.folder(last) as kept:
            before = run_files.records(self.text(kept, "balance.txt") or "")
        now = run_files.records(balance.decode("utf-8", "surrogateescape"))
        if not before or not now or len(before[-1]) < 5 or len(now[0]) < 5:
            return
        a_text, b_text = before[-1][4], now[0][4]
        a, b = run_files.real(a_text), run_files.real(b_text)
        if "E" in a_text and "E" in b_text and abs(a - b) > 1e-6 * abs(a):
            say("warning: this run does not start with the storage that run %s ended with: its "
                "steady.tmp may come from elsewhere" % last, sys.stderr)

    def draw(self, chain, number, start_time):
        if not self.pictures:
            return
        if not pictures.have_gnuplot():
            say("pictures not drawn: gnuplot is not installed (Debian/Ubuntu: apt-get install "
                "gnuplot-nox)")
            self.pictures = False
            return
        if pictures.draw(chain, "balance.png", os.path.join(self.plots, "balance.gp"),
                         [chain.where("balance.txt")]):
            with chain.folder(number) as kept:
                pictures.draw(kept, "progress.png", os.path.join(self.plots, "progress.gp"),
                              [kept.where("log.txt"), start_time])

    def continue_next(self):
        """The next run goes on from this one's profile: the run file's fifth value becomes 2."""
        lines = self.run.read("parameter.txt").decode("utf-8", "surrogateescape").split("\n")
        if len(lines) >= 5:
            lines[4] = re.sub(r"^[ \t]*[^ \t]+", "2", lines[4], count=1)
        self.run.write_whole("parameter.txt", "\n".join(lines).encode("utf-8",
                                                                        "surrogateescape"))


def parse(args):
    o = {"add": False, "runs": "1", "tol": None, "soilcol": None, "plots": None,
         "pictures": True, "paths": []}
    takes = {"--runs": ("runs", "a number"), "--tol": ("tol", "a number"),
             "--soilcol": ("soilcol", "a program"), "--plot-scripts": ("plots", "a folder")}
    i = 0
    while i < len(args):
        a = args[i]
        if a in ("-h", "--help"):
            sys.stdout.write(USAGE)
            raise SystemExit(0)
        if a in takes:
            if i + 1 >= len(args):
                raise Unusable("%s needs %s" % (a, takes[a][1]))
            o[takes[a][0]] = args[i + 1]
            i += 2
            continue
        if a == "--add":
            o["add"] = True
        elif a == "--no-pictures":
            o["pictures"] = False
        elif a == "--version":
            o["version"] = True
        elif a == "--":
            o["paths"] += args[i + 1:]
            break
        elif a.startswith("-") and a != "-":
            raise Unusable("unknown option %s (soilchain --help lists them)" % shown(a))
        else:
            o["paths"].append(a)
        i += 1
    return o


def main(args, script):
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors="surrogateescape")
    try:
        return chain_main(args, script)
    except (Unusable, Refused) as e:
        say(str(e), sys.stderr)
        return 2


def chain_main(args, script):
    here = os.path.dirname(os.path.abspath(script))
    o = parse(args)
    if o.get("version"):
        print(version_line("soilchain", script))
        return 0
    if len(o["paths"]) != 1:
        sys.stderr.write(USAGE)
        return 2
    if not (o["runs"].isdigit() and int(o["runs"]) > 0):
        raise Unusable("--runs needs a whole number above 0, not %s" % shown(o["runs"]))
    if o["tol"] is not None and not (_TOL.match(o["tol"]) and float(o["tol"]) > 0):
        raise Unusable("--tol needs a number above 0, not %s" % shown(o["tol"]))
    plots = o["plots"]
    if plots is None:
        plots = os.path.join(here, "..", "plot")
        for name in ("hydro-exercises", "hydro_exercises"):
            share = os.path.join(here, "..", "share", name, "plot")
            if not os.path.isfile(os.path.join(plots, "balance.gp")) and os.path.isdir(share):
                plots = share
    if not os.path.isdir(o["paths"][0]):
        raise Unusable("no run folder %s" % shown(o["paths"][0]))
    run_dir = os.path.abspath(o["paths"][0])
    if not os.path.isfile(os.path.join(run_dir, "parameter.txt")):
        raise Unusable("%s holds no run file parameter.txt" % shown(run_dir))
    chain = Chain(run_dir, plots, o["pictures"])
    if o["add"]:
        chain.add()
        return 0
    program = find_program(o["soilcol"], here)
    for run in range(1, int(o["runs"]) + 1):
        progress = chain.run.create("progress.txt")
        try:
            done = subprocess.run([program], cwd=run_dir, stdin=subprocess.DEVNULL,
                                  stdout=progress)
        finally:
            os.close(progress)
        status = status_of(done.returncode)
        if status != 0:
            say("soilcol ended with status %d; the chain keeps the runs before" % status,
                sys.stderr)
            return status
        chain.add()
        last = run_files.last_record(chain.text(chain.run, "balance.txt") or "")
        distance = last[7] if len(last) > 7 else ""
        # Only a number written with its E counts as steady: nan, inf and asterisks never do.
        if o["tol"] is not None and "E" in distance and run_files.real(distance) < float(o["tol"]):
            say("steady within %s after %d runs" % (o["tol"], run))
            break
        chain.continue_next()
    return 0
