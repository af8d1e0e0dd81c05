"""The row runner's stops at the moment soilcol starts: a stop that comes while the child is
being started, before the runner holds it, still reaches soilcol, and the row is not finished.
The signal is sent from inside the start itself, so the moment is the same on every machine.
    check_row_stops.py SOURCE_DIR"""
import os
import signal
import subprocess
import sys
import tempfile

source = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.join(source, "sweep"))
from hydro_sweep import row_runner  # noqa: E402

work = tempfile.mkdtemp(prefix="row-stops-")
for folder in ("out/row/run", "out/row/05_soil"):
    os.makedirs(os.path.join(work, folder))
stand_in = os.path.join(work, "soilcol")
with open(stand_in, "w") as f:
    f.write('#!/bin/sh\n[ "$1" = --version ] && { echo "soilcol (stand-in) 1"; exit 0; }\n'
            "exec sleep 30\n")
os.chmod(stand_in, 0o755)

real_popen = subprocess.Popen


def popen_then_stop(args, **kwargs):
    """Starts the child, then stops the runner before it has the child in hand."""
    child = real_popen(args, **kwargs)
    if args == [stand_in]:
        os.kill(os.getpid(), signal.SIGTERM)
    return child


row_runner.subprocess.Popen = popen_then_stop
status = row_runner.run_row(os.path.join(work, "out"), "row", stand_in, 1, 1, False)
failed = []
if status == 0:
    failed.append("a row stopped while soilcol started ended with status 0")
if os.path.exists(os.path.join(work, "out", "row", "result.txt")):
    failed.append("a row stopped while soilcol started has a result.txt")
subprocess.run(["rm", "-rf", work])
for line in failed:
    print("FAIL: " + line)
sys.exit(1 if failed else 0)
