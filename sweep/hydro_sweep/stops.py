"""A stop asked by a signal (SIGINT, SIGTERM, SIGHUP): the handler only sets the mark and passes
SIGTERM on to the one child that runs, if any. A signal ignored at start (nohup) stays ignored."""
import signal

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Stops:
    def __init__(self):
        self.asked = False
        self.child = None
        for sig in SIGNALS:
            if signal.getsignal(sig) != signal.SIG_IGN:
                signal.signal(sig, self)

    def __call__(self, signum, frame):
        self.asked = True
        if self.child is not None:
            try:
                self.child.send_signal(signal.SIGTERM)
            except OSError:
                pass
