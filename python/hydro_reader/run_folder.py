"""The files a run folder may hold (a soilcol run, its chain, a sweep's output), each with its
reader and the name of its CSV: the one list that read_run and hydro-csv follow."""
import os
from typing import Callable, NamedTuple

import pandas as pd

from .evapday_files import read_evapday
from .grid_files import read_grid, read_points
from .soilcol_files import (LOG_PARAMETERS, read_balance, read_log, read_observations,
                            read_steady)
from .sweep_files import read_chain_runs, read_summary, read_sweep_runs
from .weather_files import read_rain, read_topflux


class KnownFile(NamedTuple):
    key: str          # its name in what read_run returns, and its CSV's name
    path: str         # where it lies in the folder
    read: Callable    # read(path, parameters of the run's log): a DataFrame


def _read_profile(path, parameters):
    return read_steady(path, dz=parameters.get("dz"))


def _read_progress(path, parameters):
    return read_log(path, dt=parameters.get("dt"))


def _on_its_own(reader):
    return lambda path, parameters: reader(path)


KNOWN_FILES = (
    KnownFile("log", "log.txt", _on_its_own(read_log)),
    KnownFile("balance", "balance.txt", _on_its_own(read_balance)),
    KnownFile("steady", "steady.txt", _read_profile),
    KnownFile("steady_tmp", "steady.tmp", _read_profile),
    KnownFile("observations", "observations.csv", _on_its_own(read_observations)),
    KnownFile("topflux", "topflux.txt", _on_its_own(read_topflux)),
    KnownFile("progress", "progress.txt", _read_progress),
    KnownFile("chain_balance", os.path.join("chain", "balance.txt"), _on_its_own(read_balance)),
    KnownFile("chain_runs", os.path.join("chain", "runs.txt"), _on_its_own(read_chain_runs)),
    KnownFile("summary", "summary.txt", _on_its_own(read_summary)),
    KnownFile("sweep_runs", "runs.txt", _on_its_own(read_sweep_runs)),
)

# Files of no fixed name (evapday's and the grid tools' outputs, read with hydro-csv --file),
# and the known files by kind.
FILE_KINDS = {
    "evapday": read_evapday,
    "grid": read_grid,
    "points": read_points,
    "log": read_log,
    "balance": read_balance,
    "steady": read_steady,
    "observations": read_observations,
    "topflux": read_topflux,
    "rain": read_rain,
    "summary": read_summary,
    "sweep-runs": read_sweep_runs,
    "chain-runs": read_chain_runs,
}


def parameters_table(log):
    """The log's parameters as a table of one row, a column each, in the log's order."""
    parameters = log.attrs.get("parameters", {})
    names = [name for name, _ in LOG_PARAMETERS if name in parameters]
    names += [name for name in parameters if name not in names]
    table = pd.DataFrame([[parameters[name] for name in names]], columns=names)
    units = log.attrs.get("parameter_units", {})
    table.attrs["units"] = {name: units.get(name, "") for name in names}
    return table


def read_run(run_dir):
    """Every known file that RUN_DIR holds, read: a dict from its key ('log', 'balance',
    'steady', 'steady_tmp', 'observations', 'topflux', 'progress', 'chain_balance', 'chain_runs',
    'summary', 'sweep_runs') to its DataFrame. With the log there, the profiles get their
    heights z from its dz, the progress lines their time from its dt."""
    found = {}
    for known, path in present_files(run_dir):
        found[known.key] = known.read(path, run_parameters(found))
    return found


def present_files(run_dir):
    """(known file, its path) for each known file that RUN_DIR holds, in the list's order: the
    log first, whose parameters the others take."""
    return [(known, path) for known in KNOWN_FILES
            for path in [os.path.join(run_dir, known.path)] if os.path.isfile(path)]


def run_parameters(found):
    """The parameters of the run's log among the tables read so far ({} without it)."""
    return found["log"].attrs["parameters"] if "log" in found else {}
