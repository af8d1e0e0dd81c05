"""Shared by the sweep tests: a work folder removed at the end, soilsweep and soilchain started
with a time limit, failed checks counted, and the skip (status 77) where a tool is missing."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from emulated_programs import runnable  # noqa: E402

LIMIT = 240  # seconds for any one sweep; the tables here take a few
SKIP = 77


class Check:
    def __init__(self, argv):
        self.mode, source_dir, soilcol = argv[1], argv[2], argv[3]
        self.source = os.path.abspath(source_dir)
        self.soilsweep = os.path.join(self.source, "sweep", "soilsweep")
        self.soilchain = os.path.join(self.source, "sweep", "soilchain")
        self.base = os.path.join(self.source, "examples", "soilcol", "run")
        self.work = tempfile.mkdtemp(prefix="sweep-test-")
        # Under an emulator (the cross-built tests) soilcol is started through it.
        self.soilcol = runnable(os.path.abspath(soilcol), self.path("emulated"))
        self.plain_base = self.plain_base_run()
        self.failures = 0

    def skip(self, why, needed_in_ci=True):
        """Skips the test with the reason; under CI=true a missing piece CI installs fails."""
        if needed_in_ci and os.environ.get("CI") == "true":
            print("FAIL: %s, but CI must run this test" % why, file=sys.stderr)
            self.close()
            sys.exit(1)
        print("skipped: %s" % why)
        self.close()
        sys.exit(SKIP)

    def need_parallel(self):
        try:
            out = subprocess.run(["parallel", "--version"], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL).stdout
        except OSError:
            out = b""
        if b"GNU parallel" not in out:
            self.skip("GNU parallel is not installed (apt-get install parallel)")

    def fail(self, text):
        print("FAIL: %s" % text, file=sys.stderr)
        self.failures += 1

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def write(self, path, text, mode="w"):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, mode) as f:
            f.write(text)
        return path

    def run(self, args, timeout=LIMIT, **kw):
        """A tool's run: (status, stdout, stderr) as text; a run past the limit fails."""
        try:
            done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  stdin=subprocess.DEVNULL, timeout=timeout, **kw)
        except subprocess.TimeoutExpired:
            self.fail("%s did not end within %d s" % (args[:3], timeout))
            return None, "", ""
        decode = lambda b: b.decode("utf-8", "surrogateescape")
        return done.returncode, decode(done.stdout), decode(done.stderr)

    def plain_base_run(self):
        """The shipped example's run without its observation file, whose heights lie above the
        short columns of the tests' tables: the base the tests' sweeps take."""
        top = self.path("plain_base")
        for leaf in ("run", "05_soil"):
            shutil.copytree(os.path.join(self.source, "examples", "soilcol", leaf),
                            os.path.join(top, leaf))
        os.remove(os.path.join(top, "run", "observation.txt"))
        return os.path.join(top, "run")

    def sweep_args(self, program=None):
        """soilsweep with the test's soilcol, no pictures and the plain base."""
        return [self.soilsweep, "--soilcol", program or self.soilcol, "--no-pictures",
                "--base", self.plain_base]

    def sweep(self, *args, program=None, pictures=False, **kw):
        command = self.sweep_args(program)
        if pictures:
            command.remove("--no-pictures")
        return self.run(command + list(args), **kw)

    def wrapper(self, name, body):
        """A soilcol of the test's own: a shell script around the real one."""
        path = self.write(self.path("programs", name), "#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def read(self, *parts, mode="r"):
        try:
            with open(os.path.join(*parts), mode) as f:
                return f.read()
        except OSError:
            return None

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def finish(self):
        self.close()
        if self.failures:
            print("%d check(s) failed (%s)" % (self.failures, self.mode), file=sys.stderr)
            sys.exit(1)
        print("all checks passed (%s)" % self.mode)
        sys.exit(0)


def summary_records(text):
    """The records of a summary.txt: the header names line first (without its '#')."""
    lines = text.split("\n") if text else []
    names = [line[2:].split() for line in lines if line.startswith("# name")]
    return names + [line.split() for line in lines if line.startswith("  ")]


def without_seconds(summary):
    """A summary.txt's text with the wall times (the one column that differs run to run) out."""
    records = summary_records(summary)
    if not records:
        return ""
    at = records[0].index("seconds")
    return "\n".join(" ".join(r[:at] + r[at + 1:]) for r in records)


def row_files(output, name):
    """The bytes of every file soilcol and the row runner leave in a row's run folder."""
    run = os.path.join(output, name, "run")
    found = {}
    for leaf in ("log.txt", "balance.txt", "steady.txt", "steady.tmp", "progress.txt",
                 "stderr.txt", "parameter.txt"):
        try:
            with open(os.path.join(run, leaf), "rb") as f:
                found[leaf] = f.read()
        except OSError:
            found[leaf] = None
    return found
