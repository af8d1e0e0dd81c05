"""hydro-csv: every known file of a run folder (or one file of a given kind) written as CSV,
with a header line of name[unit] tokens, for spreadsheets. Each CSV is written into a
temporary file of its own making and renamed into place: nothing is written through a link."""
import argparse
import os
import secrets
import sys

from .version import PROJECT, version

PROGRAM = "hydro-csv"
OUTPUT_FOLDER = "csv"


def _parser():
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Writes every known output file of RUN_DIR (a soilcol run folder, its "
                    "chain/, a soilsweep output folder) as CSV into OUT_DIR (default: "
                    "RUN_DIR/csv): one header line of name[unit] tokens, then one record per "
                    "line; nan, inf and -inf spelled so. With --file, one file of the kind "
                    "named (default OUT_DIR: a csv/ folder beside it).",
        epilog="Exit status: 0 when every file was written; 1 when a file could not be read "
               "or written (the others are still written); 2 for unusable arguments.")
    parser.add_argument("--version", action="version",
                        version=f"{PROGRAM} ({PROJECT}) {version()}")
    parser.add_argument("--file", metavar="KIND",
                        help="RUN_DIR is one file of this kind: evapday, grid (tenthgrid's "
                             "output), points (gridxyz's), log, balance, steady, observations, "
                             "topflux, rain (hydro-topflux's rain record), summary, "
                             "sweep-runs, chain-runs")
    parser.add_argument("run_dir", metavar="RUN_DIR")
    parser.add_argument("out_dir", metavar="OUT_DIR", nargs="?")
    return parser


def _say(text, stream=sys.stderr):
    print(f"{PROGRAM}: {text}", file=stream)


class OutputFolder:
    """A folder opened without following a link; files replaced in it by rename."""

    def __init__(self, path):
        self.path = path
        if not os.path.lexists(path):
            os.makedirs(path)
        self.fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)

    def write(self, name, table):
        from .tables import write_csv_table
        part, fd = self._new_part(name)
        try:
            with os.fdopen(fd, "w", encoding="utf-8", newline="") as stream:
                write_csv_table(table, stream)
                stream.flush()
                os.fsync(stream.fileno())
            os.replace(part, name, src_dir_fd=self.fd, dst_dir_fd=self.fd)
        except BaseException:
            try:
                os.unlink(part, dir_fd=self.fd)
            except OSError:
                pass
            raise
        return os.path.join(self.path, name)

    def _new_part(self, name):
        """A temporary file of a fresh name beside NAME, made by this call (never one found)."""
        while True:
            part = f".{name}.{secrets.token_hex(6)}.part"
            try:
                return part, os.open(part, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW,
                                     0o666, dir_fd=self.fd)
            except FileExistsError:
                continue

    def close(self):
        os.close(self.fd)


def _run_inputs(run_dir):
    """(path, read) for each known file that RUN_DIR holds, the log first (the others take its
    parameters); read() gives the (CSV name, table) pairs of the file."""
    from .run_folder import parameters_table, present_files, run_parameters
    found = {}

    def reader(known, path):
        def read():
            table = known.read(path, run_parameters(found))
            found[known.key] = table
            if known.key != "log":
                return [(known.key + ".csv", table)]
            return [("log.csv", table), ("log_parameters.csv", parameters_table(table))]
        return read

    return [(path, reader(known, path)) for known, path in present_files(run_dir)]


def _file_input(kind, path):
    """(path, read) for one file of a kind; evapday's gives its months and years too."""
    from .run_folder import FILE_KINDS, parameters_table
    stem = os.path.splitext(os.path.basename(path))[0]

    def read():
        table = FILE_KINDS[kind](path)
        if kind == "evapday":
            return [(stem + ".csv", table.days), (stem + "_months.csv", table.months),
                    (stem + "_years.csv", table.years)]
        if kind == "log":
            return [(stem + ".csv", table), (stem + "_parameters.csv", parameters_table(table))]
        return [(stem + ".csv", table)]

    return [(path, read)]


def main(argv=None):
    args = _parser().parse_args(argv)
    try:
        import pandas  # noqa: F401  (the readers need it)
    except ImportError:
        _say("pandas is not installed (Debian/Ubuntu: apt-get install python3-pandas)")
        return 2
    from .run_folder import FILE_KINDS

    source = args.run_dir
    if args.file is not None:
        if args.file not in FILE_KINDS:
            _say(f"unknown kind {args.file!r}: one of {', '.join(FILE_KINDS)}")
            return 2
        if not os.path.isfile(source):
            _say(f"no file {source}")
            return 2
        out_dir = args.out_dir or os.path.join(os.path.dirname(source) or ".", OUTPUT_FOLDER)
    else:
        if not os.path.isdir(source):
            _say(f"no folder {source}")
            return 2
        out_dir = args.out_dir or os.path.join(source, OUTPUT_FOLDER)
        if os.path.isdir(out_dir) and os.path.samefile(out_dir, source):
            _say(f"OUT_DIR {out_dir} is the run folder itself: its observations.csv would be "
                 "replaced; name another folder")
            return 2

    inputs = (_file_input(args.file, source) if args.file is not None
              else _run_inputs(source))
    if not inputs:
        _say(f"{source} holds none of the files hydro-csv knows (log.txt, balance.txt, "
             "steady.txt, ...)")
        return 2

    try:
        folder = OutputFolder(out_dir)
    except OSError as failure:
        why = ("it is a symbolic link, which hydro-csv does not write through"
               if os.path.islink(out_dir) else failure.strerror or str(failure))
        _say(f"cannot write into {out_dir}: {why}")
        return 1
    status = 0
    try:
        for path, read in inputs:
            try:
                tables = read()
            except (OSError, ValueError, UnicodeError) as failure:
                _say(f"cannot read {path}: {failure}")
                status = 1
                continue
            for name, table in tables:
                try:
                    written = folder.write(name, table)
                except OSError as failure:
                    _say(f"cannot write {os.path.join(out_dir, name)}: {failure}")
                    status = 1
                    continue
                print(f"{path} -> {written}")
    finally:
        folder.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
