"""The built programs as the Python tests start them. Under HYDRO_TEST_EMULATOR (the cross-built
tests, run under qemu-user without binfmt_misc) a program built for another machine than this
python's is started through the emulator, as the C++ tests' program_command starts it; a script
or a program of this machine runs as it is."""
import os
import shlex
import stat
import sys


def _elf_machine(path):
    """The machine an ELF file is built for (its e_machine field), or 0 for any other file."""
    try:
        with open(path, "rb") as f:
            header = f.read(20)
    except OSError:
        return 0
    if len(header) < 20 or header[:4] != b"\x7fELF":
        return 0
    order = "big" if header[5] == 2 else "little"
    return int.from_bytes(header[18:20], order)


def emulator():
    """The emulator's command (a list), or None outside the cross-built tests."""
    words = shlex.split(os.environ.get("HYDRO_TEST_EMULATOR", ""))
    return words or None


def runs_under_emulator(program):
    machine = _elf_machine(program)
    own = _elf_machine(os.path.realpath(sys.executable))
    return emulator() is not None and machine != 0 and machine != own


def command(program, *args):
    """The command that runs PROGRAM with ARGS here: the emulator first where it needs one."""
    lead = emulator() if runs_under_emulator(program) else []
    return [*lead, program, *args]


def runnable(program, folder):
    """A path that runs PROGRAM for a tool that takes a program's path (soilsweep's --soilcol):
    the program itself, or where it needs the emulator a script in FOLDER that starts it so. The
    emulator's own settings (QEMU_*, such as the target's library prefix) are written into the
    script: a run over ssh does not carry the environment."""
    if not runs_under_emulator(program):
        return program
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, os.path.basename(program))
    settings = "".join("export %s=%s\n" % (name, shlex.quote(value))
                       for name, value in sorted(os.environ.items())
                       if name.startswith("QEMU_") and name.isidentifier())
    words = " ".join(shlex.quote(word) for word in command(os.path.abspath(program)))
    with open(script, "w", encoding="utf-8") as f:
        f.write('#!/bin/sh\n%sexec %s "$@"\n' % (settings, words))
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return script
