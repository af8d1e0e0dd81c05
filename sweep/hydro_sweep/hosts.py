"""The machines of a sweep, checked before use: over ssh each must run this soilsweep, find the
same soilcol with the same build as here, and see OUTPUT and write into it."""
import os
import shlex
import subprocess
import sys
import tempfile
import time

from .row_runner import program_build
from .safe_tree import shown

LOCAL = ":"
CHECK_SECONDS = 60


class Host:
    def __init__(self, login, slots=None):
        self.login = login      # ':' for this machine
        self.slots = slots      # runs at once asked for it (N/login), None: one per core
        self.cores = None
        self.fault = None


def parse_logins(values, files):
    """The logins of -S values (comma-separated, each [N/]login) and of login files."""
    entries = []
    for value in values:
        entries += value.split(",")
    for path in files:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            entries += [line.strip() for line in f
                        if line.strip() and not line.lstrip().startswith("#")]
    hosts = []
    for entry in entries:
        entry = entry.strip()
        if not entry:
            continue
        slots = None
        count, slash, rest = entry.partition("/")
        if slash and count.isdigit() and rest:
            slots, entry = int(count), rest
        if any(h.login == entry for h in hosts):
            continue
        hosts.append(Host(entry, slots))
    return hosts


def ssh_command():
    """The ssh that GNU parallel would use (PARALLEL_SSH, the user's own setting)."""
    return shlex.split(os.environ.get("PARALLEL_SSH", "") or "ssh")


def check_here(output, program):
    """--check-host on the machine checked: cores, the build, OUTPUT; one line each."""
    lines = ["cores %d" % len(os.sched_getaffinity(0))]
    build, error = program_build(program)
    if build is None:
        lines.append("fault soilcol not found or not runnable at %s (%s)"
                     % (shown(program), error.strerror or error))
    else:
        lines.append("build %s" % build)
    if not os.path.isdir(output):
        lines.append("fault the output folder %s is not there (not shared with this machine?)"
                     % shown(output))
    else:
        try:
            fd, probe = tempfile.mkstemp(prefix=".host-check-", dir=output)
            os.close(fd)
            os.unlink(probe)
        except OSError as e:
            lines.append("fault cannot write into the output folder %s (%s)"
                         % (shown(output), e.strerror))
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


def check_all(listed, python, self_path, output, program, local_build, stops):
    """Checks every other machine over ssh at once; sets each host's cores or its fault (the
    cause, in words). A stop ends the checks at once."""
    asked = {}
    for host in listed:
        remote = " ".join(shlex.quote(a) for a in
                          (python, self_path, "--check-host", output, program))
        try:
            asked[host] = subprocess.Popen(ssh_command() + [host.login, "--", remote],
                                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
        except OSError as e:
            host.fault = "ssh cannot be started (%s)" % e.strerror
    deadline = time.time() + CHECK_SECONDS
    for host, process in asked.items():
        while process.poll() is None and not stops.asked and time.time() < deadline:
            time.sleep(0.02)
        if process.poll() is None:
            process.kill()
            process.communicate()
            host.fault = "stopped" if stops.asked else "no answer within %d s" % CHECK_SECONDS
            continue
        said, errors = process.communicate()
        _judge(host, process.returncode, said, errors, self_path, local_build)


def _judge(host, returncode, said, errors, self_path, local_build):
    said = said.decode("utf-8", "surrogateescape").split("\n")
    errors = errors.decode("utf-8", "replace").strip().split("\n")
    if returncode == 255:
        host.fault = "ssh failed: %s" % errors[-1]
        return
    if returncode != 0:
        host.fault = ("soilsweep cannot be run there as %s (%s)"
                      % (shown(self_path), errors[-1] or "status %d" % returncode))
        return
    faults = [line[6:] for line in said if line.startswith("fault ")]
    builds = [line[6:] for line in said if line.startswith("build ")]
    cores = [line[6:] for line in said if line.startswith("cores ")]
    if not faults and builds and builds[0] != local_build:
        faults.append("another build of soilcol: %s there, %s here" % (builds[0], local_build))
    if faults:
        host.fault = "; ".join(faults)
        return
    host.cores = int(cores[0]) if cores and cores[0].isdigit() else 1
