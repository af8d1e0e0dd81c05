"""The version of the tree the package belongs to: the first line of hydro_version.txt beside
this file (the build writes it), else 1.0.0."""
import os

DEFAULT_VERSION = "1.0.0"
PROJECT = "hydro-exercises"


def version():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hydro_version.txt")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.readline().strip()
    except OSError:
        return DEFAULT_VERSION
    return text or DEFAULT_VERSION
