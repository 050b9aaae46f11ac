"""What the facades hand the native libraries and what they say back, across
the stores and loaders: texts whose meaning a cut to the 512 bytes of a
native text would change, files that cannot be opened, and key orders the
stores do not know."""
import os
import pathlib

import pytest

import _wendrel

ISS_1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927"
ISS_2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"
DECOY_1 = "1 06251U 62025E   06176.82412014  .00008885  00000-0  12808-3 0  3985"
DECOY_2 = "2 06251  58.0579  54.0425 0030035 139.1568 221.1854 15.56387291  6774"
DATA = pathlib.Path(__file__).parent / "data"

T = _wendrel.TLEInterface()
SEN = _wendrel.SensorInterface()
OBS = _wendrel.ObsInterface()


@pytest.fixture
def empty_stores():
    _wendrel.SGP4Interface().clear()
    for store in (T, SEN, OBS):
        store.clear()
    yield
    _wendrel.SGP4Interface().clear()
    for store in (T, SEN, OBS):
        store.clear()


def long_path(folder: pathlib.Path, length: int) -> pathlib.Path:
    """A file name of exactly length bytes below folder (folders of 50 bytes, then the name)."""
    while len(str(folder)) < length - 150:
        folder = folder / ("d" * 50)
    folder.mkdir(parents=True, exist_ok=True)
    return folder / ("x" * (length - len(str(folder)) - 1))


def too_long(path) -> str:
    return f"File path is {len(str(path).encode())} bytes long, more than the 512 bytes a native text buffer carries"


# Each loader of a file, and the start of its message for a path it refuses.
LOADERS = [
    ("TLEInterface.load_file", lambda p: T.load_file(p), ""),
    ("SensorInterface.load_file", lambda p: SEN.load_file(p), ""),
    ("ObsInterface.load_file", lambda p: OBS.load_file(p), "Error loading B3 file: {path}: "),
    ("MainInterface.load_from_file", lambda p: _wendrel.MainInterface().load_from_file(p), ""),
    ("EnvironmentInterface.load_from_file", lambda p: _wendrel.EnvironmentInterface().load_from_file(p),
     "Failed to load environment from file: {path}: "),
]


@pytest.mark.parametrize("name,load,prefix", LOADERS, ids=[l[0] for l in LOADERS])
def test_a_path_longer_than_a_native_text_is_refused_not_cut(empty_stores, tmp_path, name, load, prefix):
    # Cut to its first 512 bytes the path named the decoy, whose set was
    # stored in place of the file's; without a decoy the file "did not exist".
    real = long_path(tmp_path, 565)
    real.write_text(ISS_1 + "\n" + ISS_2 + "\n")
    decoy = pathlib.Path(str(real)[:512])
    decoy.write_text(DECOY_1 + "\n" + DECOY_2 + "\n")
    with pytest.raises(RuntimeError) as caught:
        load(str(real))
    assert str(caught.value) == prefix.format(path=real) + too_long(real)
    assert T.get_count() == 0


def test_a_path_of_512_bytes_is_handed_over_whole(empty_stores, tmp_path):
    path = long_path(tmp_path, 512)
    path.write_text(ISS_1 + "\n" + ISS_2 + "\n")
    assert T.load_file(str(path)) == 1


@pytest.mark.parametrize("parse,what", [(SEN.load_card, "Sensor card"), (OBS.parse_line, "B3 card")])
def test_a_card_longer_than_a_native_text_is_refused_not_cut(empty_stores, parse, what):
    # Cut, a card's trailing fields (a sensor description beyond byte 512,
    # text after the blanks that end a B3 card) would be dropped unread.
    card = (DATA / ("sen_sample.txt" if what == "Sensor card" else "obs_b3_sample.txt")).read_text().splitlines()[0]
    long_card = card + " " * (520 - len(card)) + "x"
    with pytest.raises(RuntimeError, match=f"^{what} is 521 bytes long, more than the 512 bytes"):
        parse(long_card)
    assert SEN.get_count() == 0


STORE_LOADERS = [("TleLoadFile", T.load_file, ""), ("SensorLoadFile", SEN.load_file, ""),
                 ("ObsLoadFile", OBS.load_file, "Error loading B3 file: {path}: ")]


@pytest.mark.parametrize("who,load,prefix", STORE_LOADERS, ids=[s[0] for s in STORE_LOADERS])
def test_a_file_that_cannot_be_opened_says_why(empty_stores, tmp_path, who, load, prefix):
    loop = tmp_path / "loop"
    loop.symlink_to(loop)
    folder = tmp_path / "folder"
    folder.mkdir()
    for path, why in [(loop, "cannot be opened (Too many levels of symbolic links)"),
                      (tmp_path / "missing", "does not exist"), (tmp_path / "missing" / "x", "does not exist"),
                      (folder, "is not a regular file")]:
        with pytest.raises(RuntimeError) as caught:
            load(str(path))
        assert str(caught.value) == prefix.format(path=path) + f'{who}: the file "{path}" {why}.'


def test_a_file_without_read_permission_says_so(tmp_path):
    # Root reads any file: the loads run in a forked child that drops the
    # privilege (as nobody, to whom the test's folder is closed); others
    # meet a file without read permission.
    path = tmp_path / "closed.tle"
    path.write_text(ISS_1 + "\n" + ISS_2 + "\n")
    os.chmod(path, 0)
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:  # the child: no pytest machinery, just the loads
        try:
            os.close(read_end)
            if os.geteuid() == 0:
                os.setgid(65534)
                os.setuid(65534)
            said = []
            for load in (T.load_file, SEN.load_file, OBS.load_file):
                try:
                    load(str(path))
                except RuntimeError as e:
                    said.append(str(e))
            os.write(write_end, "\n".join(said).encode())
        finally:
            os._exit(0)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        said = pipe.read().decode().splitlines()
    os.waitpid(pid, 0)
    reason = f'the file "{path}" cannot be opened (Permission denied).'
    assert said == [f"TleLoadFile: {reason}", f"SensorLoadFile: {reason}",
                    f"Error loading B3 file: {path}: ObsLoadFile: {reason}"]


@pytest.mark.parametrize("store,who,message", [
    (T, "TleGetLoaded", "Invalid order {order} (expected 0, 1, 2 or 9)."),
    (SEN, "SensorGetLoaded", "unknown order {order} (0 ascending, 1 descending, 2 read order, 9 quick)."),
    (OBS, "ObsGetLoaded", "unknown order {order} (0 ascending, 1 descending, 2 read order, 9 quick)."),
], ids=["TLEInterface", "SensorInterface", "ObsInterface"])
def test_get_keys_refuses_an_order_the_store_does_not_know(empty_stores, store, who, message):
    # A zero key per item came back before, as if the call had succeeded.
    T.load_lines(ISS_1, ISS_2)
    SEN.load_file(str(DATA / "sen_sample.txt"))
    OBS.load_file(str(DATA / "obs_b3_sample.txt"))
    assert all(store.get_keys(order) for order in (0, 1, 2, 9))
    for order in (5, 3, -1, 2**31 - 1):
        with pytest.raises(RuntimeError) as caught:
            store.get_keys(order)
        assert str(caught.value) == f"{who}: " + message.format(order=order)
    store.clear()
    with pytest.raises(RuntimeError):
        store.get_keys(5)
