"""soilsweep's command line: the options, then the steps every engine shares: lay out the rows,
run them (GNU parallel, here or over ssh; or a Slurm job array), sum up."""
import os
import sys

from . import hosts, layout, parallel_engine, pictures, slurm_engine
from .safe_tree import Refused, Tree, shown
from .stops import Stops
from .summary import Summary
from .table import TableError, read_table
from .tool_version import version_line

USAGE = """\
usage: soilsweep [OPTION ...] TABLE OUTPUT

Runs soilcol once for every row of TABLE, each in OUTPUT/NAME/run with its soil file in
OUTPUT/NAME/05_soil, spread over the cores (and machines) by GNU parallel, or as a Slurm job
array, then writes OUTPUT/summary.txt and summary.csv and, when gnuplot is installed,
OUTPUT/profiles.png and OUTPUT/distance.png.

TABLE: a header line naming the columns, then one line per run, the columns separated by blanks,
tabs, commas or semicolons (a spreadsheet's CSV will do: a BOM, quoted cells and CRLF are
read). The first column is the run name (any characters but '/', blanks and control
characters); the others are values of the run file (dz iz dt tmax cnt) or of the soil file (r0
thmin thmax th0 kv d0 dth0 p), written as soilcol reads them. Values not named come from the
base run. Blank lines and lines starting with '#' are skipped.

A sweep run again into the same OUTPUT runs only the rows that have not finished (a row whose
values changed runs again); delete OUTPUT/NAME to run a finished row again.

Options:
  --base RUN_DIR        the base run: RUN_DIR/parameter.txt and RUN_DIR/../05_soil/parameter.txt
                        (default: the shipped example, examples/soilcol/run); its
                        observation.txt and topflux.txt, where it has them, go into every row's
                        run folder as they are (a row they do not fit is refused by soilcol)
  --soilcol PROGRAM     the soilcol to run (default: the one beside soilsweep, else in PATH)
  -j, --jobs N          runs at once on each machine (default: one per core of each machine,
                        at most one per row)
  --share-cores         bind each run to its own share of its machine's cores, instead of
                        leaving every soilcol free to share the cores by itself
  -S, --sshlogin LOGINS, --sshloginfile FILE
                        run on other machines too, through GNU parallel (':' is this one);
                        each must see OUTPUT, soilsweep and soilcol under the same paths, and
                        is checked first: a machine that fails a check is named with its cause
                        and left out
  --slurm               run the rows as a Slurm job array, and the summary as a job after it
  --slurm-script        write the two job scripts into OUTPUT/slurm/ without submitting them
  --slurm-option OPT    an option for sbatch (either job), e.g. --slurm-option=--partition=main
  --reference NAME      the row the others are compared with (the summary's difference column
                        and a panel of profiles.png)
  --plot-scripts DIR    the picture scripts (default: the plot/ folder of soilsweep's tree)
  --no-pictures         do not draw the pictures
  --version             the version of soilsweep
  -h, --help            this text

soilsweep --summarise OUTPUT writes the summary (and pictures) of a laid-out sweep alone, as
the Slurm summary job does.

Exit status: 0 when every run ended with status 0; 1 when a run did not (each such row is
named on standard error); 2 for a table, option, folder or machine that cannot be used; 130
for a sweep stopped before its rows finished.
"""

EXIT_FAILED = 1
EXIT_UNUSABLE = 2
EXIT_STOPPED = 130


class Unusable(Exception):
    pass


def say(text, to=None):
    (to or sys.stdout).write("soilsweep: %s\n" % text)
    (to or sys.stdout).flush()


class Options:
    def __init__(self):
        self.base = self.plots = self.program = self.jobs = self.reference = None
        self.share = False
        self.pictures = True
        self.logins, self.login_files = [], []
        self.slurm = None          # None, "submit" or "script"
        self.slurm_options = []
        self.paths = []
        self.version = False


def _value(args, i, what):
    if i + 1 >= len(args):
        raise Unusable("%s needs %s" % (args[i], what))
    return args[i + 1]


def parse(args):
    o = Options()
    i = 0
    takes = {"--base": ("base", "a folder"), "--soilcol": ("program", "a program"),
             "-j": ("jobs", "a number"), "--jobs": ("jobs", "a number"),
             "--plot-scripts": ("plots", "a folder"), "--reference": ("reference", "a row name")}
    while i < len(args):
        a = args[i]
        key, eq, inline = a.partition("=")
        if a in ("-h", "--help"):
            sys.stdout.write(USAGE)
            raise SystemExit(0)
        if key in takes and (eq or a in takes):
            value = inline if eq else _value(args, i, takes[key][1])
            setattr(o, takes[key][0], value)
            i += 1 if eq else 2
            continue
        if key in ("-S", "--sshlogin", "--sshloginfile", "--slf", "--slurm-option") and (
                eq or a == key):
            value = inline if eq else _value(args, i, "a value")
            {"--slurm-option": o.slurm_options, "--sshloginfile": o.login_files,
             "--slf": o.login_files}.get(key, o.logins).append(value)
            i += 1 if eq else 2
            continue
        flags = {"--share-cores": ("share", True), "--no-pictures": ("pictures", False),
                 "--slurm": ("slurm", "submit"), "--slurm-script": ("slurm", "script"), "--version": ("version", True)}
        if a in flags:
            setattr(o, *flags[a])
        elif a == "--":
            o.paths += args[i + 1:]
            break
        elif a.startswith("-") and a != "-":
            raise Unusable("unknown option %s (soilsweep --help lists them)" % shown(a))
        else:
            o.paths.append(a)
        i += 1
    if o.jobs is not None and not (o.jobs.isdigit() and int(o.jobs) > 0):
        raise Unusable("--jobs needs a whole number above 0, not %s" % shown(o.jobs))
    o.jobs = int(o.jobs) if o.jobs else None
    return o


def find_program(program, here):
    """The soilcol to run, as an absolute path."""
    if program is None:
        for candidate in (os.path.join(here, "soilcol"),
                          os.path.join(here, "..", "build", "soilcol", "soilcol")):
            if os.access(candidate, os.X_OK) and os.path.isfile(candidate):
                program = candidate
                break
    program = program or "soilcol"
    if "/" not in program:
        found = None
        for folder in os.environ.get("PATH", "").split(os.pathsep):
            candidate = os.path.join(folder or ".", program)
            if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
                found = candidate
                break
        if found is None:
            raise Unusable("soilcol not found: build it, or name it with --soilcol")
        program = found
    if not (os.path.isfile(program) and os.access(program, os.X_OK)):
        raise Unusable("%s is not a program that can be run" % shown(program))
    return os.path.join(os.path.abspath(os.path.dirname(program)), os.path.basename(program))


def tree_of(here):
    """The source tree (sweep/..) or the installed share folder, for the base and the plots."""
    source = os.path.join(here, "..")
    if os.path.isfile(os.path.join(source, "examples", "soilcol", "run", "parameter.txt")):
        return source
    for name in ("hydro-exercises", "hydro_exercises"):
        share = os.path.join(here, "..", "share", name)
        if os.path.isdir(share):
            return share
    return os.path.join(here, "..", "share", "hydro-exercises")


def summarise(out, plots, draw):
    """Writes the summary (and the pictures); the rows that did not finish, with the rest."""
    record = layout.read_rows_file(out)
    summary = Summary(out, record)
    summary.write()
    builds = summary.builds()
    if len(builds) > 1:
        say(summary.mixed_builds(builds), sys.stderr)
    say("summary: %s" % shown(out.where("summary.txt")))
    if draw:
        draw_pictures(out, plots, summary)
    return summary


def draw_pictures(out, plots, summary):
    runs = out.read("runs.txt") or b""
    if not pictures.have_gnuplot():
        say("pictures not drawn: gnuplot is not installed (Debian/Ubuntu: apt-get install "
            "gnuplot-nox)")
    elif not any(line and not line.startswith(b"#") for line in runs.split(b"\n")):
        say("pictures not drawn: no run left a profile")
    elif not os.path.isfile(os.path.join(plots, "sweep_profiles.gp")):
        say("pictures not drawn: no picture scripts in %s (name them with --plot-scripts)"
            % shown(plots))
    else:
        extra = ([out.where("differences.txt"), summary.reference]
                 if out.kind("differences.txt") == "file" and summary.reference else [])
        if (pictures.draw(out, "profiles.png", os.path.join(plots, "sweep_profiles.gp"),
                          [out.where("runs.txt")] + extra)
                and pictures.draw(out, "distance.png", os.path.join(plots, "sweep_distance.gp"),
                                  [out.where("runs.txt")])):
            say("pictures: %s %s" % (shown(out.where("profiles.png")),
                                     shown(out.where("distance.png"))))


def report_rows(summary, causes, stopped):
    """Names every row that failed or did not finish; the sweep's exit status."""
    unfinished = failed = 0
    for r in summary.rows:
        if r.status == "-":
            unfinished += 1
            why = causes.get(r.name) or ("stopped" if stopped else "stopped, or its machine lost")
            say("row %s did not finish (%s); run the sweep again" % (shown(r.name), why),
                sys.stderr)
        elif r.status != "0":
            failed += 1
            say("row %s failed: soilcol ended with status %s (see %s)"
                % (shown(r.name), r.status,
                   shown(os.path.join(summary.out.path, r.name, "run", "stderr.txt"))),
                sys.stderr)
    if unfinished and stopped:
        say("stopped: run the same sweep again to finish it", sys.stderr)
        return EXIT_STOPPED
    return EXIT_FAILED if unfinished or failed else 0


def checked_hosts(o, python, self_path, output, program, stops):
    """The logins for GNU parallel, each machine checked; a failing one is named and left out."""
    listed = hosts.parse_logins(o.logins, o.login_files)
    if not listed:
        return None
    others = [h for h in listed if h.login != hosts.LOCAL]
    if others:
        local_build, error = hosts.program_build(program)
        if local_build is None:
            raise Unusable("%s cannot be run here (%s)" % (shown(program), error))
        hosts.check_all(others, python, self_path, output, program, local_build, stops)
    if stops.asked:
        return None
    kept = []
    for h in listed:
        if h.login == hosts.LOCAL:
            h.cores = len(os.sched_getaffinity(0))
        if h.fault:
            say("machine %s left out: %s" % (shown(h.login), h.fault), sys.stderr)
            continue
        kept.append(h)
    if not kept:
        raise Unusable("no machine of -S/--sshloginfile can run the rows")
    # With the counts given, GNU parallel does not ask each machine for its cores again.
    return ["%s%s" % ("" if o.jobs else "%d/" % (h.slots or h.cores), h.login) for h in kept]


def run_rows(o, out, python, self_path, program, todo, done_before, logins, stops):
    """The rows through GNU parallel; what its job log says of the rows without a result."""
    slots = o.jobs or (0 if logins else min(len(os.sched_getaffinity(0)), len(todo)))
    at_once = "%d at once" % slots if slots else "one per core at once"
    say("running %d of %d rows (%d finished before), %s%s"
        % (len(todo), len(todo) + done_before, done_before, at_once,
           " on each machine of " + ",".join(shown(h) for h in logins) if logins else ""))
    args = parallel_engine.command(python, self_path, out.path, program, todo, slots, o.share,
                                   slots if slots else None, logins or [],
                                   parallel_engine.JOBLOG)
    joblog = parallel_engine.run(args, stops)
    if joblog is None:
        return {}
    out.write_whole("joblog.txt", joblog)
    # Only the rows without a result are named with these (report_rows).
    return parallel_engine.row_causes(joblog, todo)


def main(args, script):
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors="surrogateescape")
    here = os.path.dirname(os.path.abspath(script))
    self_path = os.path.abspath(script)
    python = sys.executable or "/usr/bin/python3"
    if args[:1] == ["--check-host"]:
        return hosts.check_here(args[1], args[2])
    try:
        if args[:1] == ["--summarise"]:
            return summarise_alone(args[1:], here)
        o = parse(args)
        if o.version:
            print(version_line("soilsweep", script))
            return 0
        return sweep(o, here, python, self_path)
    except (Unusable, TableError, layout.LayoutError, Refused, slurm_engine.SlurmError) as e:
        say(str(e), sys.stderr)
        return EXIT_UNUSABLE


def summarise_alone(args, here):
    """--summarise OUTPUT: the summary step alone (the Slurm summary job runs it)."""
    output = args[0]
    with Tree.open_root(output) as out:
        settings = layout.read_rows_file(out)["settings"]
        summary = summarise(out, settings.get("plots") or os.path.join(tree_of(here), "plot"),
                            settings.get("pictures", True))
        return report_rows(summary, {}, False)


def sweep(o, here, python, self_path):
    if len(o.paths) != 2:
        sys.stderr.write(USAGE)
        return EXIT_UNUSABLE
    table_path, output = o.paths
    engine_check = None if o.slurm else parallel_engine.VersionCheck()
    try:
        with open(table_path, "rb") as f:
            table = read_table(table_path, f.read())
    except OSError:
        raise Unusable("cannot read the table %s" % shown(table_path)) from None
    if o.reference is not None and o.reference not in [n for n, _ in table.rows]:
        raise Unusable('--reference: the table has no row "%s"' % shown(o.reference))
    tree = tree_of(here)
    base = o.base or os.path.join(tree, "examples", "soilcol", "run")
    plots = os.path.abspath(o.plots or os.path.join(tree, "plot"))
    laid = layout.row_files(table, layout.read_base(base))
    inputs = layout.read_optional_inputs(base)
    program = find_program(o.program, here)
    if o.share and o.logins + o.login_files and not o.jobs:
        raise Unusable("--share-cores with other machines needs --jobs: each machine's cores "
                       "are cut into that many shares")
    if o.slurm:
        slurm_engine.check_available(o.slurm)
    elif not engine_check.is_gnu():
        raise Unusable("GNU parallel is not installed (Debian/Ubuntu: apt-get install parallel)")
    start_path = os.path.join(base, "steady.tmp")
    start = open(start_path, "rb").read() if os.path.isfile(start_path) else None
    if os.path.isdir(output):
        with Tree.open_root(output) as out:
            layout.check_tree(out, [n for n, _ in table.rows])
    stops = Stops()
    try:
        out = Tree.open_root(output, make=True)
    except OSError as e:
        raise Unusable("cannot make the output folder %s (%s)" % (shown(output), e.strerror))
    with out:
        output = out.path
        settings = {"reference": o.reference, "plots": plots, "pictures": o.pictures}
        layout.write_rows_file(out, shown(table_path), table, settings)
        todo = layout.lay_rows(out, laid, start, inputs)
        done_before = len(laid) - len(todo)
        causes = {}
        if o.slurm:
            return slurm_engine.sweep(o, out, python, self_path, program, todo, done_before)
        if todo:
            logins = checked_hosts(o, python, self_path, output, program, stops)
            if not stops.asked:
                causes = run_rows(o, out, python, self_path, program, todo, done_before,
                                  logins, stops)
        else:
            say("all %d rows finished before: nothing to run" % done_before)
        summary = summarise(out, plots, o.pictures)
        return report_rows(summary, causes, stops.asked)
