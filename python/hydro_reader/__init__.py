"""Readers of the hydrological exercises' outputs as pandas DataFrames: one call per file kind,
one-token column names, units in df.attrs["units"] (column -> unit; L and T are the length and
time units of the run's dz and dt, '-' a pure number).

    import hydro_reader as hr
    run = hr.read_run("examples/soilcol/run")       # every file the folder holds
    balance = hr.read_balance("run/balance.txt")

The readers need pandas (Debian/Ubuntu: apt-get install python3-pandas); they are loaded when
first used, so hydro_reader.version() works without it.
"""
import importlib

from .version import version

# Each public reader and the module that holds it.
_READERS = {
    "read_log": "soilcol_files",
    "read_balance": "soilcol_files",
    "read_steady": "soilcol_files",
    "read_observations": "soilcol_files",
    "read_topflux": "weather_files",
    "read_rain": "weather_files",
    "read_summary": "sweep_files",
    "read_sweep_runs": "sweep_files",
    "read_chain_runs": "sweep_files",
    "read_evapday": "evapday_files",
    "read_grid": "grid_files",
    "read_points": "grid_files",
    "read_csv_table": "tables",
    "write_csv_table": "tables",
    "to_number": "numbers",
    "read_run": "run_folder",
    "parameters_table": "run_folder",
}

__all__ = sorted(_READERS) + ["version"]


def __getattr__(name):
    if name in _READERS:
        return getattr(importlib.import_module("." + _READERS[name], __name__), name)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
