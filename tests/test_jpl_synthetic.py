"""A small synthetic JPL ephemeris in the text export layout, with Chebyshev
coefficients whose sums are known in closed form.

NCOEFF 47; items 3 (start 3, 2 coefficients, 2 sub-intervals), 10 (start 15,
3 coefficients, 1 sub-interval) and 11 (start 24, 2 coefficients, 4
sub-intervals); the other items are absent. Records of 8 days from JD0 =
2451544.5 (ds50 18263.0): slots 0..5 in a first data block numbered 1..6,
then a second block numbered 1..3 that repeats slot 5 and adds slots 6 and 7.
EMRAT is 1, so the geocentric Sun is item 11 - item 3 + item 10 / 2.

Coefficients of slot k, sub-interval j (1-based), component c (0-based):
  item 3:  [1e6 (c + 1) + 1000 k + 100 j, 1]          -> value c0 + tc
  item 10: [2e6 (c + 1) + 1000 k, 10, 0.5]             -> c0 + 10 tc + 0.5 (2 tc^2 - 1)
  item 11: [3e6 (c + 1) + 1000 k + 100 j, 1]          -> c0 + tc
except slot 4, whose fifth value line (values 13-15) is blank: item 3
sub-interval 2 z and the constant term of item 10 x read as zero there.
The last value line of every record holds values 46 and 47 and, in the
ignored third field, text that is not a number.
"""
import pathlib

NCOEFF = 47
JD0 = 2451544.5
DS50_0 = JD0 - 2433281.5  # 18263.0
DAYS = 8.0
NSLOTS = 8
EMRAT = 1.0
AU = 149597870.691
BLANK_SLOT = 4
BLANK_LINE = 5  # 1-based value line of that slot left blank (values 13-15)

ITEMS = [(0, 0, 0)] * 13
ITEMS[2] = (3, 2, 2)
ITEMS[9] = (15, 3, 1)
ITEMS[10] = (24, 2, 4)

CONSTANTS = [("DENUM", 999.0), ("AU", AU), ("EMRAT", EMRAT), ("GM1", 1e-10),
             ("GMB", 8.9e-10), ("GMS", 2.9591220828559115e-4), ("CLIGHT", 299792.458)]

PATH = pathlib.Path(__file__).resolve().parent / "data" / "jpl_small.405"


def fortran_d(v: float) -> str:
    """D26.18 as JPL writes it: ' 0.ddddddddddddddddddD+ee'."""
    if v == 0:
        s = "0.000000000000000000D+00"
    else:
        mant, exp = f"{abs(v):.17e}".split("e")
        s = ("-" if v < 0 else "") + "0." + mant.replace(".", "") + "D" + f"{int(exp) + 1:+03d}"
    return s.rjust(26)


def coefficients(k: int) -> list:
    """The NCOEFF values of slot k (1-based value i at index i - 1)."""
    v = [0.0] * NCOEFF
    v[0] = JD0 + DAYS * k
    v[1] = JD0 + DAYS * (k + 1)
    for item, scale in ((3, 1e6), (11, 3e6)):
        s, n, q = ITEMS[item - 1]
        for j in range(1, q + 1):
            for c in range(3):
                at = s - 1 + (j - 1) * n * 3 + c * n
                v[at] = scale * (c + 1) + 1000 * k + 100 * j
                v[at + 1] = 1.0
    s, n, q = ITEMS[9]
    for c in range(3):
        at = s - 1 + c * n
        v[at:at + 3] = [2e6 * (c + 1) + 1000 * k, 10.0, 0.5]
    if k == BLANK_SLOT:
        first = (BLANK_LINE - 1) * 3
        v[first:first + 3] = [0.0, 0.0, 0.0]
    return v


def record_lines(number: int, k: int, values=None) -> list:
    """Number line and value lines of slot k (values: the slot's own by default)."""
    values = coefficients(k) if values is None else values
    lines = [f"{number:6d}{NCOEFF:6d}".ljust(80)]
    for i in range(0, NCOEFF, 3):
        chunk = values[i:i + 3]
        if k == BLANK_SLOT and i // 3 + 1 == BLANK_LINE:
            lines.append("")
            continue
        text = "".join(fortran_d(x) for x in chunk)
        if len(chunk) < 3:
            text += "   (not a number, ignored)"[:26 * (3 - len(chunk))]
        lines.append(text.ljust(80))
    return lines


def header_lines(ncoeff_line=None) -> list:
    names = [n for n, _ in CONSTANTS]
    vals = [v for _, v in CONSTANTS]
    out = [ncoeff_line or f"KSIZE={2 * NCOEFF:6d}    NCOEFF={NCOEFF:6d}", " ",
           "GROUP   1010", " ",
           "Synthetic ephemeris for the reader tests",
           "Start Epoch: JED=  2451544.5 2000 JAN 01 00:00:00 ",
           "Final Epoch: JED=  2451608.5 2000 MAR 05 00:00:00 ",
           " ", "GROUP   1030", " ",
           f"{JD0:12.2f}{JD0 + DAYS * NSLOTS:12.2f}{DAYS:11.0f}.",
           " ", "GROUP   1040", " ", f"{len(names):6d}"]
    for i in range(0, len(names), 10):
        out.append("".join(f"  {n:<6s}" for n in names[i:i + 10]).ljust(80))
    out += [" ", "GROUP   1041", " ", f"{len(vals):6d}"]
    for i in range(0, len(vals), 3):
        out.append("".join(fortran_d(x) for x in vals[i:i + 3]))
    out += [" ", "GROUP   1050", " "]
    for row in range(3):
        out.append("".join(f"{ITEMS[i][row]:6d}" for i in range(13)))
    out += [" ", "GROUP   1070 ", " "]
    return out


def data_lines() -> list:
    out = []
    for k in range(6):
        out += record_lines(k + 1, k)
        if k == 2:
            out += ["", "   "]  # blank lines between records are skipped
    # second block: record 1 repeats slot 5
    for number, k in ((1, 5), (2, 6), (3, 7)):
        out += record_lines(number, k)
    return out


def text() -> str:
    return "\n".join(header_lines() + data_lines()) + "\n"


def expected(k: int, tc3: float, j3: int, tc10: float, tc11: float, j11: int):
    """Geocentric Moon and Sun (km) of slot k at the given normalised times."""
    moon = [2e6 * (c + 1) + 1000 * k + 10 * tc10 + 0.5 * (2 * tc10 * tc10 - 1) for c in range(3)]
    emb = [1e6 * (c + 1) + 1000 * k + 100 * j3 + tc3 for c in range(3)]
    sun = [3e6 * (c + 1) + 1000 * k + 100 * j11 + tc11 for c in range(3)]
    if k == BLANK_SLOT:
        if j3 == 2:
            emb[2] = 0.0
        moon[0] -= 2e6 + 1000 * k
    return moon, [sun[c] - emb[c] + moon[c] / (1 + EMRAT) for c in range(3)]


def test_fixture_file_matches_its_generator():
    assert PATH.read_text() == text(), "regenerate with: python tests/test_jpl_synthetic.py"


if __name__ == "__main__":
    PATH.write_text(text())
