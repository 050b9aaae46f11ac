"""JPL ephemeris reader and evaluation against the synthetic ephemeris of
test_jpl_synthetic (Chebyshev sums known in closed form): record choice,
sub-interval choice, window and end-of-range rules, every message of the
header and coefficient reader, and the life cycle of the loaded ephemeris."""
import ctypes
import json
import math
import os
import subprocess
import sys

import erfa
import numpy as np
import pytest

import test_jpl_synthetic as syn
from nativelib import buf, darr, declare, find_libdir, last_error, last_info, load_internals
import native_api as native

D0 = syn.DS50_0
SEC = 1.0 / 86400.0


SplitTai = native.SplitTai


Vec3 = ctypes.c_double * 3


class StringView(ctypes.Structure):
    """std::string_view as passed by value: length, then data."""
    _fields_ = [("size", ctypes.c_size_t), ("data", ctypes.c_char_p)]


def pn_of_date(ds50tai):
    """J2000 -> true equator, mean equinox of date: IAU-1980 nutation (without
    the rotation by dpsi cos eps about the pole) times IAU-1976 precession,
    built from ERFA's series."""
    jd = 2433281.5 + ds50tai
    p = erfa.pmat76(jd, 0.0)
    dpsi, deps = erfa.nut80(jd, 0.0)
    eps = erfa.obl80(jd, 0.0) + deps
    phi = dpsi * math.sin(eps)
    cp, sp, cd, sd = math.cos(phi), math.sin(phi), math.cos(deps), math.sin(deps)
    n = np.array([[cp, -sp * sd, -sp * cd], [0.0, cd, -sd], [sp, cp * sd, cp * cd]])
    return n @ p


class Jpl:
    """ctypes view of the JPL entries of libcorvane."""

    def __init__(self, cv=None):
        # By default the exports and the internals of one copy of libcorvane
        # (its internals copy), so that both see the ephemeris loaded; the
        # module's tests pass the library the module uses.
        cv = native.internals("corvane") if cv is None else native.Library("corvane", cv)
        self.set_parameters = cv.JplSetParameters
        self.get_parameters = cv.JplGetParameters
        self.reset = cv.JplReset
        self.remove = cv.RemoveJpl
        self.comp_pos = cv.JplCompSunMoonPos
        self.comp_vec = cv.JplCompSunMoonVec
        # C++ internals, which no C header declares: their prototypes are local.
        self.ephem_raw = declare(cv, "_ZN7corvane8JplEphemERK8SplitTaiRSt5arrayIdLm3EES5_Ri", None,
                                 ctypes.POINTER(SplitTai), ctypes.POINTER(Vec3),
                                 ctypes.POINTER(Vec3), ctypes.POINTER(ctypes.c_int))
        self.read_cards = declare(cv, "_ZN7corvane21ReadCorvaneFrFileUnitEi", ctypes.c_int,
                                  ctypes.c_int)
        self.read_card_file = declare(
            cv, "_ZN7corvane17readcorvanefrfileESt17basic_string_viewIcSt11char_traitsIcEE",
            ctypes.c_int, StringView)
        self.tosplittai = native.horvik.tosplittai
        self.plus = native.horvik.plus
        self.utc2tai = native.horvik.utc2tai
        self.dtgtods50 = native.horvik.dtgtods50
        self.fileopen = native.hestal.fileopen
        self.fileclose = native.hestal.fileclose
        self.tracelogerror = native.hestal.tracelogerror

    def use(self, path, start=D0, stop=D0 + 64.0):
        self.set_parameters(bytes(buf(str(path))), start, stop)

    def ephem_tt(self, ds50_tt):
        """Geocentric Moon, Sun (J2000, km) and status at a TT time."""
        t = self.plus(self.tosplittai(ds50_tt), -32.184)
        moon, sun, status = Vec3(), Vec3(), ctypes.c_int(-1)
        self.ephem_raw(ctypes.byref(t), ctypes.byref(moon), ctypes.byref(sun), ctypes.byref(status))
        return list(moon), list(sun), status.value

    def parameters(self):
        b = ctypes.create_string_buffer(513)
        start, stop = ctypes.c_double(), ctypes.c_double()
        self.get_parameters(b, ctypes.byref(start), ctypes.byref(stop))
        return b.raw, start.value, stop.value

    def sentinel(self):
        msg = b"sentinel error text"
        self.tracelogerror(msg, len(msg))


@pytest.fixture(scope="module")
def jpl():
    j = Jpl()
    saved, start, stop = j.parameters()
    yield j
    # Leave the library as other test modules expect it: the file and window
    # it had, to be loaded again on first use.
    j.reset()
    j.set_parameters(saved[:512].rstrip(b" ") + b"\0", start, stop)


@pytest.fixture(autouse=True)
def fresh(jpl):
    jpl.reset()
    yield
    jpl.reset()


def up80(line):
    return line.upper().ljust(80)[:80]


def write(tmp_path, lines, name="eph.405"):
    p = tmp_path / name
    p.write_text("\n".join(lines) + "\n")
    return p


def data_blocks(blocks):
    out = []
    for number, k, values in blocks:
        out += syn.record_lines(number, k, values)
    return out


def shifted(k, ds=0.0, de=0.0):
    v = syn.coefficients(k)
    v[0] += ds
    v[1] += de
    return v


@pytest.fixture()
def small(tmp_path):
    """The synthetic file, copied beside the test's own files."""
    return write(tmp_path, syn.text().rstrip("\n").split("\n"), "small.405")


# ---- evaluation: record, sub-interval, normalised time ----

# day offset from JD0 (TT) -> slot k, item 3 (j, tc), item 10 tc, item 11 (j, tc)
POINTS = [
    (19.0, 2, 1, 0.5, -0.25, 2, 0.0),
    (16.0, 2, 1, -1.0, -1.0, 1, -1.0),     # record boundary: the later record, tc = -1
    (20.0, 2, 2, -1.0, 0.0, 3, -1.0),      # sub-interval boundary: the later one
    (39.0, 4, 2, 0.5, 0.75, 4, 0.0),       # slot with a blank value line
    (44.0, 5, 2, -1.0, 0.0, 3, -1.0),      # slot repeated at the start of block 2
    (52.5, 6, 2, -0.75, 0.125, 3, -0.5),   # second data block
    (0.0, 0, 1, -1.0, -1.0, 1, -1.0),      # first loaded time
    (64.0, 7, 2, 1.0, 1.0, 4, 1.0),        # last loaded time: end of the last sub-interval
]


@pytest.mark.parametrize("offset,k,j3,tc3,tc10,j11,tc11", POINTS)
def test_record_and_subinterval_choice(jpl, small, offset, k, j3, tc3, tc10, j11, tc11):
    jpl.use(small)
    moon, sun, status = jpl.ephem_tt(D0 + offset)
    assert status == 0, last_error()
    want_moon, want_sun = syn.expected(k, tc3, j3, tc10, tc11, j11)
    assert moon == pytest.approx(want_moon, abs=1e-6)
    assert sun == pytest.approx(want_sun, abs=1e-6)


def test_success_notes_go_to_the_information_text(jpl, small):
    jpl.use(small)
    jpl.sentinel()
    assert jpl.ephem_tt(D0 + 1.0)[2] == 0
    assert last_info() == "JplHeader: JPL File loaded successfully."
    assert last_error() == "sentinel error text"


# ---- the window ----

@pytest.mark.parametrize("start,stop,inside,outside", [
    # records 2..4 kept; a stop on a record boundary belongs to the earlier record
    (20.0, 40.0, [16.0, 40.0], [16.0 - SEC, 40.0 + SEC]),
    # a stop past the file's end loads to the end of the last record
    (0.0, 100.0, [0.0, 64.0], [-SEC, 64.0 + SEC]),
    # a window starting at a record's end keeps that record
    (24.0, 30.0, [16.0, 32.0], [16.0 - SEC, 32.0 + SEC]),
])
def test_window_sets_the_loaded_range(jpl, small, start, stop, inside, outside):
    jpl.use(small, D0 + start, D0 + stop)
    for day in inside:
        assert jpl.ephem_tt(D0 + day)[2] == 0, (day, last_error())
    for day in outside:
        moon, sun, status = jpl.ephem_tt(D0 + day)
        assert status == 2
        assert last_error() == "JplEphem: Requested time out of range"
        assert moon == [0, 0, 0] and sun == [0, 0, 0]


def test_window_past_data_shorter_than_the_header_span(jpl, tmp_path):
    # the header claims 200 days, the data hold 64: the array is cut to the
    # records read and the last-loaded time is the end of the last record
    lines = syn.header_lines()
    i = lines.index("GROUP   1030") + 2
    lines[i] = f"{syn.JD0:12.2f}{syn.JD0 + 200:12.2f}{'8.':>12s}"
    p = write(tmp_path, lines + syn.data_lines())
    jpl.use(p, D0, D0 + 150.0)
    moon, sun, status = jpl.ephem_tt(D0 + 64.0)
    assert status == 0
    assert moon == pytest.approx(syn.expected(7, 1.0, 2, 1.0, 1.0, 4)[0], abs=1e-6)
    assert jpl.ephem_tt(D0 + 64.0 + SEC)[2] == 2


def test_header_span_and_window_beyond_memory(jpl, tmp_path):
    # a header span and a window of 1e13 days: only the records the file
    # holds are kept, up to the end of the last one
    lines = syn.header_lines()
    i = lines.index("GROUP   1030") + 2
    lines[i] = f"{syn.JD0:12.2f}{'0.10000D+14':>12s}{'8.':>12s}"
    jpl.use(write(tmp_path, lines + syn.data_lines()), D0, 1e13)
    assert jpl.ephem_tt(D0 + 64.0)[2] == 0, last_error()
    assert jpl.ephem_tt(D0 + 64.0 + SEC)[2] == 2


# A reader run in a child process, so that its peak memory is its own and a
# reader that blocks cannot stop the suite: status, last error, growth of the
# peak resident size (bytes). "ephemeris" evaluates the Sun and Moon at a UTC
# time (status 2 when they come back zero), "cards" reads a card file. The
# child loads no test helper (its peak memory is measured), so it declares
# the little it calls itself.
CHILD = r"""
import ctypes, json, resource, sys
libdir, what, path, utc = sys.argv[1], sys.argv[2], sys.argv[3].encode(), float(sys.argv[4])
# the card reader is an internal: the internals copy of libcorvane has it
cv = ctypes.CDLL(libdir + ("/internals/libcorvane_internals.so" if what == "cards"
                           else "/libcorvane.so"))
hs = ctypes.CDLL(libdir + "/libhestal.so")
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
if what == "cards":
    class View(ctypes.Structure):
        _fields_ = [("size", ctypes.c_size_t), ("data", ctypes.c_char_p)]
    read = cv._ZN7corvane17readcorvanefrfileESt17basic_string_viewIcSt11char_traitsIcEE
    read.argtypes = [View]
    status = read(View(len(path), path))
else:
    cv.JplSetParameters(ctypes.create_string_buffer(path, 513), ctypes.c_double(0.0),
                        ctypes.c_double(36525.0))
    sun, moon = (ctypes.c_double * 3)(), (ctypes.c_double * 3)()
    cv.JplCompSunMoonPos(ctypes.c_double(utc), sun, moon)
    status = 0 if any(sun) else 2
grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
msg = ctypes.create_string_buffer(513)
hs.GetLastErrMsg(msg)
print(json.dumps([status, msg.value.decode(), grown * 1024]))
"""


def in_child(what, path, utc=D0 + 0.5):
    if what == "cards":
        load_internals("corvane")  # skips when the build has no internals copy
    out = subprocess.run([sys.executable, "-c", CHILD, str(find_libdir()), what, str(path),
                          repr(utc)], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout)


def test_memory_follows_the_records_read_not_the_header(tmp_path):
    # 6,000 coefficients a record, 1-day records over a century claimed, one
    # record present (158 kB): an array sized from the header's claims would
    # take 1.7 GB
    n = 6000
    lines = syn.header_lines(f"KSIZE={2 * n:6d}    NCOEFF={n:6d}")
    i = lines.index("GROUP   1030") + 2
    lines[i] = f"{syn.JD0:12.2f}{syn.JD0 + 36525:12.2f}{'1.':>12s}"
    values = [1.0] * n
    values[0:2] = [syn.JD0, syn.JD0 + 1.0]
    record = [f"{1:6d}{n:6d}"] + ["".join(syn.fortran_d(x) for x in values[j:j + 3])
                                  for j in range(0, n, 3)]
    p = write(tmp_path, lines + record)
    status, message, grown = in_child("ephemeris", p)
    assert status == 0, message
    assert grown < 64e6


@pytest.mark.parametrize("what,proc", [("ephemeris", "JplHeader"), ("cards", "readcorvanefrfile")])
@pytest.mark.parametrize("kind", ["fifo", "device", "folder"])
def test_special_files_are_refused(tmp_path, kind, what, proc):
    if kind == "fifo":
        path = tmp_path / "eph.fifo"
        os.mkfifo(path)  # no writer: opening it for reading would block
    elif kind == "device":
        path = "/dev/zero"  # one endless line
    else:
        path = tmp_path
    if not os.path.exists(path):
        pytest.skip(f"{path} does not exist here")
    status, message, _ = in_child(what, path)
    assert (status, message) == (2, f'{proc}: "{path}" is not a regular file.')


@pytest.mark.parametrize("start,stop,message", [
    (70.0, 80.0, "JplCoeff: No data found in requested time span."),
    (0.0, float("nan"), "JplCoeff: Requested time span ends before the first record kept."),
    (20.0, 10.0, "JplCoeff: Requested time span ends before the first record kept."),
])
def test_window_without_records_is_refused(jpl, small, start, stop, message):
    jpl.use(small, D0 + start, D0 + stop)
    assert jpl.ephem_tt(D0 + 20.0)[2] == 2
    assert last_error() == message


def test_second_block_starting_after_the_first(jpl, tmp_path):
    # a following block whose record 1 starts where the last one ended
    blocks = [(n + 1, n, None) for n in range(6)] + [(1, 6, None), (2, 7, None)]
    p = write(tmp_path, syn.header_lines() + data_blocks(blocks))
    jpl.use(p)
    moon, sun, status = jpl.ephem_tt(D0 + 52.5)
    assert status == 0
    want_moon, want_sun = syn.expected(6, -0.75, 2, 0.125, -0.5, 3)
    assert moon == pytest.approx(want_moon, abs=1e-6)
    assert sun == pytest.approx(want_sun, abs=1e-6)


# ---- header messages ----

def replace(match, new):
    def f(lines):
        i = next(n for n, l in enumerate(lines) if l.rstrip() == match)
        lines[i] = new
        return lines, new
    return f


def after(match, offset, new):
    def f(lines):
        i = next(n for n, l in enumerate(lines) if l.rstrip() == match) + offset
        lines[i] = new
        return lines, new
    return f


def cut_after(match, offset=0):
    def f(lines):
        i = next(n for n, l in enumerate(lines) if l.rstrip() == match) + offset
        return lines[:i + 1], None
    return f


def names_lower(lines):
    i = next(n for n, l in enumerate(lines) if l.rstrip() == "GROUP   1040") + 3
    lines[i] = lines[i].lower()
    return lines, None


SPAN = f"{syn.JD0:12.2f}{syn.JD0 + 64:12.2f}"
ITEMS_ROW = "     0     0     3     0     0     0     0     0     0    15    24     0     0"

HEADER_CASES = [
    ("ncoeff_one_column_off", replace("KSIZE=    94    NCOEFF=    47", "KSIZE=    94   NCOEFF=     47"),
     "JplHeader: ncoeff input error. "),
    ("ncoeff_zero", replace("KSIZE=    94    NCOEFF=    47", "KSIZE=    94    NCOEFF=     0"),
     "JplHeader: ncoeff input error. "),
    ("ncoeff_unreadable", replace("KSIZE=    94    NCOEFF=    47", "KSIZE=    94    NCOEFF=   4x7"),
     "JplHeader: ncoeff input error. "),
    ("group_1010", replace("GROUP   1010", "GROUP  1010"), "JplHeader: GROUP 1010 header error "),
    ("group_1030", replace("GROUP   1030", "GROUP   1031"), "JplHeader: GROUP 1030 header error. "),
    ("days_32_5", after("GROUP   1030", 2, SPAN + "        32.5"),
     "JplHeader: Invalid ephemeris time span. "),
    ("days_zero", after("GROUP   1030", 2, SPAN + "          0."),
     "JplHeader: Invalid ephemeris time span. "),
    ("days_unreadable", after("GROUP   1030", 2, SPAN + "         abc"),
     "JplHeader: Invalid ephemeris time span. "),
    ("group_1040", replace("GROUP   1040", "GROUP 1040"), "JplHeader: GROUP 1040 header error. "),
    ("count_1040_zero", after("GROUP   1040", 2, "     0"),
     "JplHeader: Invalid number of 1040 parameters "),
    ("count_1040_unreadable", after("GROUP   1040", 2, "    x7"),
     "JplHeader: Invalid number of 1040 parameters "),
    # counts the file is too small to hold, refused before anything is sized by them
    ("ncoeff_beyond_the_file", replace("KSIZE=    94    NCOEFF=    47", "KSIZE=    94    NCOEFF= 99999"),
     "JplHeader: ncoeff input error. "),
    ("count_1040_beyond_the_file", after("GROUP   1040", 2, "999999"),
     "JplHeader: Invalid number of 1040 parameters "),
    ("group_1041", replace("GROUP   1041", "GROUP   1042"), "JplHeader: GROUP 1041 header error. "),
    ("count_1041_differs", after("GROUP   1041", 2, "     6"),
     "JplHeader: Invalid number of 1041 parameters. "),
    ("group_1050", replace("GROUP   1050", "GROUP   1060"), "JplHeader: GROUP 1050 header error. "),
    ("group_1070", replace("GROUP   1070", "GROUP   1071"), "JplHeader: GROUP 1070 header error. "),
]


@pytest.mark.parametrize("name,mutate,message", HEADER_CASES, ids=[c[0] for c in HEADER_CASES])
def test_header_message_with_line(jpl, tmp_path, name, mutate, message):
    lines, line = mutate(syn.header_lines())
    p = write(tmp_path, lines + syn.data_lines())
    jpl.use(p)
    jpl.sentinel()
    moon, sun, status = jpl.ephem_tt(D0 + 1.0)
    assert status == 2
    assert moon == [0, 0, 0] and sun == [0, 0, 0]
    assert last_error() == message + up80(line)
    assert last_info() == "JplHeader: JPL File opened successfully."


HEADER_PLAIN_CASES = [
    ("names_lower_case", names_lower, "JplHeader: au, emrat, or denum not found."),
    ("value_1041_unreadable", after("GROUP   1041", 3, "  0.999000000000000000Q+03"),
     "JplHeader: File read error."),
    ("value_1050_unreadable", after("GROUP   1050", 2, ITEMS_ROW.replace("    15", "   1x5")),
     "JplHeader: File read error."),
    ("end_of_file_in_1010", cut_after("GROUP   1010", 2), "JplHeader: File read error."),
    ("end_of_file_before_1030", cut_after("GROUP   1010", 4), "JplHeader: File read error."),
    ("end_of_file_in_1041", cut_after("GROUP   1041", 2), "JplHeader: File read error."),
    ("end_of_file_in_1050", cut_after("GROUP   1050", 3), "JplHeader: File read error."),
    ("no_1070", cut_after("GROUP   1050", 4), "JplHeader: File read error."),
]


@pytest.mark.parametrize("name,mutate,message", HEADER_PLAIN_CASES,
                         ids=[c[0] for c in HEADER_PLAIN_CASES])
def test_header_message(jpl, tmp_path, name, mutate, message):
    lines, _ = mutate(syn.header_lines())
    data = syn.data_lines() if not name.startswith(("end_of_file", "no_")) else []
    p = write(tmp_path, lines + data)
    jpl.use(p)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 2
    assert last_error() == message


# A byte no line of text holds, in a line of each part of the file: refused with the reader's
# message followed by the file reader's, naming the line and the column (once a NUL read as a
# blank). (name, the part, line index in it, column, byte, the reader's message.)
BYTE_CASES = [
    ("nul_in_the_first_header_line", "header", 0, 3, "\0", "GetNextNonBlank: JPL file read error. "),
    ("escape_in_group_1041", "header", None, 10, "\x1b", "GetNextNonBlank: JPL file read error. "),
    ("nul_in_a_record_header", "data", 0, 4, "\0", "GetNextNonBlank: JPL file read error. "),
    ("nul_in_coefficients", "data", 2, 20, "\0", "JplCoeff: Error reading coefficients. "),
]


@pytest.mark.parametrize("name,part,index,column,byte,message", BYTE_CASES, ids=[c[0] for c in BYTE_CASES])
def test_control_bytes_refused_naming_the_line(jpl, tmp_path, name, part, index, column, byte, message):
    header, data = syn.header_lines(), syn.data_lines()
    if index is None:
        index = header.index("GROUP   1041") + 2
    lines = header if part == "header" else data
    lines[index] = lines[index].ljust(column)[:column - 1] + byte + lines[index][column:]
    p = write(tmp_path, header + data)
    jpl.use(p)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 2
    number = index + 1 + (len(header) if part == "data" else 0)
    what = "a NUL byte" if byte == "\0" else "a control byte (0x1B)"
    assert last_error().startswith(message), last_error()
    assert f'"{p}" line {number}: {what} in column {column}' in last_error(), last_error()


ITEM_CASES = [
    ("sun_without_subintervals", 2, 10, "     4", "     0"),   # would divide by zero
    ("moon_past_ncoeff", 0, 9, "    15", "    40"),           # 39 + 9 > 47: overrun
    ("start_in_the_dates", 0, 2, "     3", "     2"),
    ("earth_moon_absent", 1, 2, "     2", "     0"),
]


@pytest.mark.parametrize("name,row,item,old,new", ITEM_CASES, ids=[c[0] for c in ITEM_CASES])
def test_item_table_is_checked_before_records(jpl, tmp_path, name, row, item, old, new):
    lines = syn.header_lines()
    i = next(n for n, l in enumerate(lines) if l == "GROUP   1050") + 2 + row
    fields = [lines[i][6 * c:6 * c + 6] for c in range(13)]
    assert fields[item] == old
    fields[item] = new
    lines[i] = "".join(fields)
    p = write(tmp_path, lines + syn.data_lines())
    jpl.use(p)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 2
    assert last_error().startswith("JplHeader: Invalid GROUP 1050 item table: item ")


def test_missing_file(jpl, tmp_path):
    p = tmp_path / "absent.405"
    jpl.use(p)
    assert jpl.ephem_tt(D0)[2] == 2
    assert last_error() == "JplHeader: JPL file failed to open."
    assert last_info() == f"JplHeader: JPL File = {p}"


# ---- coefficient record messages ----

def record_line_replaced(slot_line, new, shown=True):
    def f():
        lines = syn.data_lines()
        i = lines.index(slot_line.ljust(80))
        lines[i] = new
        return lines, new if shown else None
    return f


def value_replaced():
    # second value line of record 2: its middle field is not a number
    lines = syn.data_lines()
    i = lines.index("     2    47".ljust(80)) + 2
    lines[i] = lines[i][:26] + "   0.1000000000000000D+0x" + lines[i][52:]
    return lines, None


def blocks_of(*blocks):
    return lambda: (data_blocks(blocks), None)


FIRST_BLOCK = [(n + 1, n, None) for n in range(6)]

COEFF_CASES = [
    ("size_mismatch", record_line_replaced("     1    47", "     1    46"),
     "JplCoeff: Coefficient size mismatch. "),
    ("invalid_header_record", record_line_replaced("     2    47", "   abc    47", shown=False),
     "JplCoeff: Invalid header record."),
    ("unreadable_value", value_replaced,
     "JplCoeff: Error reading coefficients."),
    ("end_of_file_in_values", lambda: (syn.data_lines()[:60], None),
     "JplCoeff: Error reading coefficients."),
    ("concatenation", blocks_of(*FIRST_BLOCK, (1, 7, None)), "JplCoeff: File concatenation error."),
    ("jd_timing", blocks_of((1, 0, None), (2, 1, None), (3, 3, None)),
     "JplCoeff: Ephemerides JD timing error."),
    ("time_span", blocks_of((1, 0, shifted(0, de=1.0))), "JplCoeff: Ephemerides time span error."),
    ("block_timing", blocks_of((1, 0, shifted(0, 0.5, 0.5))),
     "JplCoeff: Ephemerides block timing error."),
]


@pytest.mark.parametrize("name,data,message", COEFF_CASES, ids=[c[0] for c in COEFF_CASES])
def test_coefficient_messages(jpl, tmp_path, name, data, message):
    lines, line = data()
    p = write(tmp_path, syn.header_lines() + lines)
    jpl.use(p)
    moon, sun, status = jpl.ephem_tt(D0 + 1.0)
    assert status == 2
    assert moon == [0, 0, 0] and sun == [0, 0, 0]
    assert last_error() == message + (up80(line) if line else "")


# ---- life cycle ----

def test_before_any_parameters(jpl):
    sun, moon = darr(3, fill=7.0), darr(3, fill=7.0)
    jpl.comp_pos(18300.0, sun, moon)
    assert list(sun) == [0, 0, 0] and list(moon) == [0, 0, 0]
    assert last_error() == "JplEphem: JPL parameters haven't entered. "


def test_remove_then_reset(jpl, small):
    jpl.use(small)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 0
    jpl.remove()
    assert jpl.ephem_tt(D0 + 1.0)[2] == 2
    assert last_error() == "JplEphem: No JPL file."
    # naming the file again does not reload: the loaded flag stays set
    jpl.use(small)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 2
    assert last_error() == "JplEphem: No JPL file."
    jpl.reset()
    assert jpl.ephem_tt(D0 + 1.0)[2] == 2
    assert last_error() == "JplEphem: JPL parameters haven't entered. "
    jpl.use(small)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 0


def test_failed_load_then_retry(jpl, tmp_path):
    p = tmp_path / "later.405"
    jpl.use(p)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 2
    assert last_error() == "JplHeader: JPL file failed to open."
    before = jpl.parameters()
    p.write_text(syn.text())
    moon, sun, status = jpl.ephem_tt(D0 + 1.0)
    assert status == 0
    assert jpl.parameters() == before


def test_loaded_ephemeris_survives_new_parameters(jpl, small, tmp_path):
    jpl.use(small)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 0
    jpl.use(tmp_path / "absent.405", D0 + 30.0, D0 + 40.0)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 0


def test_parameters_left_adjusted_and_padded(jpl):
    jpl.set_parameters(b"   /some/where/de.405\0", 1.5, 2.5)
    raw, start, stop = jpl.parameters()
    assert raw[:512] == b"/some/where/de.405".ljust(512)
    assert raw[512:] == b"\0"
    assert (start, stop) == (1.5, 2.5)


def test_long_name_is_read_to_512_characters(jpl):
    arr = (ctypes.c_char * 600)(*([b"a"] * 600))
    jpl.set_parameters(ctypes.cast(arr, ctypes.c_char_p), 0.0, 1.0)
    raw, _, _ = jpl.parameters()
    assert raw == b"a" * 512 + b"\0"


def test_reset_restores_defaults(jpl):
    jpl.set_parameters(b"x.405\0", 1.0, 2.0)
    jpl.reset()
    assert jpl.parameters() == (b" " * 512 + b"\0", 0.0, 36525.0)


def test_sun_moon_exports_keep_lengths_and_directions(jpl, small):
    jpl.use(small)
    utc = D0 + 19.0
    sun, moon = darr(3), darr(3)
    jpl.comp_pos(utc, sun, moon)
    assert list(sun) != [0, 0, 0], last_error()
    tt = jpl.utc2tai(utc) + 32.184 / 86400.0
    moon_j2k, sun_j2k, status = jpl.ephem_tt(tt)
    assert status == 0
    norm = lambda v: sum(x * x for x in v) ** 0.5  # noqa: E731
    assert norm(sun) == pytest.approx(norm(sun_j2k), rel=1e-14)
    assert norm(moon) == pytest.approx(norm(moon_j2k), rel=1e-14)
    su, mu, sd, md = darr(3), darr(3), ctypes.c_double(), ctypes.c_double()
    jpl.comp_vec(utc, su, ctypes.byref(sd), mu, ctypes.byref(md))
    assert sd.value == pytest.approx(norm(sun), rel=1e-15)
    assert md.value == pytest.approx(norm(moon), rel=1e-15)
    assert [x * sd.value for x in su] == pytest.approx(list(sun), rel=1e-14)
    assert [x * md.value for x in mu] == pytest.approx(list(moon), rel=1e-14)


@pytest.mark.parametrize("offset", [3.0, 40.5])
def test_sun_moon_of_date_is_the_j2000_vector_rotated(jpl, small, offset):
    jpl.use(small)
    utc = D0 + offset
    sun, moon = darr(3), darr(3)
    jpl.comp_pos(utc, sun, moon)
    tai = jpl.utc2tai(utc)
    moon_j2k, sun_j2k, status = jpl.ephem_tt(tai + 32.184 / 86400.0)
    assert status == 0
    pn = pn_of_date(tai)
    for got, j2k in ((sun, sun_j2k), (moon, moon_j2k)):
        want = pn @ np.array(j2k)
        assert np.abs(np.array(list(got)) - want).max() < 1e-8 * np.linalg.norm(want)


def test_vec_export_zero_on_failure(jpl):
    su, mu = darr(3, fill=1.0), darr(3, fill=1.0)
    sd, md = ctypes.c_double(1.0), ctypes.c_double(1.0)
    jpl.comp_vec(18300.0, su, ctypes.byref(sd), mu, ctypes.byref(md))
    assert list(su) == [0, 0, 0] and list(mu) == [0, 0, 0]
    assert sd.value == 0.0 and md.value == 0.0


# ---- input cards ----

CARD_UNIT = 61


@pytest.fixture()
def card_unit(jpl):
    yield CARD_UNIT
    jpl.fileclose(CARD_UNIT)


def test_cards_set_the_control_record(jpl, tmp_path, card_unit):
    start_dtg, stop_dtg = "2000/005 0000 00.000", "2000/040 1200 00.000"
    cards = tmp_path / "cards.inp"
    cards.write_text("\n".join([
        "* JPL_FILE = commented/out.405",
        f"jpl_start = {start_dtg}",
        "",
        "JPL_FILE = /Data/Mixed/Case.405",
        f"JPL_STOPPED = {stop_dtg}",
        "OTHER_CARD = 5",
    ]) + "\n")
    assert jpl.fileopen(card_unit, str(cards).encode(), 1, 1) == 0
    assert jpl.read_cards(card_unit) == 0
    raw, start, stop = jpl.parameters()
    assert raw[:512].rstrip() == b"/Data/Mixed/Case.405"
    assert start == jpl.dtgtods50(start_dtg.encode()) and start != 0.0
    assert stop == jpl.dtgtods50(stop_dtg.encode()) and stop != 0.0


def test_cards_do_not_reload(jpl, small, tmp_path, card_unit):
    jpl.use(small)
    assert jpl.ephem_tt(D0 + 1.0)[2] == 0
    cards = tmp_path / "cards.inp"
    cards.write_text("JPL_FILE = absent.405\n")
    assert jpl.fileopen(card_unit, str(cards).encode(), 1, 1) == 0
    assert jpl.read_cards(card_unit) == 0
    assert jpl.ephem_tt(D0 + 1.0)[2] == 0


def test_cards_refuse_a_unit_without_a_named_file(jpl):
    jpl.set_parameters(b"keep.405\0", 1.0, 2.0)
    assert jpl.read_cards(62) == 2
    assert last_error() == ("ReadCorvaneFrFileUnit: Using fort.n not allowed in Drelvin due "
                            "to security risk")
    assert jpl.parameters()[0][:8] == b"keep.405"


def test_card_file_by_name(jpl, tmp_path):
    cards = tmp_path / "cards.inp"
    cards.write_text("JPL_FILE = named.405\nJPL_START = 2001/001 0000 00.000\n")
    name = str(cards).encode()
    assert jpl.read_card_file(StringView(len(name), name)) == 0
    raw, start, _ = jpl.parameters()
    assert raw[:9] == b"named.405"
    assert start == jpl.dtgtods50(b"2001/001 0000 00.000")
    absent = str(tmp_path / "absent.inp").encode()
    assert jpl.read_card_file(StringView(len(absent), absent)) == 2


def test_long_card_lines_are_cut(jpl, tmp_path, card_unit):
    cards = tmp_path / "cards.inp"
    cards.write_text("JPL_FILE = " + "b" * 900 + "\n")
    assert jpl.fileopen(card_unit, str(cards).encode(), 1, 1) == 0
    assert jpl.read_cards(card_unit) == 0
    raw = jpl.parameters()[0]
    assert raw == b"b" * 501 + b" " * 11 + b"\0"


@pytest.mark.parametrize("card,message", [
    ("JPL_START = not a date",
     'ReadCorvaneFrFileUnit: Cannot read the date-time group of the card "JPL_START = not a date".'),
    ("jpl_stop = 2001/001 2500",
     'ReadCorvaneFrFileUnit: Cannot read the date-time group of the card "jpl_stop = 2001/001 2500".'),
    ("JPL_STOP 2001/001",
     'ReadCorvaneFrFileUnit: The card "JPL_STOP 2001/001" has no "=" before its value.'),
    ("JPL_FILE /data/de.405",
     'ReadCorvaneFrFileUnit: The card "JPL_FILE /data/de.405" has no "=" before its value.'),
])
def test_card_that_cannot_be_read_fails_and_changes_nothing(jpl, tmp_path, card_unit, card, message):
    jpl.set_parameters(b"keep.405\0", 1.0, 2.0)
    before = jpl.parameters()
    cards = tmp_path / "cards.inp"
    cards.write_text(f"JPL_FILE = other.405\nJPL_START = 2000/005 0000 00.000\n{card}\n")
    assert jpl.fileopen(card_unit, str(cards).encode(), 1, 1) == 0
    assert jpl.read_cards(card_unit) == 2
    assert last_error() == message
    assert jpl.parameters() == before


def test_card_date_of_ds50_zero_is_read(jpl, tmp_path, card_unit):
    # the time library's answer for 1949 December 31 0 h is 0.0, as for a
    # group it cannot read; the last error stays as it was
    jpl.set_parameters(b"keep.405\0", 1.0, 2.0)
    cards = tmp_path / "cards.inp"
    cards.write_text("JPL_START = 1949/365 0000 00.000\nJPL_STOP = 1950/001\n")
    assert jpl.fileopen(card_unit, str(cards).encode(), 1, 1) == 0
    jpl.sentinel()
    assert jpl.read_cards(card_unit) == 0
    assert last_error() == "sentinel error text"
    assert jpl.parameters()[1:] == (0.0, 1.0)
