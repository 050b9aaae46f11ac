#!/usr/bin/env python3
"""Writes the time-constants table (assets/time_constants.dat) from the IERS
data shipped in the PyPI package astropy-iers-data.

Sources, all from that package:
- Leap_Second.dat: TAI - UTC from 1972 on (IERS Bulletin C);
- eopc04.1962-now: the IERS EOP 20 C04 daily series, used from 1962 January 1
  up to the day before the first day of finals2000A;
- finals2000A.all: the IERS Rapid Service daily series from 1973 January 2,
  Bulletin A values, with its predictions of about one year.

Before 1972 UTC ran at a rate offset from TAI; TAI - UTC of that era is the
published table of the U.S. Naval Observatory (tai-utc.dat), written below:
a value at the start of each step and a rate in seconds per day from a
reference MJD. Each row of that era carries its rate as a sixth column.

The table starts with that published table, on 1961 January 1. No daily
series of UT1 - UTC and polar motion that the package ships reaches before
1962 January 1 (the start of eopc04.1962-now): the rows of 1961 give 0 for
the three, which the time library takes for "no polar motion known".

The layout of the table is described in family/horvik/README.md. Usage:

    python tools/make_time_constants.py [output path]
"""
import datetime
import pathlib
import sys

import astropy_iers_data

# (MJD of the step, TAI - UTC at the reference MJD, reference MJD, rate s/day)
PRE_1972 = [
    (36934, 1.4178180, 37300, 0.0012960),  # 1960 Jan 1
    (37300, 1.4228180, 37300, 0.0012960),  # 1961 Jan 1
    (37512, 1.3728180, 37300, 0.0012960),  # 1961 Aug 1
    (37665, 1.8458580, 37665, 0.0011232),  # 1962 Jan 1
    (38334, 1.9458580, 37665, 0.0011232),  # 1963 Nov 1
    (38395, 3.2401300, 38761, 0.0012960),  # 1964 Jan 1
    (38486, 3.3401300, 38761, 0.0012960),  # 1964 Apr 1
    (38639, 3.4401300, 38761, 0.0012960),  # 1964 Sep 1
    (38761, 3.5401300, 38761, 0.0012960),  # 1965 Jan 1
    (38820, 3.6401300, 38761, 0.0012960),  # 1965 Mar 1
    (38942, 3.7401300, 38761, 0.0012960),  # 1965 Jul 1
    (39004, 3.8401300, 38761, 0.0012960),  # 1965 Sep 1
    (39126, 4.3131700, 39126, 0.0025920),  # 1966 Jan 1
    (39887, 4.2131700, 39126, 0.0025920),  # 1968 Feb 1
]
FIRST_MJD = 37300  # 1961 January 1, the first step of the published table
FIRST_EOP_MJD = 37665  # 1962 January 1, the first day of eopc04.1962-now
NO_EOP = ("0", "0", "0")


def leap_seconds(path):
    """[(MJD, TAI - UTC)] from 1972 on."""
    steps = []
    for line in pathlib.Path(path).read_text().splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        f = line.split()
        steps.append((int(float(f[0])), int(f[4])))
    return steps, expiry(path)


def expiry(path):
    for line in pathlib.Path(path).read_text().splitlines():
        if "expires" in line.lower():
            return line.lstrip("# ").strip()
    return "unknown"


def tai_minus_utc(mjd, leaps):
    """TAI - UTC at 0 h UTC of an MJD, with its rate (s/day) before 1972, as
    exact decimal text (seven decimals at most)."""
    if mjd >= leaps[0][0]:
        value = [v for m, v in leaps if m <= mjd][-1]
        return f"{value}", None
    step = [s for s in PRE_1972 if s[0] <= mjd][-1]
    _, base, ref, rate = step
    # In units of 1e-7 s every value is an integer: no rounding.
    units = round(base * 1e7) + (mjd - ref) * round(rate * 1e7)
    return decimal(units, 7), decimal(round(rate * 1e7), 7)


def decimal(units, places):
    """An integer count of 10**-places as the shortest exact decimal."""
    sign = "-" if units < 0 else ""
    units = abs(units)
    whole, frac = divmod(units, 10**places)
    text = f"{whole}.{frac:0{places}d}".rstrip("0").rstrip(".")
    return sign + text


def number(text_value, places):
    """Text of a published value, in its published precision, as the shortest
    exact decimal ("0.1234000" -> "0.1234")."""
    return decimal(round(float(text_value) * 10**places), places)


def eopc04_rows(path, last_mjd):
    """{MJD: (UT1 - UTC, x, y)} of the C04 series up to last_mjd."""
    rows = {}
    for line in pathlib.Path(path).read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        f = line.split()
        mjd = int(float(f[4]))
        if FIRST_EOP_MJD <= mjd <= last_mjd:
            rows[mjd] = (number(f[7], 7), number(f[5], 6), number(f[6], 6))
    return rows


def finals_rows(path):
    """{MJD: (UT1 - UTC, x, y)} of the Bulletin A columns of finals2000A, as
    long as both polar motion and UT1 - UTC are given."""
    rows = {}
    for line in pathlib.Path(path).read_text().splitlines():
        if len(line) < 68:
            break
        x, y, dut = line[18:27], line[37:46], line[58:68]
        if not (x.strip() and y.strip() and dut.strip()):
            break
        mjd = int(float(line[7:15]))
        rows[mjd] = (number(dut, 7), number(x, 6), number(y, 6))
    return rows


def mjd_to_date(mjd):
    return datetime.date(1858, 11, 17) + datetime.timedelta(days=mjd)


def main(argv):
    root = pathlib.Path(__file__).resolve().parents[1]
    out = pathlib.Path(argv[1]) if len(argv) > 1 else root / "assets" / "time_constants.dat"
    leaps, expires = leap_seconds(astropy_iers_data.IERS_LEAP_SECOND_FILE)
    finals = finals_rows(astropy_iers_data.IERS_A_FILE)
    first_finals = min(finals)
    c04 = eopc04_rows(astropy_iers_data.IERS_B_FILE, first_finals - 1)
    eop = {**c04, **finals}
    last = max(eop)
    missing = [m for m in range(FIRST_EOP_MJD, last + 1) if m not in eop]
    if missing:
        raise SystemExit(f"no EOP values for MJD {missing[:5]}...")
    try:
        from importlib.metadata import version

        package = f"astropy-iers-data {version('astropy-iers-data')}"
    except Exception:  # pragma: no cover - metadata missing
        package = "astropy-iers-data"

    lines = [
        "# wendrel time constants: one row per day at 0 h UTC",
        "# columns: MJD, TAI-UTC (s), UT1-UTC (s), polar motion x, y (arc seconds),",
        "#          TAI-UTC rate (s/day, rows before 1972 only)",
        f"# from {package}: Leap_Second.dat ({expires}),",
        f"#   eopc04.1962-now to {mjd_to_date(first_finals - 1)},"
        f" finals2000A.all Bulletin A from {mjd_to_date(first_finals)};",
        "#   TAI-UTC before 1972 from the USNO table tai-utc.dat;",
        f"#   UT1-UTC and polar motion 0 before {mjd_to_date(FIRST_EOP_MJD)} (no series at hand)",
        f"# rows {mjd_to_date(FIRST_MJD)} to {mjd_to_date(last)}; written by"
        " tools/make_time_constants.py",
    ]
    for mjd in range(FIRST_MJD, last + 1):
        dat, rate = tai_minus_utc(mjd, leaps)
        dut, x, y = eop.get(mjd, NO_EOP) if mjd < FIRST_EOP_MJD else eop[mjd]
        row = f"{mjd} {dat} {dut} {x} {y}"
        if rate is not None:
            row += f" {rate}"
        lines.append(row)
    out.write_text("\n".join(lines) + "\n")
    print(f"{out}: {last - FIRST_MJD + 1} rows, {out.stat().st_size} bytes")


if __name__ == "__main__":
    main(sys.argv)
