"""Address keys of libhestal: the live-block table, lookups of unknown keys,
and the family's per-thread last-error and information texts."""
import ctypes
import random
import threading

import pytest

from nativelib import buf, declare, last_error, text

I64 = ctypes.c_int64


class DmaBlock(ctypes.Structure):
    _fields_ = [("self", ctypes.c_int64), ("kind", ctypes.c_int32), ("pad", ctypes.c_int32),
                ("storeslot", ctypes.c_void_p), ("reserved", ctypes.c_int64),
                ("satslot", ctypes.c_void_p), ("otherslot", ctypes.c_void_p)]


BP = ctypes.POINTER(DmaBlock)


@pytest.fixture(scope="module")
def h(hestal):
    declare(hestal, "isdma", ctypes.c_int, I64)
    declare(hestal, "keytocptr", BP, I64)
    declare(hestal, "satkeytoaddr", I64, I64)
    declare(hestal, "dmaregister", None, BP)
    declare(hestal, "dmaunregister", None, BP)
    declare(hestal, "SetElsetKeyMode", ctypes.c_int, ctypes.c_int)
    declare(hestal, "ResetAllKeyMode", ctypes.c_int)
    declare(hestal, "tracelogerror", None, ctypes.c_void_p, ctypes.c_int)
    declare(hestal, "GetLastErrMsg", None, ctypes.c_void_p)
    declare(hestal, "traceloginfo", None, ctypes.c_void_p, ctypes.c_int)
    declare(hestal, "GetLastInfoMsg", None, ctypes.c_void_p)
    return hestal


@pytest.fixture
def block(h):
    b = DmaBlock()
    b.self = ctypes.addressof(b)
    b.kind = 1
    h.dmaregister(ctypes.pointer(b))
    yield b
    h.dmaunregister(ctypes.pointer(b))


def addr(p):
    return ctypes.cast(p, ctypes.c_void_p).value


def test_registered_block_found(h, block):
    key = ctypes.addressof(block)
    assert addr(h.keytocptr(key)) == key
    assert h.keytocptr(key).contents.kind == 1
    assert h.satkeytoaddr(key) == key == block.self
    assert h.isdma(key) == 1


def test_unregistered_block_maps_to_zero_block(h, block):
    key = ctypes.addressof(block)
    h.dmaunregister(ctypes.pointer(block))
    p = h.keytocptr(key)
    assert addr(p) != key
    assert bytes(p.contents) == bytes(ctypes.sizeof(DmaBlock))
    assert h.satkeytoaddr(key) == 0
    h.dmaregister(ctypes.pointer(block))


@pytest.mark.parametrize("key", [0, -1, 1, 8, 12345, 2**63 - 1, -(2**63), 0x7FFF_FFFF_F000])
def test_arbitrary_keys_never_dereferenced(h, key):
    p = h.keytocptr(key)
    assert bytes(p.contents) == bytes(ctypes.sizeof(DmaBlock))
    assert h.satkeytoaddr(key) == 0


def test_zero_block_stays_zero_after_a_caller_writes_into_it(h):
    p = h.keytocptr(424242)
    p.contents.self = 99
    p.contents.satslot = 1234
    assert bytes(h.keytocptr(424242).contents) == bytes(ctypes.sizeof(DmaBlock))


def test_isdma_follows_mode_and_is_stable_for_registered_keys(h, block):
    key = ctypes.addressof(block)
    h.ResetAllKeyMode()
    try:
        assert h.isdma(key) == 1           # registered: an address key in any mode
        assert h.isdma(5) == 0
        h.SetElsetKeyMode(1)
        assert h.isdma(5) == 1 and h.isdma(key) == 1 and h.isdma(-4) == 1
    finally:
        h.ResetAllKeyMode()


def test_register_null_is_refused(h):
    h.dmaregister(None)
    assert last_error().startswith("dmaregister:")
    h.dmaunregister(None)


def test_concurrent_register_lookup_unregister(h):
    blocks = [DmaBlock() for _ in range(200)]
    errors = []

    def worker(mine):
        rng = random.Random(len(mine))
        for _ in range(30):
            for b in mine:
                h.dmaregister(ctypes.pointer(b))
            for b in rng.sample(mine, len(mine)):
                if addr(h.keytocptr(ctypes.addressof(b))) != ctypes.addressof(b):
                    errors.append("lost")
                h.dmaunregister(ctypes.pointer(b))
                if h.satkeytoaddr(ctypes.addressof(b)) != 0:
                    errors.append("stale")

    threads = [threading.Thread(target=worker, args=(blocks[k::4],)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors


def test_lookups_stay_right_while_the_table_is_replaced(h):
    """Readers of keys registered throughout (and of keys never registered)
    while a writer grows the table past several sizes and shrinks it back,
    so that lookups run inside tables being replaced and freed."""
    size = ctypes.sizeof(DmaBlock)
    stable, never, churn = (DmaBlock * 400)(), (DmaBlock * 400)(), (DmaBlock * 12000)()
    s0, n0 = ctypes.addressof(stable), ctypes.addressof(never)
    for b in stable:
        h.dmaregister(ctypes.pointer(b))
    stop = threading.Event()
    errors = []

    def reader(step):
        while not stop.is_set():
            for i in range(0, 400, step):
                k = s0 + i * size
                if addr(h.keytocptr(k)) != k or h.satkeytoaddr(k) != k:
                    errors.append(("lost", i))
                u = n0 + i * size
                p = h.keytocptr(u)
                if addr(p) == u or p.contents.self != 0 or h.satkeytoaddr(u) != 0:
                    errors.append(("stale", i))

    def writer():
        try:
            for n in (12000, 300, 6000, 12000, 40):
                for b in churn[:n]:
                    h.dmaregister(ctypes.pointer(b))
                for b in churn[:n]:
                    h.dmaunregister(ctypes.pointer(b))
        finally:
            stop.set()

    threads = [threading.Thread(target=reader, args=(s,)) for s in (3, 7)] + [threading.Thread(target=writer)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    try:
        assert not errors
        assert all(h.satkeytoaddr(s0 + i * size) == s0 + i * size for i in range(400))
        assert all(h.satkeytoaddr(ctypes.addressof(b)) == 0 for b in churn)
    finally:
        for b in stable:
            h.dmaunregister(ctypes.pointer(b))
    assert h.satkeytoaddr(s0) == 0


def test_each_thread_reads_the_texts_it_recorded(h):
    """The last-error and information texts are per thread (as errno): each
    thread reads back its own texts, whole, while the others record theirs;
    a thread that has recorded nothing reads empty texts."""
    texts = [bytes([ord("A") + k]) * 512 for k in range(8)] + [b"short message %d" % k for k in range(4)]
    h.tracelogerror(buf("Main: error"), -1)
    h.traceloginfo(buf("Main: note"), -1)
    wrong = []

    def worker(t):
        out = buf()
        h.GetLastErrMsg(out)
        h.GetLastInfoMsg(buf())
        if text(out):
            wrong.append(("fresh thread", text(out)[:40]))
        error, info = ctypes.create_string_buffer(t, 513), ctypes.create_string_buffer(t.lower(), 513)
        for _ in range(5000):
            h.tracelogerror(error, -1)
            h.traceloginfo(info, -1)
            h.GetLastErrMsg(out)
            if bytes(out).split(b"\0", 1)[0] != t:
                wrong.append(("error", bytes(out)[:40]))
            h.GetLastInfoMsg(out)
            if bytes(out).split(b"\0", 1)[0] != t.lower():
                wrong.append(("info", bytes(out)[:40]))

    threads = [threading.Thread(target=worker, args=(t,)) for t in texts]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not wrong
    out = buf()
    h.GetLastErrMsg(out)
    assert text(out) == "Main: error"
    h.GetLastInfoMsg(out)
    assert text(out) == "Main: note"


def test_error_text_bounded_and_length_argument(h):
    raw = ctypes.create_string_buffer(b"E" * 700, 700)
    h.tracelogerror(raw, 700)
    out = buf()
    h.GetLastErrMsg(out)
    assert text(out) == "E" * 512 and bytes(out)[512] == 0
    h.tracelogerror(buf("Proc: message with tail"), 4)
    h.GetLastErrMsg(out)
    assert text(out) == "Proc"
