#!/usr/bin/env python3
"""Writes season.txt: a year (2012, a leap year) of plausible daily weather at a lowland site
near 52 N, as evapday reads it. Seeded, so the file comes out the same every time."""

import math
import random

LATITUDE = 52.1
YEAR = 2012
MONTH_DAYS = [31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def day_length(j, latitude):
    """Hours of possible sunshine, the way evapday computes them."""
    delta = math.radians(23.45 * math.cos(math.radians((j - 173) * 0.966)))
    x = -math.tan(math.radians(latitude)) * math.tan(delta)
    return 2.0 * math.degrees(math.acos(max(-1.0, min(1.0, x)))) / 15.0


def main():
    rng = random.Random(20120101)
    lines = [f"0.23 1.0 {LATITUDE} 10.0 366   grassland, wind measured at 10 m, year {YEAR}"]
    t_anomaly = 0.0
    wet = False
    j = 0
    for month, days in enumerate(MONTH_DAYS, start=1):
        for day in range(1, days + 1):
            j += 1
            season = math.sin(2.0 * math.pi * (j - 115) / 366.0)
            # Weather comes in spells: anomalies and wet days persist from one day to the next.
            t_anomaly = 0.7 * t_anomaly + rng.gauss(0.0, 2.0)
            wet = rng.random() < (0.65 if wet else 0.35)
            t = 10.0 + 7.5 * season + t_anomaly
            cloudiness = min(1.0, max(0.0, rng.gauss(0.75 if wet else 0.45, 0.2)))
            n = (1.0 - cloudiness) * day_length(j, LATITUDE)
            rh = min(100.0, max(40.0, 82.0 - 8.0 * season + 15.0 * (cloudiness - 0.5)
                                + rng.gauss(0.0, 4.0)))
            u = max(0.3, rng.gammavariate(4.0, (1.3 if season < 0 else 1.0)))
            rain = rng.expovariate(1.0 / 4.0) if wet else 0.0
            lines.append(f"{YEAR} {month:2d} {day:2d} {t:5.1f} {rh:5.1f} {n:4.1f} {u:4.1f} {rain:5.1f}")
    with open("season.txt", "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
