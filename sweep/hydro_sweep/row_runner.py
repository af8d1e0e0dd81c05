"""Runs one row of a laid-out sweep by its name: soilcol in OUTPUT/NAME/run, and, unless the
run was stopped or could not start, NAME/result.txt written whole and last. The one unit of
work that every engine (GNU parallel here or over ssh, a Slurm array task) starts."""
import os
import signal
import socket
import subprocess
import sys
import time

from .safe_tree import Refused, Tree, shown
from .stops import Stops

# What a run leaves in its folder, removed before it starts again.
RUN_OUTPUTS = ("log.txt", "balance.txt", "steady.txt", "steady.tmp", "steady.txt.part",
               "steady.tmp.part", "progress.txt", "stderr.txt", "observations.csv")
# The status of a row that did not start (the shell's: a program not found, not runnable).
NOT_FOUND = 127
NOT_RUNNABLE = 126
# The status of a row that was stopped or refused: it has no result and runs again.
UNFINISHED = 1
STOPPED_BY_TERM = 128 + 15


def share_of_cpus(slot, slots):
    """The processors of job slot SLOT (1-based) out of SLOTS: the allowed ones cut into SLOTS
    runs of neighbours, the first runs one longer when they do not divide evenly."""
    cpus = sorted(os.sched_getaffinity(0))
    k = (slot - 1) % slots
    if len(cpus) < slots:
        return [cpus[k % len(cpus)]]
    base, extra = divmod(len(cpus), slots)
    first = k * base + min(k, extra)
    return cpus[first:first + base + (1 if k < extra else 0)]


def build_of(version_text):
    """The build string of a `soilcol --version` line: what follows the program's name."""
    line = version_text.decode("utf-8", "replace").strip().split("\n")[0]
    return line.split(" ", 1)[1].strip() if " " in line else "unknown"


def program_build(program):
    """The build of a soilcol, or None with the cause when it cannot be run."""
    try:
        done = subprocess.run([program, "--version"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    except OSError as e:
        return None, e
    return build_of(done.stdout), None


def status_of(returncode):
    """A child's status as a shell reports it: 128 + the signal for a signalled end."""
    return 128 - returncode if returncode < 0 else returncode


def _say(name, why):
    sys.stderr.write("soilsweep: row %s could not start on %s: %s\n"
                     % (shown(name), socket.gethostname(), why))


def _prepare(output, name):
    """The row's folders, checked for links, its old outputs removed."""
    root = Tree.open_root(output)
    row = root.folder(name)
    run = row.folder("run")
    for tree in (row, run):
        for link in tree.links():
            tree.refuse_link(link)
    with row.folder("05_soil") as soil:
        soil.refuse_link("parameter.txt")
    root.close()
    for leaf in RUN_OUTPUTS:
        run.remove(leaf)
    row.remove("result.txt")
    start = row.read("start.tmp")
    if start is not None:
        run.write_whole("steady.tmp", start)
    return row, run


def run_row(output, name, program, slot, slots, share):
    stop = Stops()
    try:
        row, run = _prepare(output, name)
        progress = run.create("progress.txt")
        errors = run.create("stderr.txt")
    except (Refused, OSError) as e:
        _say(name, e.strerror + ": " + shown(e.filename or output)
             if isinstance(e, OSError) and e.strerror else str(e))
        return UNFINISHED
    if stop.asked:
        return UNFINISHED
    if share:
        os.sched_setaffinity(0, share_of_cpus(slot, slots or os.cpu_count() or 1))
    os.fchdir(run.fd)
    start = time.time()
    try:
        # The build is asked at the same time as the run starts, so it costs the row no time.
        version = subprocess.Popen([program, "--version"], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        stop.child = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=progress,
                                      stderr=errors)
    except FileNotFoundError:
        _say(name, "no program %s" % shown(program))
        return NOT_FOUND
    except PermissionError:
        _say(name, "%s cannot be run (permission denied)" % shown(program))
        return NOT_RUNNABLE
    except OSError as e:
        _say(name, "%s cannot be run (%s)" % (shown(program), e.strerror))
        return NOT_RUNNABLE
    # A stop that came while soilcol started found no child to pass it on to: it goes on now.
    if stop.asked:
        stop.child.send_signal(signal.SIGTERM)
    os.close(progress)
    os.close(errors)
    while True:
        try:
            returncode = stop.child.wait()
            break
        except InterruptedError:
            continue
    end = time.time()
    build = build_of(version.communicate()[0])
    status = status_of(returncode)
    # soilcol ends with status 1 only when SIGINT or SIGTERM stopped it: not finished. A run
    # that ended by itself before a stop reached it has finished, and keeps its result.
    if status == 1 or (stop.asked and status == STOPPED_BY_TERM):
        return UNFINISHED
    # A wrapper's shell that could not start what it names: the row did not start either.
    if status in (NOT_FOUND, NOT_RUNNABLE):
        _say(name, "%s ended with status %d (a program it starts was not found or cannot be "
             "run; see %s)" % (shown(program), status, shown(run.where("stderr.txt"))))
        return status
    report = run.read("stderr.txt") or b""
    warnings = sum(1 for line in report.split(b"\n") if line.startswith(b"soilcol: warning:"))
    text = "%d %d %.3f\nhost %s\nbuild %s\n" % (status, warnings, end - start,
                                                 socket.gethostname(), build)
    try:
        row.write_whole("result.txt", text.encode("utf-8", "surrogateescape"))
    except (Refused, OSError) as e:
        _say(name, str(e))
        return UNFINISHED
    return status


def main(args):
    """--run-row OUTPUT NAME SOILCOL SLOT SLOTS SHARE"""
    output, name, program, slot, slots, share = args
    return run_row(output, name, program, int(slot), int(slots), share == "1")
