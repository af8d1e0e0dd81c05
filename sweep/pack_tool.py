#!/usr/bin/python3
"""Packs a tool (soilsweep, soilchain) and the hydro_sweep package into one runnable file (a
Python zip application), so the installed tool finds its code wherever it is moved.
    pack_tool.py TOOL_SCRIPT PACKAGE_DIR OUTPUT"""
import os
import sys
import zipfile

# A fixed time for every member: the same sources give the same bytes.
STAMP = (2000, 1, 1, 0, 0, 0)


def member(archive, name, data):
    info = zipfile.ZipInfo(name, STAMP)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    archive.writestr(info, data)


def main(script, package, output):
    with open(script, "rb") as f:
        entry = f.read()
    os.makedirs(os.path.dirname(os.path.abspath(output)), exist_ok=True)
    part = output + ".part"
    with open(part, "wb") as out:
        out.write(b"#!/usr/bin/python3\n")
        with zipfile.ZipFile(out, "w") as archive:
            member(archive, "__main__.py", entry)
            for leaf in sorted(os.listdir(package)):
                if leaf.endswith(".py"):
                    with open(os.path.join(package, leaf), "rb") as f:
                        member(archive, "hydro_sweep/" + leaf, f.read())
    os.chmod(part, 0o755)
    os.replace(part, output)


if __name__ == "__main__":
    main(*sys.argv[1:])
