"""The sweep's and the chain's pictures: gnuplot draws into a folder of the tool's own, and the
picture is copied whole into place, so no picture is written through a link."""
import os
import shutil
import subprocess
import tempfile


def have_gnuplot():
    return shutil.which("gnuplot") is not None


def draw(tree, leaf, script, inputs):
    """Runs `gnuplot -c SCRIPT INPUT... PICTURE` and puts the picture at tree/leaf; False when
    gnuplot failed (its message is on standard error)."""
    with tempfile.TemporaryDirectory(prefix="hydro-picture-") as scratch:
        picture = os.path.join(scratch, "picture.png")
        args = ["gnuplot", "-c", script, inputs[0], picture] + list(inputs[1:])
        done = subprocess.run(args, stdin=subprocess.DEVNULL)
        if done.returncode != 0 or not os.path.isfile(picture):
            return False
        tree.copy_in(picture, leaf)
        return True
