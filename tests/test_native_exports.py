"""The C entry points every native library must keep.

Each name below is one a caller links against (the Python module, another
library of the family, or programs outside this project). For every one:
the library's dynamic symbol table defines it as code of its own, and the
library's public header declares it. The other way round, every plain C
symbol a library exports is declared in one of its headers, so a helper
that leaks out by mistake fails here; of the C++ internals, only those a
sibling library calls are exported, and the public include folders hold C
headers alone. Last, the integer widths that cross
the boundary: 64-bit keys are taken in full, 32-bit outputs are written as
32 bits and no wider.
"""
import ctypes
import pathlib
import re
import shutil
import subprocess

import pytest

import nativelib as nl
from nativelib import buf, darr, declare, last_error
import native_api as native
from native_api import HEADERS

REPO = pathlib.Path(__file__).resolve().parents[1]

REQUIRED = {
    "hestal": """
        tracelogerror traceloginfo GetLastErrMsg GetLastInfoMsg HestalGetInfo getsoftwareinfo
        HestalLoadFile readhestalfrfileunit
        SetAllKeyMode SetElsetKeyMode SetDupKeyMode GetAllKeyMode GetElsetKeyMode GetDupKeyMode
        ResetAllKeyMode
        fileopen existfortdotfileunit isdma keytocptr satkeytoaddr dmareadtrybegin
        chararrtostr strtochararr isblankornull touppercase getinputstr getinputfilename
        mod2pi actan mag unitvec cross angleof2vecs cubert eqr neqr invmtx lta2sqrmtx sqrmtx2lta
        serexp""",
    "ulmeth": """
        EnvGetGeoConst EnvGetFkConst EnvGetGeoIdx EnvSetGeoIdx EnvGetFkIdx EnvSetFkIdx getenvfk
        EnvLoadFile EnvGetInfo""",
    "horvik": """
        UTCToTAI TAIToUTC UTCToUT1 TAIToUT1 UTCToET utc2tai tai2utc utc2ut1
        ThetaGrnwchFK4 ThetaGrnwchFK5 getthgr gettconst
        DTGToUTC dtgtods50 UTCToDTG15 UTCToDTG17 UTCToDTG19 UTCToDTG20
        UTCToYrDays YrDaysToUTC yrdays2ds50 fyklok UTCToTimeComps2 TimeComps2ToUTC tcomps2utc
        isleapyr towholemilisecdays tosplittai plus minus lt gt
        TConLoadFile readtconstfrfileunit TConRemoveAll IsTConFileLoaded HorvikGetInfo""",
    "tessaly": """
        TleGetInfo TleLoadFile TleAddSatFrLines TleAddSatFrArray TleRemoveSat TleRemoveAllSats
        TleGetCount TleGetLoaded TleDataToArray TleGetLines TleLinesToArray TleGPArrayToLines
        GetCheckSums""",
    "wexla": """
        ObsGetInfo ObsLoadFile ObsB3Parse ObsGetAllFields ObsFieldsToB3Card ObsTypeCToI ObsTypeIToC
        ObsGetCount ObsGetLoaded ObsRemove ObsRemoveAll""",
    "dunmar": """
        SensorGetInfo SensorLoadFile SensorLoadCard SensorDataToArray SensorGetSenKey SensorGetCount
        SensorGetLoaded SensorRemove SensorRemoveAll""",
    "corvane": """
        KepToPosVel KepToEqnx KepToUVW KepOscToMean EqnxToKep EqnxToClass ClassToEqnx EqnxToPosVel
        PosVelToKep PosVelMuToKep PosVelToEqnx PosVelMuToEqnx PosVelToPTW PosVelToUUVW
        CompTrueAnomaly SolveKepEqtn AToN NToA BrouwerToKozai KozaiToBrouwer GetInitialDrag
        CompSunPos CompMoonPos CompSunMoonPos IsPointSunlit
        ECIToEFG ECIToEFGTime EFGToECI EFGToECITime EFGToECR EFGToECRTime ECRToEFG ECRToEFGTime
        RotDateToJ2K RotJ2KToDate TemeEpochToDate RotRADec_DateToEqnx RotRADec_EqnxToDate RotRADecl
        LLHToEFGPos EFGPosToLLH LLHToXYZ LLHToXYZTime XYZToLLH XYZToLLHTime
        RAEToECI ECIToTopoComps AzElToRaDec AzElToRaDecTime RaDecToAzEl RaDecToAzElTime
        AzElToLAD RADecToLAD EarthObstructionAngles AberrationAnnual AberrationDiurnal
        CovMtxUVWToECI CovMtxECIToUVW CovMtxEFGToECI CovMtxECIToEFG CovMtxUVWToEqnx CovMtxEqnxToUVW
        CovMtxUVWToPTW CovMtxPTWToUVW CovMtxEqnxToUVW9x9 CovMtxEqnxToECI9x9 CovMtxECIToEqnx
        CovMtxUpdate PropCovFrState LTA45ToMtx9x9 Mtx9x9ToLTA45 LTA21ToMtx6x6 Mtx6x6ToLTA21
        JplSetParameters JplGetParameters JplReset RemoveJpl JplCompSunMoonPos JplCompSunMoonVec
        AstroConvFrTo CorvaneGetInfo CorvaneInit""",
    "pelorin": """
        Sgp4Init Sgp4GetInfo Sgp4LoadFileAll Sgp4SaveFile Sgp4InitSat Sgp4RemoveSat
        Sgp4RemoveAllSats Sgp4GetCount Sgp4GetSatPtr
        PelorinMse PelorinMseQuick PelorinDs50UTC PelorinDs50UtcPosVel PelorinDs50UtcLLH
        PelorinDs50UtcPos Sgp4GetPropOut PelorinAll PelorinAllSats
        Sgp4GenEphems Sgp4GenEphems_OS Sgp4PosVelToKep Sgp4PosVelToTleArr
        Sgp4ReepochTLE Sgp4ReepochCsv XpGetNativeElts XpReepochGetNativeElts""",
}
REQUIRED = {lib: tuple(names.split()) for lib, names in REQUIRED.items()}

# Exported data: the constant records and the pointers to the current ones.
REQUIRED_DATA = {"ulmeth": ("wgs72", "egm96", "genvgeo", "genvfk")}


LIBS = tuple(REQUIRED)


def test_every_library_is_covered():
    assert set(LIBS) == set(nl.LIBRARIES) == set(HEADERS)


# ---------------------------------------------------------------- symbols

@pytest.mark.parametrize("lib", LIBS)
def test_required_names_resolve(lib):
    handle = nl.load(lib)
    wanted = REQUIRED[lib] + REQUIRED_DATA.get(lib, ())
    missing = [name for name in wanted if not hasattr(handle, name)]
    assert missing == [], f"lib{lib}.so lost {missing}"


def dynamic_symbols(lib):
    """name -> nm type letter of the symbols the library itself defines and
    exports (a name found only in a dependency is not among them)."""
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm (binutils) is not installed")
    path = nl.find_libdir() / f"lib{lib}.so"
    out = subprocess.run([nm, "-D", "--defined-only", str(path)], capture_output=True, text=True,
                         check=True).stdout
    symbols = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            symbols[parts[2].split("@")[0]] = parts[1]
    return symbols


@pytest.mark.parametrize("lib", LIBS)
def test_required_functions_are_code_of_the_library(lib):
    symbols = dynamic_symbols(lib)
    wrong = {name: symbols.get(name, "absent") for name in REQUIRED[lib] if symbols.get(name) != "T"}
    assert wrong == {}, f"lib{lib}.so: not exported as its own code: {wrong}"
    data = {name: symbols.get(name, "absent") for name in REQUIRED_DATA.get(lib, ())
            if symbols.get(name) not in ("D", "R", "B")}
    assert data == {}, f"lib{lib}.so: data not exported: {data}"


# ---------------------------------------------------------------- headers

def without_comments(source):
    source = re.sub(r"/\*.*?\*/", " ", source, flags=re.S)
    return re.sub(r"//[^\n]*", " ", source)


def declared_names(lib, which=slice(None), c_only=False):
    """Names declared with WENDREL_EXPORT in the library's headers (c_only:
    those before the first C++ namespace, the C declarations)."""
    names = set()
    for rel in HEADERS[lib][which]:
        path = REPO / rel
        if not path.is_file():
            pytest.skip(f"header {rel} not found beside the tests")
        source = without_comments(path.read_text())
        if c_only:
            source = re.split(r"\bnamespace\s+\w+\s*\{", source)[0]
        for decl in re.findall(r"WENDREL_EXPORT\b([^;{]*)", source):
            decl = decl.strip()
            call = re.search(r"(\w+)\s*\(", decl)
            if call:
                names.add(call.group(1))
            else:
                names.add(re.findall(r"\w+", decl)[-1])  # data: the last word
    return names


@pytest.mark.parametrize("lib", LIBS)
def test_required_names_are_declared_in_the_public_header(lib):
    declared = declared_names(lib, slice(0, 1))
    wanted = REQUIRED[lib] + REQUIRED_DATA.get(lib, ())
    missing = [name for name in wanted if name not in declared]
    assert missing == [], f"{HEADERS[lib][0]} does not declare {missing}"


@pytest.mark.parametrize("lib", LIBS)
def test_every_declared_c_function_has_its_prototype(lib):
    """The tests call the exports through prototypes read from these headers:
    a declaration the reader passes over would leave a function undeclared."""
    functions = declared_names(lib, c_only=True) - set(REQUIRED_DATA.get(lib, ()))
    assert set(native.prototypes(lib)) == functions


PD64 = ctypes.POINTER(ctypes.c_double)


@pytest.mark.parametrize("lib,name,restype,argtypes", [
    ("hestal", "chararrtostr", None, [ctypes.c_char_p, ctypes.c_char_p]),  # char a[512], char out[513]
    ("hestal", "dmatakeslot", ctypes.c_int, [ctypes.POINTER(native.DmaElsetObject),
                                             ctypes.POINTER(ctypes.c_void_p), ctypes.c_void_p]),
    ("hestal", "keytocptr", ctypes.POINTER(native.DmaElsetObject), [ctypes.c_int64]),
    ("hestal", "GetAllKeyMode", ctypes.c_int, []),  # (void)
    ("horvik", "plus", native.SplitTai, [native.SplitTai, ctypes.c_double]),
    ("horvik", "UTCToYrDays", None, [ctypes.c_double, ctypes.POINTER(ctypes.c_int), PD64]),
    ("horvik", "getthgr", ctypes.c_double, [ctypes.c_double, ctypes.POINTER(native.FkConstRecord)]),
    ("tessaly", "TleGetLoaded", ctypes.c_int, [ctypes.c_int, ctypes.POINTER(ctypes.c_int64)]),
    ("wexla", "ObsTypeIToC", ctypes.c_char, [ctypes.c_int]),
    ("pelorin", "PelorinMse", ctypes.c_int32, [ctypes.c_int64, ctypes.c_double, PD64, PD64, PD64, PD64]),
])
def test_prototypes_read_from_the_headers(lib, name, restype, argtypes):
    assert native.prototypes(lib)[name] == (restype, argtypes)


def test_header_structures_are_laid_out_as_declared():
    assert [f for f, _ in native.SplitTai._fields_] == ["sec", "frac"]
    assert ctypes.sizeof(native.SplitTai) == 16 and ctypes.sizeof(native.DmaElsetObject) == 48
    assert ctypes.sizeof(native.GeoConstRecord) == 13 * 8 and ctypes.sizeof(native.TimeConstRecord) == 6 * 8


@pytest.mark.parametrize("lib", LIBS)
def test_every_declared_c_name_is_exported(lib):
    """A declaration without its export fails only when a caller links."""
    symbols = dynamic_symbols(lib)
    missing = sorted(name for name in declared_names(lib, c_only=True) if name not in symbols)
    assert missing == [], f"lib{lib}.so does not export the declared {missing}"


@pytest.mark.parametrize("lib", LIBS)
def test_no_undeclared_c_symbol_is_exported(lib):
    """Plain (unmangled) exports outside the headers are helpers that lost
    their hidden visibility."""
    declared = declared_names(lib)
    leaked = sorted(name for name, kind in dynamic_symbols(lib).items()
                    if not name.startswith("_Z") and kind in "TDRBW" and name not in declared)
    assert leaked == [], f"lib{lib}.so exports undeclared symbols {leaked}"


# ------------------------------------------------ C++ internals of siblings

# The C++ procedures of a library's internals that a sibling library calls
# (WENDREL_SIBLING_EXPORT in its internal headers), by qualified name; a name
# given twice is two overloads. Nothing else of the internals is exported:
# the GoogleTest binary links the libraries' object files instead.
SIBLING_EXPORTS = {
    "hestal": """hestal::LineReader::next hestal::open_regular_file hestal::hold_across_fork hestal::read_unit_line
                  hestal::open_own_unit""",
    "horvik": "horvik::readdtg",
    "tessaly": """
        tessaly::tlefindrec tessaly::Tle2Lines tessaly::Tle2Csv tessaly::csvline2tle
        tessaly::array2tle tessaly::readtlesfrfileunit tessaly::checkelsetarray
        tessaly::forget_load_refusal""",
    "corvane": """
        corvane::a2n corvane::n2a corvane::brouwer2kozai corvane::kozai2brouwer corvane::bstar2ndot
        corvane::finde corvane::containsnan corvane::eqnx2kep corvane::kep2eqnx corvane::kep2pv
        corvane::pv2kep corvane::kep2uvw corvane::pv2uuvw corvane::keposc2mean
        corvane::getderivedterms corvane::pv2derivedterms corvane::rotdate2j2k corvane::xyz2llh
        corvane::getsundata corvane::solar corvane::lunar corvane::ReadCorvaneFrFileUnit
        corvane::tocanonicalpos corvane::tometrickep corvane::tometriceqnx
        corvane::tometricllh corvane::tometricllh""",
}


def nm_names(lib, *flags):
    nm = shutil.which("nm")
    if nm is None:
        pytest.skip("nm (binutils) is not installed")
    out = subprocess.run([nm, "-D", *flags, str(nl.find_libdir() / f"lib{lib}.so")],
                         capture_output=True, text=True, check=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.split()}


def cpp_exports(lib):
    """mangled name -> qualified name (no parameters) of the C++ symbols the
    library defines and exports."""
    mangled = sorted(name for name, kind in dynamic_symbols(lib).items()
                     if name.startswith("_Z") and kind in "TDRBWV")
    filt = shutil.which("c++filt")
    if filt is None:
        pytest.skip("c++filt (binutils) is not installed")
    plain = subprocess.run([filt], input="\n".join(mangled), capture_output=True, text=True,
                           check=True).stdout.splitlines()
    return {m: p.split("(")[0] for m, p in zip(mangled, plain)}


@pytest.mark.parametrize("lib", LIBS)
def test_only_the_internals_a_sibling_calls_are_exported(lib):
    exported = sorted(cpp_exports(lib).values())
    assert exported == sorted(SIBLING_EXPORTS.get(lib, "").split()), \
        f"lib{lib}.so exports other C++ symbols than its siblings call"


@pytest.mark.parametrize("lib", LIBS)
def test_every_exported_internal_has_a_sibling_caller(lib):
    """An internal exported for no library of the family is one only a test
    would need."""
    wanted = set().union(*(nm_names(other, "--undefined-only") for other in LIBS if other != lib))
    unused = sorted(plain for mangled, plain in cpp_exports(lib).items() if mangled not in wanted)
    assert unused == [], f"no sibling of lib{lib}.so calls {unused}"


def test_public_headers_are_c():
    """The folders of the public headers hold C headers only: no C++
    internals (the C++ face of a C object for C++ readers aside), and each
    header read on its own by a C compiler."""
    cc = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if cc is None:
        pytest.skip("no C compiler to read the public headers with")
    folders = sorted({(REPO / rels[0]).parent for rels in HEADERS.values()})
    folders.append(REPO / "cmake" / "include")
    if not all(folder.is_dir() for folder in folders):
        pytest.skip("the public headers are not beside the tests")
    others = [str(f.relative_to(REPO)) for folder in folders for f in folder.iterdir()
              if f.suffix != ".h"]
    assert others == [], f"not C headers in public include folders: {others}"
    headers = sorted(h for folder in folders for h in folder.glob("*.h"))
    hooks = [REPO / rel for rels in HEADERS.values() for rel in rels[1:]]
    cxx = [str(h.relative_to(REPO)) for h in headers
           if re.search(r"\bnamespace\b", without_comments(h.read_text()))]
    assert cxx == [], f"C++ internals in public headers: {cxx}"
    includes = [f"-I{folder}" for folder in folders]
    failed = {}
    for header in headers + hooks:
        proc = subprocess.run([cc, "-std=c11", "-Wall", "-Werror", "-fsyntax-only", *includes,
                               "-x", "c", str(header)], capture_output=True, text=True)
        if proc.returncode != 0:
            failed[str(header.relative_to(REPO))] = proc.stderr[-2000:]
    assert failed == {}


# ------------------------------------------------------------ integer widths

I32, I64, D = ctypes.c_int32, ctypes.c_int64, ctypes.c_double
PI = ctypes.POINTER(ctypes.c_int32)
HIGH_BIT = 1 << 40  # a bit a 32-bit key parameter would drop
SENTINEL = 0x5A5A5A5A

LINE1 = "1 88801U 98067A   04236.56031392  .00020137  00000-0  16538-3 0  9998"
LINE2 = "2 88801  51.6335 344.7760 0007976 126.2523 325.9359 15.70406856328901"


@pytest.fixture(scope="module")
def libs():
    h, t, p = native.hestal, native.tessaly, native.pelorin
    return h, t, p


@pytest.fixture(params=[0, 1], ids=["registry-keys", "address-keys"])
def satellite(request, libs):
    """A stored element set set up for propagation under one key mode: its key."""
    h, t, p = libs
    before = h.GetElsetKeyMode()
    h.SetElsetKeyMode(request.param)
    key = t.TleAddSatFrLines(buf(LINE1), buf(LINE2))
    try:
        assert key > 0, last_error()
        assert p.Sgp4InitSat(key) == 0, last_error()
        yield key
    finally:
        if key > 0:
            p.Sgp4RemoveSat(key)
            t.TleRemoveSat(key)
        h.SetElsetKeyMode(before)


def test_element_set_and_satellite_keys_are_taken_in_full(libs, satellite):
    _, t, p = libs
    key, other = satellite, satellite ^ HIGH_BIT
    xa, xs = darr(64), buf()
    assert t.TleDataToArray(key, xa, xs) == 0 and xa[0] == 88801
    assert t.TleDataToArray(other, darr(64), buf()) != 0
    assert t.TleGetLines(other, buf(), buf()) != 0
    pos = darr(3)
    assert p.PelorinDs50UtcPos(key, 20000.0, pos) == 0, last_error()
    assert p.PelorinDs50UtcPos(other, 20000.0, darr(3)) != 0
    assert p.Sgp4InitSat(other) != 0
    sats, elsets = p.Sgp4GetCount(), t.TleGetCount()
    assert p.Sgp4RemoveSat(other) != 0 and p.Sgp4GetCount() == sats
    assert t.TleRemoveSat(other) != 0 and t.TleGetCount() == elsets
    # the real key still works after the refusals
    assert p.PelorinDs50UtcPos(key, 20000.0, pos) == 0


def test_sensor_keys_are_taken_in_full():
    d = native.dunmar
    xa = [0.0] * 128
    xa[0], xa[10], xa[11], xa[12], xa[13] = 987, 3, 40.0, 250.0, 0.1
    key = d.DunmarTestHookAddSensor(darr(xa), buf("987"))
    assert key > 0, last_error()
    try:
        assert d.SensorGetSenKey(987) == key
        out = darr(128)
        assert d.SensorDataToArray(key, out, buf()) == 0 and out[0] == 987
        assert d.SensorDataToArray(key ^ HIGH_BIT, darr(128), buf()) != 0
        n = d.SensorGetCount()
        assert d.SensorRemove(key ^ HIGH_BIT) != 0 and d.SensorGetCount() == n
    finally:
        d.SensorRemove(key)


def b3_card(sat):
    """A type-1 B3 card (elevation and azimuth) of a satellite."""
    line = [" "] * 80
    for col, piece in ((1, "U"), (2, f"{sat:05d}"), (7, "211"), (10, "25123123456789"),
                       (24, "451234"), (31, "1234567"), (75, "1"), (76, "3"), (77, "4")):
        line[col - 1:col - 1 + len(piece)] = piece
    return "".join(line)


def test_observation_keys_are_taken_in_full(tmp_path):
    w = native.wexla
    fields = native.wexla.ObsGetAllFields

    def keys():
        n = w.ObsGetCount()
        arr = (I64 * max(n, 1))()
        assert w.ObsGetLoaded(2, arr) == 0
        return set(arr[:n])

    def read(key):
        ints = [I32() for _ in range(6)]
        dbl = [D() for _ in range(8)]
        st = fields(key, buf(), ctypes.byref(ints[0]), ctypes.byref(ints[1]),
                    *[ctypes.byref(x) for x in dbl], buf(), *[ctypes.byref(i) for i in ints[2:]],
                    darr(3), darr(3), darr(128))
        return st, ints[0].value

    path = tmp_path / "one.b3"
    path.write_text(b3_card(88802) + "\n")
    before = keys()
    assert w.ObsLoadFile(buf(str(path))) == 0, last_error()
    added = keys() - before
    assert len(added) == 1
    (key,) = added
    try:
        assert read(key) == (0, 88802)
        assert read(key ^ HIGH_BIT)[0] != 0
        n = w.ObsGetCount()
        assert w.ObsRemove(key ^ HIGH_BIT) != 0 and w.ObsGetCount() == n
    finally:
        w.ObsRemove(key)


def int32_slots(n):
    """n 32-bit output slots, each followed by a sentinel word."""
    arr = (I32 * (2 * n))(*([0, SENTINEL] * n))
    ptrs = [ctypes.cast(ctypes.byref(arr, 8 * i), PI) for i in range(n)]
    return arr, ptrs


def sentinels_kept(arr):
    return all(arr[2 * i + 1] == SENTINEL for i in range(len(arr) // 2))


def test_ephemeris_row_count_is_32_bits(libs, satellite):
    _, _, p = libs
    arr, (num,) = int32_slots(1)
    rows = darr(7 * 4)
    assert p.Sgp4GenEphems(satellite, 20000.0, 20000.0 + 2 / 1440, 1.0, 1, 4, rows, num) == 0, last_error()
    assert arr[0] == 3 and sentinels_kept(arr)


def test_time_library_integer_outputs_are_32_bits():
    hv = native.horvik
    ds50 = 27517.5  # 2025 day 123, noon
    arr, (year,) = int32_slots(1)
    day = D()
    hv.UTCToYrDays(ds50, year, ctypes.byref(day))
    assert arr[0] == 2025 and day.value == pytest.approx(123.5) and sentinels_kept(arr)
    arr, (year,) = int32_slots(1)
    hv.fyklok(ds50, ctypes.byref(day), year)
    assert arr[0] == 2025 and sentinels_kept(arr)
    arr, comps = int32_slots(5)
    sec = D()
    hv.UTCToTimeComps2(ds50, *comps, ctypes.byref(sec))
    assert [arr[2 * i] for i in range(5)] == [2025, 5, 3, 12, 0] and sentinels_kept(arr)


def test_check_sum_outputs_are_32_bits():
    t = native.tessaly
    arr, (s1, s2, err) = int32_slots(3)
    t.GetCheckSums(buf(LINE1), buf(LINE2), s1, s2, err)
    assert arr[4] == 0 and sentinels_kept(arr)
    assert arr[0] % 10 == int(LINE1[68]) and arr[2] % 10 == int(LINE2[68])
