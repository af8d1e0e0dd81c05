"""A second machine on this one for the sweep tests: sshd on a loopback port, in a mount and UTS
namespace of its own (its own hostname, its own install bind-mounted over the same prefix, the
output folder shared), made by the test and removed after it."""
import os
import shutil
import signal
import socket
import subprocess
import time

HOSTNAME = "m2"
SSHD = "/usr/sbin/sshd"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def why_not(check):
    """Why this machine cannot make a second host, or None; (reason, CI could) pairs."""
    if shutil.which("ssh") is None or not os.path.exists(SSHD):
        return "openssh-server is not installed (apt-get install openssh-server)", True
    if os.geteuid() != 0:
        return "a mount namespace with bind mounts needs root", False
    probe = subprocess.run(["unshare", "-m", "-u", "--propagation", "private", "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if probe.returncode != 0:
        return "unshare -m -u is not allowed here: %s" % probe.stderr.decode().strip(), False
    return None, False


def descendants(pid):
    """The processes below pid, from /proc (children first found, deepest last)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parents.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                continue
    found, todo = [], [pid]
    while todo:
        for child in parents.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


class SecondHost:
    """sshd as machine m2: prefix is the install both see at one path; own_prefix is m2's."""

    def __init__(self, work, prefix, own_prefix, hidden=None, read_only=None):
        self.work = os.path.join(work, "ssh")
        os.makedirs(self.work, exist_ok=True)
        self.port = free_port()
        key = os.path.join(self.work, "host_key")
        client = os.path.join(self.work, "client_key")
        for k in (key, client):
            if not os.path.exists(k):
                subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", k],
                               check=True)
        shutil.copy(client + ".pub", os.path.join(self.work, "authorized_keys"))
        config = os.path.join(self.work, "sshd_config")
        with open(config, "w") as f:
            f.write("Port %d\nListenAddress 127.0.0.1\nHostKey %s\nPidFile %s\n"
                    "AuthorizedKeysFile %s\nPasswordAuthentication no\nUsePAM no\n"
                    "StrictModes no\nPermitRootLogin prohibit-password\nMaxStartups 100\n"
                    % (self.port, key, os.path.join(self.work, "sshd.pid"),
                       os.path.join(self.work, "authorized_keys")))
        self.client_config = os.path.join(self.work, "ssh_config")
        with open(self.client_config, "w") as f:
            f.write("Host %s\n  HostName 127.0.0.1\n  Port %d\n  IdentityFile %s\n"
                    "  UserKnownHostsFile %s\n  StrictHostKeyChecking accept-new\n"
                    "  BatchMode yes\n  ConnectTimeout 5\n"
                    % (HOSTNAME, self.port, client, os.path.join(self.work, "known_hosts")))
        # Inside: its name, its own install over the shared prefix, the output hidden or
        # read-only where asked; then sshd in the foreground, so the test holds its pid.
        steps = ['hostname "$1"', 'mount --bind "$2" "$3"']
        args = [HOSTNAME, own_prefix, prefix]
        if hidden:
            steps.append('mount -t tmpfs none "$4"')
            args.append(hidden)
        if read_only:
            steps.append('mount --bind "$4" "$4" && mount -o remount,bind,ro "$4"')
            args.append(read_only)
        steps.append('exec %s -D -f "$0" -E "$0.log"' % SSHD)
        os.makedirs("/run/sshd", exist_ok=True)
        self.process = subprocess.Popen(
            ["unshare", "-m", "-u", "--propagation", "private", "sh", "-c",
             " && ".join(steps), config] + args, stdin=subprocess.DEVNULL)
        self.wait_until_up()

    def ssh_env(self):
        return dict(os.environ, PARALLEL_SSH="ssh -F %s" % self.client_config)

    def wait_until_up(self):
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("sshd ended at start (status %s)" % self.process.returncode)
            done = subprocess.run(["ssh", "-F", self.client_config, HOSTNAME, "hostname"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  stdin=subprocess.DEVNULL, timeout=20)
            if done.returncode == 0 and done.stdout.strip() == HOSTNAME.encode():
                return
            time.sleep(0.1)
        raise RuntimeError("the second host did not answer within 20 s")

    def kill(self):
        """Ends the host at once, as a machine lost: sshd and every session of it."""
        for pid in [self.process.pid] + descendants(self.process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()

    def stop(self):
        if self.process.poll() is None:
            self.kill()
