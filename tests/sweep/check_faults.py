#!/usr/bin/python3
"""soilsweep and soilchain against hostile input and broken runs: paths and names that a shell
or GNU parallel would expand, links planted in OUTPUT, spreadsheet tables, rows that could not
start, builds mixed, late and early stops, failed rows.
    check_faults.py MODE SOURCE_DIR SOILCOL"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sweep_testing import Check, row_files, summary_records  # noqa: E402

SMALL = "name iz tmax\na 40 100\nb 40 200\n"


def injection(c):
    """Replacement strings of GNU parallel in OUTPUT and in a name are only text."""
    c.need_parallel()
    # path of OUTPUT below the work folder | table
    cases = [("x/{=system(q(touch PWNED))=}", SMALL),
             ("x{}y", SMALL),
             ("{#} {%} $(touch PWNED) `touch PWNED`", SMALL),
             ("plain", "name iz\n{=system(q(touch),q(PWNED))=} 40\n{} 40\n;touch${IFS}PWNED 40\n"
                       "$(touch${IFS}PWNED) 40\n")]
    for n, (leaf, table) in enumerate(cases):
        here = c.path("case%d" % n)
        os.makedirs(here)
        out = os.path.join(here, leaf)
        status, _, err = c.run(c.sweep_args() + [
                                c.write(os.path.join(here, "table.txt"), table), out], cwd=here)
        if status != 0:
            c.fail("%r: status %s: %s" % (leaf, status, err))
        for root, _, files in os.walk(c.work):
            if "PWNED" in files:
                c.fail("%r: a command in the path or a name ran (%s/PWNED)" % (leaf, root))
                os.unlink(os.path.join(root, "PWNED"))
        names = [line.split()[0] for line in table.split("\n")[1:] if line]
        for name in names:
            if not os.path.isfile(os.path.join(out, name, "result.txt")):
                c.fail("%r: row %r has no result" % (leaf, name))


def links(c):
    """A link planted in OUTPUT is refused, named; what it points at is left as it was."""
    c.need_parallel()
    # where the link is planted (below OUTPUT) | what it points at: a folder or a file
    cases = [("a/run", "dir"), ("a/05_soil", "dir"), ("a", "dir"), (".rows", "file"),
             ("joblog.txt", "file"), ("summary.txt.part", "file"), ("summary.txt", "file"),
             ("a/run/parameter.txt.part", "file"), ("a/run/log.txt", "file"),
             ("a/result.txt", "file"), ("a/run/stderr.txt", "file"), ("runs.txt", "file")]
    table = c.write(c.path("table.txt"), SMALL)
    for n, (leaf, kind) in enumerate(cases):
        out = c.path("out%d" % n)
        status, _, err = c.sweep(table, out)      # a first sweep, so every folder is there
        target = c.path("users%d" % n)
        if kind == "dir":
            os.makedirs(target)
            for f in ("log.txt", "balance.txt", "parameter.txt", "steady.txt"):
                c.write(os.path.join(target, f), "the user's own %s\n" % f)
        else:
            c.write(target, "the user's own file\n")
        before = {p: c.read(os.path.join(target, p) if kind == "dir" else target)
                  for p in (os.listdir(target) if kind == "dir" else [""])}
        planted = os.path.join(out, leaf)
        if os.path.isdir(planted) and not os.path.islink(planted):
            subprocess.run(["rm", "-rf", planted])
        elif os.path.lexists(planted):
            os.unlink(planted)
        os.symlink(target, planted)
        # The row runs again (its values changed), so every file of it would be written.
        changed = c.write(c.path("changed%d.txt" % n), SMALL.replace("a 40 100", "a 40 150"))
        status, _, err = c.sweep(changed, out)
        if status != 2 or planted not in err or "symbolic link" not in err:
            c.fail("link at %s: status %s, says %r" % (leaf, status, err))
        after = {p: c.read(os.path.join(target, p) if kind == "dir" else target)
                 for p in (os.listdir(target) if kind == "dir" else [""])}
        if after != before:
            c.fail("link at %s: what it points at was changed" % leaf)
        if kind == "dir" and os.path.exists(os.path.join(os.path.dirname(target), "result.txt")):
            c.fail("link at %s: a result.txt was written beside its target" % leaf)


def chain_paths(c):
    """soilchain on a run folder whose path has blanks, quotes and a newline."""
    for n, leaf in enumerate(["with blank", "it's \"quoted\"", "new\nline", "$(x) {} *"]):
        top = c.path("chain%d" % n, leaf)
        os.makedirs(os.path.dirname(top))
        subprocess.run(["cp", "-r", os.path.join(c.source, "examples", "soilcol"), top])
        run = os.path.join(top, "run")
        # The example's observation heights lie above this short column.
        os.remove(os.path.join(run, "observation.txt"))
        text = c.read(run, "parameter.txt").split("\n")
        text[1], text[3] = "40" + text[1][4:], "100  " + text[3][5:]
        c.write(os.path.join(run, "parameter.txt"), "\n".join(text))
        status, out, err = c.run([c.soilchain, "--soilcol", c.soilcol, "--runs", "2",
                                  "--no-pictures", run])
        balance = c.read(run, "chain", "balance.txt")
        if status != 0 or not balance:
            c.fail("%r: status %s, chain balance %s: %s" % (leaf, status, bool(balance), err))
        elif balance.count("\n") != 7:
            c.fail("%r: the chain's balance has %d lines, not 7" % (leaf, balance.count("\n")))
        if any(f.endswith(".part") for _, _, fs in os.walk(run) for f in fs):
            c.fail("%r: a .part file was left" % leaf)


def escapes(c):
    """A value with a backslash stays as it is, on its row's one line of the summary."""
    c.need_parallel()
    table = c.write(c.path("table.txt"), "name iz tmax\ngood 40 100\nodd 0.001\\n7 100\n")
    status, _, err = c.sweep(table, c.path("out"))
    summary = c.read(c.path("out", "summary.txt")) or ""
    lines = summary.rstrip("\n").split("\n")
    if status != 1 or len(lines) != 4:
        c.fail("status %s, summary of %d lines (not 4): %r %s" % (status, len(lines), summary,
                                                                  err))
    if "0.001\\n7" not in summary or "0.001\\n7" not in (c.read(c.path("out", "odd", "run",
                                                                       "parameter.txt")) or ""):
        c.fail("the value is not kept as written: %r" % summary)


def refused_first(c):
    """A table, a name or a path that cannot be used is refused before anything is made."""
    c.need_parallel()
    long_name = "n" * 300
    # table text | what the refusal says
    cases = [("name iz\ngood 40\n%s 40\n" % long_name, "longer than the 255"),
             ("name iz\ngood 40\nbad\x01name 40\n", "is not made of"),
             ("name iz\ngood 40\n. 40\n", "is not made of"),
             ("name,iz\ngood,40\n\"two words\",40\n", "is not made of"),
             ("name,iz\ngood,40\n\"new\nline\",40\n", "line 3"),
             ("name iz\ngood 40\nbad 4\x1b0\n", "control character")]
    for n, (text, expected) in enumerate(cases):
        out = c.path("out%d" % n)
        status, _, err = c.sweep(c.write(c.path("table%d.txt" % n), text), out)
        if status != 2 or expected not in err:
            c.fail("table %r: status %s, says %r" % (text[:40], status, err))
        if os.path.exists(out):
            c.fail("table %r: the output folder was made before the refusal" % text[:40])


def spreadsheets(c):
    """A spreadsheet's CSV: a BOM, quoted cells, ';' between them, CRLF; a decimal comma and an
    empty cell refused, named."""
    c.need_parallel()
    plain = c.path("plain")
    c.sweep(c.write(c.path("plain.txt"), "name iz tmax\nc 40 100\n"), plain)
    want = c.read(plain, "c", "run", "parameter.txt")
    # table bytes | what the refusal says, or None where the row is read as plain's
    cases = [(b"\xef\xbb\xbfname,iz,tmax\r\nc,40,100\r\n", None),
             (b"\xef\xbb\xbf\"name\";\"iz\";\"tmax\"\r\n\"c\";\"40\";\"100\"\r\n", None),
             (b"name;iz;tmax\r\nc;40;100\r\n;;\r\n", None),
             (b"name , iz , tmax\nc , 40 , 100\n", None),
             (b"name;dz;tmax\nc;0,004;100\n", 'decimal comma'),
             (b"name,iz,tmax\nc,,100\n", 'line 2: the cell of column "iz" is empty'),
             (b"name;iz;tmax\nc;40;\n", 'line 2: the cell of column "tmax" is empty'),
             (b"\xef\xbb\xbfnom,iz\nc,40\n", 'must be "name", not "nom"')]
    for n, (data, expected) in enumerate(cases):
        out = c.path("sheet%d" % n)
        status, _, err = c.sweep(c.write(c.path("sheet%d.csv" % n), data, "wb"), out)
        if expected is None:
            if status != 0 or c.read(out, "c", "run", "parameter.txt") != want:
                c.fail("sheet %r: status %s, run file differs: %s" % (data, status, err))
        elif status != 2 or expected not in err:
            c.fail("sheet %r: status %s, says %r" % (data, status, err))


def unstarted(c):
    """A row that could not start (its soilcol not found: 127, not runnable: 126; its folder
    gone; a link planted in it once laid) is not finished: a rerun runs it."""
    c.need_parallel()
    table = c.write(c.path("table.txt"), SMALL)
    program = c.path("programs", "soilcol")
    users = c.write(c.path("users_file"), "the user's own\n")
    # what the program is | what is done once the rows are laid ({p} the program, {o} OUTPUT)
    # | what the rerun must have undone first
    cases = [("#!/bin/sh\nexec /no/such/soilcol \"$@\"\n", None, None),
             ("copy", "rm -f '{p}'", None), ("copy", "chmod -x '{p}'", None),
             ("copy", "rm -rf '{o}/a'", None),
             ("copy", "ln -s '%s' '{o}/a/run/log.txt'" % users, "a/run/log.txt")]
    for n, (text, action, undo) in enumerate(cases):
        out = c.path("out%d" % n)
        if os.path.lexists(program):
            os.unlink(program)
        if text == "copy":
            subprocess.run(["cp", c.soilcol, program])
        else:
            c.write(program, text)
            os.chmod(program, 0o755)
        status, _, err = run_with_change(c, action and action.format(p=program, o=out),
                                         program, table, out)
        label = action or "exec"
        if status != 1 or "row a did not finish" not in err or "could not start" not in err:
            c.fail("%s: status %s, says %r" % (label, status, err))
        if os.path.exists(os.path.join(out, "a", "result.txt")):
            c.fail("%s: a row that did not start has a result" % label)
        if undo:
            if os.path.join(out, undo) not in err:
                c.fail("%s: the link is not named: %r" % (label, err))
            os.unlink(os.path.join(out, undo))
        if c.read(users) != "the user's own\n":
            c.fail("%s: the user's file was written" % label)
        if os.path.lexists(program):
            os.unlink(program)
        os.symlink(c.soilcol, program)
        status, _, err = c.run(c.sweep_args(program) + [table, out])
        if status != 0 or not os.path.isfile(os.path.join(out, "a", "result.txt")):
            c.fail("%s: the rerun did not run the rows: status %s %s" % (label, status, err))


def run_with_change(c, action, program, table, out):
    """A sweep with ACTION (a shell command of the test's own) done once the rows are laid, as
    GNU parallel starts."""
    shim = c.path("shim")
    os.makedirs(shim, exist_ok=True)
    c.write(os.path.join(shim, "parallel"),
            "#!/bin/sh\n[ \"$1\" = --version ] || { %s; }\nexec /usr/bin/parallel \"$@\"\n"
            % (action or ":"))
    os.chmod(os.path.join(shim, "parallel"), 0o755)
    env = dict(os.environ, PATH=shim + os.pathsep + os.environ["PATH"])
    return c.run(c.sweep_args(program) + [table, out], env=env)


def builds(c):
    """Each row's result names its host and build; a sweep that mixed builds says so."""
    c.need_parallel()
    table = c.write(c.path("table.txt"), SMALL)
    out = c.path("out")
    c.sweep(table, out)
    other = c.wrapper("soilcol", '[ "$1" = --version ] && { echo "soilcol (hydro-exercises) '
                      'other-build"; exit 0; }\nexec %s "$@"' % c.soilcol)
    changed = c.write(c.path("changed.txt"), SMALL.replace("b 40 200", "b 40 300"))
    status, _, err = c.sweep(changed, out, program=other)
    result = (c.read(out, "b", "result.txt") or "").split("\n")
    if "build (hydro-exercises) other-build" not in result or not result[1].startswith("host "):
        c.fail("the row's result does not name its host and build: %r" % result)
    summary = c.read(out, "summary.txt") or ""
    if status != 0 or "mixed builds" not in err or "mixed builds" not in summary:
        c.fail("mixed builds not warned about: status %s %r %r" % (status, err, summary))
    if "other-build" not in (c.read(out, "summary.csv") or ""):
        c.fail("summary.csv has no build column")


def start_sweep(c, args, program=None):
    """A sweep in a process group of its own (as a terminal's job): its Popen."""
    return subprocess.Popen(c.sweep_args(program) + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)


def late_stop(c):
    """A stop that comes once every row has finished: the sweep says 0."""
    c.need_parallel()
    pidfile = c.path("sweep.pid")
    program = c.wrapper("soilcol", 'trap "" TERM\n%s "$@"\nst=$?\n[ "$1" = --version ] || '
                        'kill -TERM "$(cat %s)"\nexit $st' % (c.soilcol, pidfile))
    table = c.write(c.path("table.txt"), "name iz tmax\nonly 40 100\n")
    sweep = start_sweep(c, [table, c.path("out")], program)
    c.write(pidfile, str(sweep.pid))
    try:
        out, err = sweep.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        sweep.kill()
        out, err = sweep.communicate()
        c.fail("the sweep did not end")
    if sweep.returncode != 0 or not os.path.isfile(c.path("out", "only", "result.txt")):
        c.fail("a sweep whose rows all finished, stopped late: status %s %r"
               % (sweep.returncode, err))


def half_rows(c):
    """A sweep stopped at any moment leaves each row finished (its result and outputs whole) or
    unfinished (no result), and a whole summary; run again, it finishes."""
    c.need_parallel()
    table = c.write(c.path("table.txt"), "name iz tmax\n" + "".join(
        "r%d 400 %d\n" % (i, 20000 + 4000 * i) for i in range(8)))
    out = c.path("out")
    for delay in (0.05, 0.3, 0.6, 0.9, 1.5):
        sweep = start_sweep(c, ["--jobs", "3", table, out])
        time.sleep(delay)
        made = os.path.exists(out)
        os.killpg(sweep.pid, signal.SIGTERM) if delay > 0.5 else sweep.send_signal(signal.SIGTERM)
        try:
            sweep.communicate(timeout=120)
        except subprocess.TimeoutExpired:
            sweep.kill()
            c.fail("stopped after %s s: the sweep went on" % delay)
        # Ended by the signal itself: it came before the sweep set its handlers, so nothing of
        # this sweep was made (an OUTPUT of an earlier round may be there); the rows are checked
        # all the same.
        started_late = sweep.returncode == -signal.SIGTERM
        if started_late and not made:
            continue
        for i in range(8):
            row = os.path.join(out, "r%d" % i)
            result = c.read(row, "result.txt")
            files = row_files(out, "r%d" % i)
            if result is not None and (not result.startswith("0 ") or not files["steady.txt"]
                                       or not files["balance.txt"]):
                c.fail("stopped after %s s: r%d has a result but not its files" % (delay, i))
        summary = c.read(out, "summary.txt")
        if summary is not None and len(summary_records(summary)) != 9:
            c.fail("stopped after %s s: the summary is not whole" % delay)
        finished = all(os.path.isfile(os.path.join(out, "r%d" % i, "result.txt"))
                       for i in range(8))
        if not started_late and sweep.returncode != (0 if finished else 130):
            c.fail("stopped after %s s: status %s, rows all finished: %s"
                   % (delay, sweep.returncode, finished))
    status, _, err = c.sweep(table, out)
    if status != 0:
        c.fail("the sweep run again after the stops: status %s %s" % (status, err))


def failed_rows(c):
    """A failed row is named once, with its status; no bare 'Aborted' line leaks."""
    c.need_parallel()
    table = c.write(c.path("table.txt"), "name iz tmax\ngood 40 100\nhalf 40.5 100\n"
                    "none -1 100\n")
    status, out, err = c.sweep(table, c.path("out"))
    lines = (out + err).split("\n")
    if status != 1 or any(line.strip() == "Aborted" or "Aborted" in line and "soilsweep" not in
                          line for line in lines):
        c.fail("status %s, says %r" % (status, out + err))
    for name in ("half", "none"):
        if sum("row %s failed: soilcol ended with status 134" % name in line
               for line in lines) != 1:
            c.fail("row %s is not named once: %r" % (name, err))


def any_byte(c):
    """Paths with any byte but NUL and '/' work: the table's, OUTPUT's, the base run's."""
    c.need_parallel()
    for n, leaf in enumerate([b"blank and 'quote' \"dq\"", b"new\nline\ttab", b"\xff\xfe not utf-8",
                              b"-starts-with-dash", b"\\back$HOME*?[x]"]):
        top = os.path.join(os.fsencode(c.work), b"any%d" % n, leaf)
        os.makedirs(top)
        table = os.path.join(top, b"table " + leaf)
        with open(table, "wb") as f:
            f.write(SMALL.encode())
        base = os.path.join(top, b"base")
        subprocess.run([b"cp", b"-r", os.fsencode(os.path.dirname(c.plain_base)), base])
        out = os.path.join(top, b"out " + leaf)
        done = subprocess.run([c.soilsweep, "--soilcol", c.soilcol, "--no-pictures", "--base",
                               os.path.join(base, b"run"), table, out], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=240)
        if done.returncode != 0 or not os.path.isfile(os.path.join(out, b"b", b"result.txt")):
            c.fail("%r: status %s %r" % (leaf, done.returncode, done.stderr))


MODES = {"injection": injection, "links": links, "chain-paths": chain_paths,
         "escapes": escapes, "refused-first": refused_first, "spreadsheets": spreadsheets,
         "unstarted": unstarted, "builds": builds, "late-stop": late_stop,
         "half-rows": half_rows, "failed-rows": failed_rows, "any-byte": any_byte}

if __name__ == "__main__":
    check = Check(sys.argv)
    MODES[check.mode](check)
    check.finish()
