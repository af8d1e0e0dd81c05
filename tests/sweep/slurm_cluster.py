"""A one-node Slurm cluster for the sweep tests: munged on a socket of its own, slurmctld and
slurmd on free loopback ports, every file in the test's folder; started by the test, stopped
after it by their pids."""
import os
import shutil
import subprocess
import time

from second_host import free_port

MUNGE_KEY = "/etc/munge/munge.key"


def why_not():
    """Why this machine cannot run the cluster, or None; (reason, CI could) pairs."""
    for tool in ("munged", "slurmctld", "slurmd", "sbatch", "sinfo"):
        if shutil.which(tool) is None:
            return "%s is not installed (apt-get install slurm-wlm munge)" % tool, True
    if os.geteuid() != 0:
        return "a cluster whose SlurmUser is root needs root", False
    if not os.path.exists(MUNGE_KEY):
        return "munge has no key %s" % MUNGE_KEY, True
    return None, False


class Cluster:
    def __init__(self, work):
        self.work = os.path.join(work, "slurm")
        for sub in ("state", "spool", "munge"):
            os.makedirs(os.path.join(self.work, sub), exist_ok=True)
        shutil.chown(os.path.join(self.work, "munge"), "munge", "munge")
        # munged runs as its own user, which must reach its folder.
        for folder in (work, self.work):
            os.chmod(folder, 0o755)
        self.socket = os.path.join(self.work, "munge", "munge.socket")
        self.pids = []
        self.log = open(os.path.join(self.work, "daemons.log"), "w")
        self.munged = self._munged()
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        self.conf = os.path.join(self.work, "slurm.conf")
        node = os.uname().nodename
        cpus = os.cpu_count() or 1
        w = lambda leaf: os.path.join(self.work, leaf)
        with open(self.conf, "w") as f:
            f.write("\n".join([
                "ClusterName=sweeptest", "SlurmctldHost=%s(127.0.0.1)" % node,
                "SlurmUser=root", "SlurmctldPort=%d" % free_port(),
                "SlurmdPort=%d" % free_port(), "AuthType=auth/munge", "CredType=cred/munge",
                "AuthInfo=socket=%s" % self.socket,
                "StateSaveLocation=%s" % w("state"), "SlurmdSpoolDir=%s" % w("spool"),
                "SlurmctldPidFile=%s" % w("slurmctld.pid"),
                "SlurmdPidFile=%s" % w("slurmd.pid"),
                "SlurmctldLogFile=%s" % w("slurmctld.log"),
                "SlurmdLogFile=%s" % w("slurmd.log"), "ProctrackType=proctrack/pgid",
                "TaskPlugin=task/none", "SelectType=select/cons_tres",
                "SelectTypeParameters=CR_CPU", "ReturnToService=2", "MpiDefault=none",
                "JobAcctGatherType=jobacct_gather/none",
                "AccountingStorageType=accounting_storage/none",
                "NodeName=%s NodeAddr=127.0.0.1 CPUs=%d" % (node, cpus),
                "PartitionName=main Nodes=ALL Default=YES MaxTime=INFINITE State=UP", ""]))
        self.env = dict(os.environ, SLURM_CONF=self.conf)
        # In the foreground, as children of the test, which reaps them.
        for daemon in ("slurmctld", "slurmd"):
            self.pids.append(subprocess.Popen([daemon, "-D", "-f", self.conf], env=self.env,
                                              stdin=subprocess.DEVNULL, stdout=self.log,
                                              stderr=self.log))
            self._pid(w(daemon + ".pid"))
        self._wait_idle()

    def _munged(self):
        m = lambda leaf: os.path.join(self.work, "munge", leaf)
        # As its own user, yet a child of the test, which reaps it.
        munged = subprocess.Popen(["munged", "--foreground", "--socket", self.socket,
                                   "--key-file", MUNGE_KEY, "--pid-file", m("munged.pid"),
                                   "--log-file", m("munged.log"), "--seed-file",
                                   m("munged.seed")], user="munge", group="munge",
                                  extra_groups=[], stdin=subprocess.DEVNULL,
                                  stdout=self.log, stderr=self.log)
        self._pid(m("munged.pid"))
        return munged

    @staticmethod
    def _pid(path):
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                with open(path) as f:
                    text = f.read().strip()
                if text.isdigit():
                    return int(text)
            except OSError:
                pass
            time.sleep(0.05)
        raise RuntimeError("no pid file %s" % path)

    def _wait_idle(self):
        deadline = time.time() + 60
        while time.time() < deadline:
            done = subprocess.run(["sinfo", "-h", "-o", "%T"], env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if done.stdout.strip() == b"idle":
                return
            time.sleep(0.1)
        raise RuntimeError("the Slurm node did not become idle within 60 s")

    def stop(self):
        """Stops the daemons by their pids (slurmd first, munged last) and reaps them."""
        for process in list(reversed(self.pids)) + [self.munged]:
            if process.poll() is None:
                process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.log.close()
