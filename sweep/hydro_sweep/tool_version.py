"""The version line of a tool: NAME (hydro-exercises) VERSION, the version from the build's
hydro_version.txt beside the tool, in its tree's share folder, or in the build tree (the packed
tool in build/sweep/, the source's sweep/ beside build/)."""
import os

PACKAGE = "hydro-exercises"
FALLBACK = "1.0.0"


def version_line(name, script):
    here = os.path.dirname(os.path.abspath(script))
    for place in (os.path.join(here, "hydro_version.txt"),
                  os.path.join(here, "..", "share", PACKAGE, "hydro_version.txt"),
                  os.path.join(here, "..", "hydro_version.txt"),
                  os.path.join(here, "..", "build", "hydro_version.txt")):
        try:
            with open(place, encoding="utf-8") as f:
                text = f.read().strip()
        except OSError:
            continue
        if text:
            return "%s (%s) %s" % (name, PACKAGE, text.split("\n")[0].strip())
    return "%s (%s) %s" % (name, PACKAGE, FALLBACK)
