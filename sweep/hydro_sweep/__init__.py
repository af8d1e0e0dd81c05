"""The sweep and chain tools around soilcol: soilsweep's row layout, row runner, engines and
summary, and soilchain."""
