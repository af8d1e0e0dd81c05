"""GNU parallel as the engine for this machine and ssh hosts: every path and name reaches the
row runner as one of parallel's `:::` arguments, quoted by -q, never inside the command text
(which parallel expands: {}, {#}, {= =})."""
import os
import signal
import subprocess
import tempfile

PARALLEL = "parallel"


class VersionCheck:
    """Asks `parallel --version` at once and looks at the answer when it is needed, so the
    check costs the sweep no time of its own."""

    def __init__(self):
        try:
            self.asked = subprocess.Popen([PARALLEL, "--version"], stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        except OSError:
            self.asked = None

    def is_gnu(self):
        """True for GNU parallel (moreutils has a parallel of its own, with other options)."""
        return self.asked is not None and b"GNU parallel" in self.asked.communicate()[0]


def command(python, self_path, output, program, names, slots, share, jobs, logins, joblog):
    """The argument list of one GNU parallel call that runs every named row."""
    # --null: an argument is one whatever it holds (a newline would split it otherwise).
    args = [PARALLEL, "--will-cite", "-q", "--null", "--joblog", joblog]
    if jobs:
        args += ["--jobs", str(jobs)]
    for login in logins:
        args += ["-S", login]
    # Replacement strings only of parallel's own ({1}.. the sources below, {%} the job slot).
    # -S: a row runner needs no site packages, and starts sooner without them.
    args += [python, "-S", "{1}", "--run-row", "{2}", "{4}", "{3}", "{%}", str(slots),
             "1" if share else "0"]
    args += [":::", self_path, ":::", output, ":::", program, ":::"] + list(names)
    return args


def run(args, stops):
    """Runs parallel until it ends; its joblog's text (read from a file of our own)."""
    if stops.asked:
        return None
    with tempfile.TemporaryDirectory(prefix="soilsweep-") as scratch:
        joblog = os.path.join(scratch, "joblog.txt")
        args = [joblog if a is JOBLOG else a for a in args]
        stops.child = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL)
        # A stop that came while it started is passed on now.
        if stops.asked:
            stops.child.send_signal(signal.SIGTERM)
        stops.child.wait()
        stops.child = None
        try:
            with open(joblog, "rb") as f:
                return f.read()
        except OSError:
            return None


# The place of the job log in a command, filled in by run().
JOBLOG = object()


def row_causes(joblog, names):
    """Why each row that ended without a result ended, as the job log says it."""
    causes = {}
    if not joblog:
        return causes
    for line in joblog.decode("utf-8", "replace").split("\n")[1:]:
        fields = line.split("\t")
        if len(fields) < 8 or not fields[0].isdigit() or not 0 < int(fields[0]) <= len(names):
            continue
        host, exitval, sig = fields[1], fields[6], fields[7]
        where = "this machine" if host == ":" else host
        if host != ":" and exitval == "255":
            cause = "the connection to %s was lost" % host
        elif sig not in ("0", ""):
            cause = "its runner on %s was killed by signal %s" % (where, sig)
        elif exitval in ("126", "127"):
            cause = "soilcol could not start on %s, status %s: see above" % (where, exitval)
        else:
            cause = "it ended on %s without a result (status %s)" % (where, exitval)
        causes[names[int(fields[0]) - 1]] = cause
    return causes
