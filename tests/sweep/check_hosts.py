#!/usr/bin/python3
"""soilsweep over this machine and a second one (sshd in namespaces of its own): the same bytes
as a sweep here; a machine without soilcol, with another build, without the shared folder,
unable to write it, or lost mid-sweep: each named with its cause, each sweep run again right.
    check_hosts.py MODE SOURCE_DIR SOILCOL"""
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from second_host import HOSTNAME, SecondHost, why_not  # noqa: E402
from sweep_testing import Check, row_files, without_seconds  # noqa: E402

ROWS = "name iz tmax p\n" + "".join("r%d 300 %d %s\n" % (i, 3000 + 700 * i, 1 + 0.1 * i)
                                    for i in range(6))


class Hosts:
    """The shared install (prefix, where both machines find soilsweep and soilcol) and m2's."""

    def __init__(self, c):
        self.c = c
        self.prefix = c.path("prefix")
        self.own = c.path("m2-prefix")
        for top in (self.prefix, self.own):
            shutil.copytree(os.path.join(c.source, "sweep"), os.path.join(top, "sweep"),
                            ignore=shutil.ignore_patterns("__pycache__"))
            shutil.copy(c.soilcol, os.path.join(top, "sweep", "soilcol"))
            shutil.copytree(os.path.join(c.source, "examples", "soilcol"),
                            os.path.join(top, "examples", "soilcol"))
            # Its observed heights lie above the rows' short columns.
            os.remove(os.path.join(top, "examples", "soilcol", "run", "observation.txt"))
        self.soilsweep = os.path.join(self.prefix, "sweep", "soilsweep")
        self.soilcol = os.path.join(self.prefix, "sweep", "soilcol")
        self.shared = c.path("shared")
        os.makedirs(self.shared)
        self.table = c.write(c.path("table.txt"), ROWS)
        self.host = None

    def m2_soilcol(self, text):
        """m2's own soilcol: a script of the test's, or none."""
        path = os.path.join(self.own, "sweep", "soilcol")
        os.unlink(path)
        if text is not None:
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + text + "\n")
            os.chmod(path, 0o755)

    def start(self, **kw):
        self.host = SecondHost(self.c.work, self.prefix, self.own, **kw)

    def sweep(self, out, *args, logins=":," + HOSTNAME):
        return self.c.run([self.soilsweep, "--soilcol", self.soilcol, "--no-pictures",
                           "-S", logins] + list(args) + [self.table, out],
                          env=self.host.ssh_env())

    def local(self):
        """The same rows swept on this machine alone."""
        out = os.path.join(self.shared, "local")
        status, _, err = self.c.run([self.soilsweep, "--soilcol", self.soilcol,
                                     "--no-pictures", self.table, out])
        if status != 0:
            self.c.fail("the local sweep: status %s %s" % (status, err))
        return out

    def same_as(self, out, local, label):
        for i in range(6):
            name = "r%d" % i
            if row_files(out, name) != row_files(local, name):
                self.c.fail("%s: row %s differs from the local sweep" % (label, name))
        a = self.c.read(out, "summary.txt")
        b = self.c.read(local, "summary.txt")
        if not a or without_seconds(a) != without_seconds(b):
            self.c.fail("%s: the summary differs from the local sweep" % label)


def same_bytes(c, h):
    h.start()
    local = h.local()
    out = os.path.join(h.shared, "two")
    status, _, err = h.sweep(out, "--jobs", "1")
    if status != 0:
        c.fail("sweep over :,%s: status %s %s" % (HOSTNAME, status, err))
    ran = {line.split("\t")[1] for line in (c.read(out, "joblog.txt") or "").split("\n")[1:]
           if line}
    hosts = {(c.read(out, "r%d" % i, "result.txt") or "").split("\n")[1] for i in range(6)}
    if ran != {":", HOSTNAME} or hosts != {"host " + os.uname().nodename, "host " + HOSTNAME}:
        c.fail("the rows did not run on both machines: %s %s" % (ran, hosts))
    h.same_as(out, local, "two machines")


def left_out(c, h, cause, **kw):
    """A machine that fails its check is named with its cause, the sweep goes on without it;
    fixed, it takes rows again."""
    h.start(**kw)
    out = os.path.join(h.shared, "out")
    status, _, err = h.sweep(out, "--jobs", "1")
    if status != 0 or "machine %s left out" % HOSTNAME not in err or cause not in err:
        c.fail("status %s, says %r (wanted the cause %r)" % (status, err, cause))
    ran = {line.split("\t")[1] for line in (c.read(out, "joblog.txt") or "").split("\n")[1:]
           if line}
    if ran != {":"}:
        c.fail("rows ran on a machine that was left out: %s" % ran)
    h.same_as(out, h.local(), "without %s" % HOSTNAME)


def no_soilcol(c, h):
    h.m2_soilcol(None)
    left_out(c, h, "soilcol not found")


def other_build(c, h):
    h.m2_soilcol('[ "$1" = --version ] && { echo "soilcol (hydro-exercises) 1.0.0-fast"; '
                 'exit 0; }\nexec %s "$@"' % c.soilcol)
    left_out(c, h, "another build of soilcol: (hydro-exercises) 1.0.0-fast there")


def no_output(c, h):
    left_out(c, h, "is not there", hidden=h.shared)


def read_only(c, h):
    left_out(c, h, "cannot write into the output folder", read_only=h.shared)


def killed(c, h):
    """m2 lost while its rows run: those rows are named, unfinished; run again, they run."""
    marks = c.path("marks")
    os.makedirs(marks)
    # m2's rows wait (the same build, as far as a check can tell) until the machine is lost.
    h.m2_soilcol('[ "$1" = --version ] && exec %s --version\ntouch "%s/$(basename "$(dirname '
                 '"$PWD")")"\nexec sleep 600' % (c.soilcol, marks))
    h.start()
    out = os.path.join(h.shared, "out")
    sweep = subprocess.Popen([h.soilsweep, "--soilcol", h.soilcol, "--no-pictures", "--jobs",
                              "1", "-S", ":," + HOSTNAME, h.table, out], env=h.host.ssh_env(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.time() + 60
    while not os.listdir(marks) and time.time() < deadline:
        time.sleep(0.1)
    lost = os.listdir(marks)
    h.host.kill()
    try:
        _, err = sweep.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        sweep.kill()
        _, err = sweep.communicate()
        c.fail("the sweep did not end once %s was lost" % HOSTNAME)
    err = err.decode("utf-8", "replace")
    if sweep.returncode != 1 or not lost:
        c.fail("lost machine: status %s, rows waiting there %s: %s" % (sweep.returncode, lost,
                                                                      err))
    for name in lost:
        if "row %s did not finish (the connection to %s was lost)" % (name, HOSTNAME) not in err:
            c.fail("the lost row %s is not named with its cause: %r" % (name, err))
        if os.path.exists(os.path.join(out, name, "result.txt")):
            c.fail("the lost row %s has a result" % name)
    # m2 back with a working soilcol: the rerun runs only the rows without a result.
    h.m2_soilcol('exec %s "$@"' % c.soilcol)
    unfinished = sorted(n for n in ("r%d" % i for i in range(6))
                        if not os.path.exists(os.path.join(out, n, "result.txt")))
    h.start()
    status, _, err = h.sweep(out, "--jobs", "1")
    ran = sorted(line.split("\t")[-1].split(" ")[-5]
                 for line in (c.read(out, "joblog.txt") or "").split("\n")[1:] if line)
    if status != 0 or ran != unfinished:
        c.fail("the rerun: status %s, ran %s, unfinished were %s: %s" % (status, ran,
                                                                          unfinished, err))
    h.same_as(out, h.local(), "after the lost machine")


def early_stop(c, h):
    """SIGTERM while the machines are checked: the sweep stops at once and says 130, nothing
    run; the same sweep again runs everything."""
    h.start()
    out = os.path.join(h.shared, "out")
    slow = c.path("slow_ssh")
    c.write(slow, "#!/bin/sh\nsleep 3\nexec ssh -F %s \"$@\"\n" % h.host.client_config)
    os.chmod(slow, 0o755)
    sweep = subprocess.Popen([h.soilsweep, "--soilcol", h.soilcol, "--no-pictures", "-S",
                              ":," + HOSTNAME, h.table, out],
                             env=dict(os.environ, PARALLEL_SSH=slow),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(1)
    sweep.send_signal(signal.SIGTERM)
    started = time.time()
    try:
        _, err = sweep.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        sweep.kill()
        _, err = sweep.communicate()
    finished = [i for i in range(6) if os.path.exists(os.path.join(out, "r%d" % i,
                                                                   "result.txt"))]
    if sweep.returncode != 130 or finished or time.time() - started > 30:
        c.fail("stopped during the checks: status %s, rows finished %s: %s"
               % (sweep.returncode, finished, err))
    status, _, err = h.sweep(out)
    if status != 0:
        c.fail("the same sweep again: status %s %s" % (status, err))
    h.same_as(out, h.local(), "after an early stop")


MODES = {"same-bytes": same_bytes, "no-soilcol": no_soilcol, "other-build": other_build,
         "no-output": no_output, "read-only": read_only, "killed": killed,
         "early-stop": early_stop}

if __name__ == "__main__":
    check = Check(sys.argv)
    check.need_parallel()
    reason, ci_could = why_not(check)
    if reason:
        check.skip(reason, needed_in_ci=ci_could)
    hosts = Hosts(check)
    try:
        MODES[check.mode](check, hosts)
    finally:
        if hosts.host:
            hosts.host.stop()
    check.finish()
