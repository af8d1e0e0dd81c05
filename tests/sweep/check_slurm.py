#!/usr/bin/python3
"""soilsweep --slurm on a one-node cluster (munge, slurmctld, slurmd started by the test): the
shipped table as a job array and its summary as a job after it, the rows and the summary the
same bytes as a sweep here; the written job scripts submitted by hand give the same.
    check_slurm.py MODE SOURCE_DIR SOILCOL"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from slurm_cluster import Cluster, why_not  # noqa: E402
from sweep_testing import Check, row_files, without_seconds  # noqa: E402

WAIT = 200  # seconds for the jobs of one sweep


def rows_of(table):
    return [line.split()[0] for line in open(table) if line.strip()
            and not line.startswith("#") and not line.startswith("name")]


def wait_for_summary(c, out, since):
    deadline = time.time() + WAIT
    summary = os.path.join(out, "summary.txt")
    while time.time() < deadline:
        if os.path.exists(summary) and os.path.getmtime(summary) >= since:
            return True
        time.sleep(0.2)
    c.fail("no summary within %d s of the submission" % WAIT)
    return False


def compare(c, out, local, names, label):
    for name in names:
        if row_files(out, name) != row_files(local, name):
            c.fail("%s: row %s differs from the local sweep" % (label, name))
    if without_seconds(c.read(out, "summary.txt")) != without_seconds(c.read(local,
                                                                           "summary.txt")):
        c.fail("%s: the summary differs from the local sweep" % label)


def array(c, cluster):
    table = os.path.join(c.source, "examples", "sweep", "convergence.txt")
    names = rows_of(table)
    local = c.path("local")
    status, _, err = c.sweep(table, local)
    if status != 0:
        c.fail("the local sweep: status %s %s" % (status, err))
    # Submitted by soilsweep: the array and the summary after it.
    out = c.path("array")
    since = time.time() - 1
    status, said, err = c.sweep("--slurm", table, out, env=cluster.env)
    if status != 0 or "job array" not in said:
        c.fail("soilsweep --slurm: status %s %s %s" % (status, said, err))
    elif wait_for_summary(c, out, since):
        compare(c, out, local, names, "--slurm")
    # Written only, then submitted by hand as the message says.
    out = c.path("script")
    status, said, err = c.sweep("--slurm-script", table, out, env=cluster.env)
    rows_job = os.path.join(out, "slurm", "rows.sbatch")
    if status != 0 or "sbatch" not in said or not os.path.isfile(rows_job):
        c.fail("soilsweep --slurm-script: status %s %s %s" % (status, said, err))
        return
    since = time.time() - 1
    job = subprocess.run(["sbatch", "--parsable", rows_job], env=cluster.env,
                         stdout=subprocess.PIPE, check=True).stdout.decode().strip()
    subprocess.run(["sbatch", "--dependency=afterany:" + job,
                    os.path.join(out, "slurm", "summary.sbatch")], env=cluster.env, check=True,
                   stdout=subprocess.DEVNULL)
    if wait_for_summary(c, out, since):
        compare(c, out, local, names, "--slurm-script")


MODES = {"array": array}

if __name__ == "__main__":
    check = Check(sys.argv)
    reason, ci_could = why_not()
    if reason:
        check.skip(reason, needed_in_ci=ci_could)
    check.need_parallel()
    cluster = Cluster(check.work)
    try:
        MODES[check.mode](check, cluster)
    finally:
        cluster.stop()
    check.finish()
