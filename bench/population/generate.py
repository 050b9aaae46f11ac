"""Generate the fixed benchmark population of two-line element sets.

The population is drawn from one seeded generator, so running this script
again writes the same file byte for byte:

    python bench/population/generate.py            # writes elsets.tle
    python bench/population/generate.py --check    # compares with the kept file

Four kinds of orbit, mixed in the file in random order:

* near-earth (period under 225 minutes), a few with low perigees that take the
  simplified drag branch;
* deep-space without resonance (medium orbits, transfer orbits);
* 12-hour resonant (mean motion near 2 rev/day, eccentricity 0.5 or more);
* 24-hour resonant (mean motion near 1 rev/day, geosynchronous).

Every set has distinct satellite numbers, check digits, and epochs within two
days of the reference time ``REFERENCE_DS50``, so a day of propagation from the
reference time stays close to the epochs.
"""

from __future__ import annotations

import argparse
import math
import random
import sys
from pathlib import Path

SEED = 20261215
COUNT = 30_000
HERE = Path(__file__).resolve().parent
POPULATION_FILE = HERE / "elsets.tle"

# Reference time of the benchmark: 2026 day 340.0 UTC as days since 1950.
REFERENCE_YEAR = 2026
REFERENCE_DOY = 340.0
REFERENCE_DS50 = 28099.0  # 2026-12-06 00:00 UTC (day 340.0)

# Mix of the four kinds (fractions of COUNT).
MIX = (("near", 0.70), ("deep", 0.10), ("res12", 0.10), ("res24", 0.10))

EARTH_RADIUS_KM = 6378.135  # WGS-72
MU_KM3_S2 = 398600.8  # WGS-72


def check_digit(line: str) -> str:
    """Check digit of a TLE line: digits summed, each minus sign counts 1."""
    total = 0
    for ch in line[:68]:
        if ch.isdigit():
            total += ord(ch) - 48
        elif ch == "-":
            total += 1
    return str(total % 10)


def exp_field(value: float) -> str:
    """An 8-column assumed-decimal field: sign, 5 digits, exponent sign and digit."""
    if value == 0.0:
        return " 00000-0"
    sign = "-" if value < 0 else " "
    mag = abs(value)
    exponent = math.floor(math.log10(mag)) + 1
    mantissa = round(mag / 10.0**exponent * 1e5)
    if mantissa >= 100000:
        mantissa //= 10
        exponent += 1
    if not -9 <= exponent <= 9:
        raise ValueError(f"exponent out of range: {value}")
    esign = "-" if exponent < 0 else "+"
    return f"{sign}{mantissa:05d}{esign}{abs(exponent)}"


def ndot_field(value: float) -> str:
    """First derivative of mean motion over 2, columns 34-43: sign and .8 digits."""
    sign = "-" if value < 0 else " "
    digits = round(abs(value) * 1e8)
    if digits >= 100000000:
        raise ValueError(f"ndot too large: {value}")
    return f"{sign}.{digits:08d}"


def mean_motion_for_perigee(perigee_km: float, ecc: float) -> float:
    """Mean motion (rev/day) of an orbit with the given perigee altitude."""
    a = (EARTH_RADIUS_KM + perigee_km) / (1.0 - ecc)
    n_rad_s = math.sqrt(MU_KM3_S2 / a**3)
    return n_rad_s * 86400.0 / (2.0 * math.pi)


def draw_orbit(rng: random.Random, kind: str) -> dict:
    """Elements of one orbit of the given kind (angles in degrees)."""
    raan = rng.uniform(0.0, 360.0)
    argp = rng.uniform(0.0, 360.0)
    anomaly = rng.uniform(0.0, 360.0)
    if kind == "near":
        if rng.random() < 0.05:
            # Low perigee: simplified drag branch (perigee below 220 km).
            ecc = rng.uniform(0.02, 0.08)
            perigee = rng.uniform(190.0, 215.0)
            bstar = rng.uniform(1e-5, 8e-5)
        else:
            ecc = rng.uniform(0.0001, 0.03) if rng.random() < 0.9 else rng.uniform(0.03, 0.15)
            perigee = rng.uniform(350.0, 1500.0)
            bstar = rng.uniform(1e-6, 4e-4)
        incl = rng.choice((rng.uniform(0.0, 110.0), rng.uniform(96.0, 100.0), rng.uniform(51.0, 53.0)))
        n = mean_motion_for_perigee(perigee, ecc)
        if 1440.0 / n >= 225.0:  # keep the set near-earth
            n = 6.45
    elif kind == "deep":
        if rng.random() < 0.6:
            # Medium orbits (navigation constellations), away from 2 rev/day.
            n = rng.choice((rng.uniform(1.70, 1.95), rng.uniform(2.1, 3.0), rng.uniform(3.0, 6.3)))
            ecc = rng.uniform(0.0001, 0.02)
            incl = rng.uniform(50.0, 65.0)
        else:
            # Transfer orbits: low perigee, apogee near geosynchronous height.
            # Apogees that would put the orbit near 2 rev/day are drawn again.
            n = 2.0
            while 1.75 < n < 2.25:
                perigee = rng.uniform(250.0, 700.0)
                apogee = rng.uniform(20000.0, 36000.0)
                a = EARTH_RADIUS_KM + 0.5 * (perigee + apogee)
                ecc = (apogee - perigee) / (2.0 * a)
                n = math.sqrt(MU_KM3_S2 / a**3) * 86400.0 / (2.0 * math.pi)
            incl = rng.uniform(5.0, 30.0)
        bstar = rng.uniform(1e-7, 5e-5)
    elif kind == "res12":
        n = rng.uniform(2.0, 2.01)
        ecc = rng.uniform(0.55, 0.74)
        incl = rng.uniform(62.0, 65.5)
        bstar = rng.uniform(1e-7, 2e-5)
    elif kind == "res24":
        n = rng.uniform(0.99, 1.01)
        ecc = rng.uniform(0.0001, 0.01)
        incl = rng.uniform(0.0, 15.0)
        bstar = rng.uniform(1e-8, 1e-6)
    else:
        raise ValueError(kind)
    return {
        "incl": incl,
        "raan": raan,
        "ecc": ecc,
        "argp": argp,
        "anomaly": anomaly,
        "n": n,
        "bstar": bstar,
    }


ALPHA5 = "ABCDEFGHJKLMNPQRSTUVWXYZ"  # 10 .. 33: no I, no O


def satnum_field(satnum: int) -> str:
    """The 5-column satellite number: digits below 100,000, Alpha-5 above
    (a letter for the ten-thousands from 10 on)."""
    if satnum < 100_000:
        return f"{satnum:05d}"
    return f"{ALPHA5[satnum // 10_000 - 10]}{satnum % 10_000:04d}"


def format_lines(satnum: int, index: int, epoch_doy: float, orbit: dict, rng: random.Random) -> tuple[str, str]:
    """The two lines of one element set, check digits included."""
    yy = REFERENCE_YEAR % 100
    launch_year = rng.randint(0, 26)
    designator = f"{launch_year:02d}{rng.randint(1, 300):03d}{rng.choice('ABCDEFGH')}".ljust(8)
    ndot = orbit["bstar"] * rng.uniform(0.0, 0.02)
    ndot = round(ndot, 8)
    epoch = f"{yy:02d}{epoch_doy:012.8f}"
    elnum = index % 1000
    line1 = (
        f"1 {satnum_field(satnum)}U {designator} {epoch} {ndot_field(ndot)} {exp_field(0.0)} "
        f"{exp_field(orbit['bstar'])} 0 {elnum:4d}"
    )
    ecc_digits = f"{round(orbit['ecc'] * 1e7):07d}"
    revnum = rng.randint(1, 99999)
    line2 = (
        f"2 {satnum_field(satnum)} {orbit['incl']:8.4f} {orbit['raan']:8.4f} {ecc_digits} "
        f"{orbit['argp']:8.4f} {orbit['anomaly']:8.4f} {orbit['n']:11.8f}{revnum:5d}"
    )
    assert len(line1) == 68 and len(line2) == 68, (line1, line2)
    return line1 + check_digit(line1), line2 + check_digit(line2)


def generate() -> list[tuple[str, str, str]]:
    """The population as (kind, line 1, line 2), in file order."""
    rng = random.Random(SEED)
    kinds = []
    for kind, share in MIX:
        kinds += [kind] * round(COUNT * share)
    assert len(kinds) == COUNT
    rng.shuffle(kinds)
    sets = []
    for index, kind in enumerate(kinds):
        orbit = draw_orbit(rng, kind)
        # Epochs within two days of the reference, on whole 1e-8 day steps.
        epoch_doy = round(REFERENCE_DOY + rng.uniform(-2.0, 0.0), 8)
        line1, line2 = format_lines(10001 + index, index, epoch_doy, orbit, rng)
        sets.append((kind, line1, line2))
    return sets


def near_sets(count: int, seed: int = SEED + 1) -> list[tuple[str, str]]:
    """`count` near-earth sets drawn as the population's near-earth ones
    (numbers from 10001 on, Alpha-5 past 99999), for workloads larger than
    the kept file; not written anywhere."""
    rng = random.Random(seed)
    sets = []
    for index in range(count):
        orbit = draw_orbit(rng, "near")
        epoch_doy = round(REFERENCE_DOY + rng.uniform(-2.0, 0.0), 8)
        sets.append(format_lines(10001 + index, index, epoch_doy, orbit, rng))
    return sets


def render(sets) -> str:
    return "".join(f"{l1}\n{l2}\n" for _, l1, l2 in sets)


def kinds_of(sets) -> list[str]:
    return [kind for kind, _, _ in sets]


def orbit_kind(sat) -> str:
    """Kind of orbit as SGP4 sees a python-sgp4 Satrec: deep space from a
    225-minute period, 12 h resonance (1.893-2.117 rev/day with e >= 0.5),
    24 h resonance (0.8-1.2 rev/day); otherwise near."""
    rev_per_day = sat.no_kozai * 1440.0 / (2.0 * math.pi)
    if 1440.0 / rev_per_day < 225.0:
        return "near"
    if 0.8 < rev_per_day < 1.2:
        return "res24"
    if 1.893 < rev_per_day < 2.117 and sat.ecco >= 0.5:
        return "res12"
    return "deep"


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the kept file instead of writing it")
    parser.add_argument("--output", type=Path, default=POPULATION_FILE)
    args = parser.parse_args(argv)
    text = render(generate())
    if args.check:
        kept = args.output.read_text(encoding="ascii") if args.output.exists() else ""
        if kept != text:
            print(f"{args.output} differs from the generated population", file=sys.stderr)
            return 1
        print(f"{args.output} matches the generated population")
        return 0
    args.output.write_text(text, encoding="ascii", newline="\n")
    print(f"wrote {COUNT} element sets to {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
