"""Runs the fuzz harnesses of build/fuzz/bin one after the other, each for a
given number of seconds, from seed corpora gathered here (seeds/, the
repository's samples and tests/data, python-sgp4's verification file when it
is installed, a cut of the DE405 export and of the time-constants table) and
the dictionary cards.dict. Inputs that crash, leak, trip a sanitizer, run
out of memory or time are kept in build/fuzz/findings/.

    python tests/fuzz/run.py [--seconds 60] [--build build/fuzz] [harness ...]

(`make fuzz SECONDS=60` builds the harnesses and runs this.) The exit
status is 1 when any harness left a finding.
"""
import argparse
import gzip
import os
import pathlib
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
SHARED = ROOT.parent / "shared" / "data"


def pairs(text):
    """The two-line sets of an element-set file, one text each."""
    lines = [l for l in text.splitlines() if l[:2] in ("1 ", "2 ")]
    return ["\n".join(lines[i:i + 2]) for i in range(0, len(lines) - 1, 2)
            if lines[i].startswith("1 ") and lines[i + 1].startswith("2 ")]


def records(text):
    return [l for l in text.splitlines() if l.strip() and not l.startswith(("#", "*"))]


def sgp4_verification():
    try:
        import sgp4
    except ImportError:
        return ""
    p = pathlib.Path(sgp4.__file__).parent / "SGP4-VER.TLE"
    return p.read_text() if p.is_file() else ""


def de405_cut(nrecords=3):
    """The DE405 header and its first records, when the export is at hand."""
    p = SHARED / "JPLcon_1950_2050.405.gz"
    if not p.is_file():
        return ""
    out, seen = [], 0
    with gzip.open(p, "rt") as f:
        for line in f:
            fields = line.split()
            if out and len(fields) == 2 and fields[1] == "1018" and "GROUP" not in line:
                seen += 1
                if seen > nrecords:
                    break
            out.append(line)
    return "".join(out)


def header_of(text):
    at = text.find("GROUP   1070")
    return text[:text.find("\n", at) + 1] if at >= 0 else ""


def tcon_cut():
    lines = (ROOT / "assets" / "time_constants.dat").read_text().splitlines(keepends=True)
    body = [l for l in lines if not l.startswith("#")]
    return "".join(lines[:8] + body[:20] + body[3650:3670] + body[-20:])


def seeds():
    """Seed inputs of every harness: name -> {file name: text}."""
    elsets = (ROOT / "examples" / "elsets.tle").read_text()
    ver = sgp4_verification()
    b3 = (ROOT / "tests" / "data" / "obs_b3_sample.txt").read_text()
    sen = (ROOT / "tests" / "data" / "sen_sample.txt").read_text()
    small = (ROOT / "tests" / "data" / "jpl_small.405").read_text()
    de = de405_cut()
    tcon = tcon_cut()
    s = {
        "tle_lines": {f"pair{i}": p for i, p in enumerate(pairs(elsets) + pairs(ver)[:40])},
        "tle_file": {"elsets.tle": elsets, "SGP4-VER.TLE": ver},
        "b3_card": {f"card{i}": c for i, c in enumerate(records(b3))},
        "b3_file": {"obs_b3_sample.txt": b3},
        "sensor_card": {f"card{i}": c for i, c in enumerate(records(sen))},
        "sensor_file": {"sen_sample.txt": sen},
        "tcon_file": {"time_constants_cut.dat": tcon},
        "jpl_header": {"small": header_of(small), "de405": header_of(de)},
        "jpl_file": {"jpl_small.405": small, "de405_cut.405": de},
        "sgp4_load_file": {"elsets.tle": elsets},
    }
    for d in (HERE / "seeds").iterdir():
        s.setdefault(d.name, {}).update({f.name: f.read_text() for f in d.iterdir()})
    s["load_propagate"] = dict(s["sgp4_load_file"], **{"SGP4-VER.TLE": "\n".join(pairs(ver)[:60])},
                               **{f"csv_{k}": v for k, v in s.get("csv_line", {}).items()})
    s["numeric"] = numeric_seeds()
    return {name: {k: v for k, v in files.items() if v} for name, files in s.items()}


def numeric_seeds(count=48, size=400):
    """Inputs of the numeric harness: fixed runs of pseudo-random bytes, from
    which it reads its choice of calls and their values."""
    import random
    return {f"run{k}": random.Random(k).randbytes(size) for k in range(count)}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--build", type=pathlib.Path, default=ROOT / "build" / "fuzz")
    ap.add_argument("harness", nargs="*")
    args = ap.parse_args()
    bins = sorted((args.build / "bin").glob("fuzz_*"))
    names = [b.name[len("fuzz_"):] for b in bins]
    chosen = args.harness or names
    unknown = set(chosen) - set(names)
    if unknown:
        sys.exit(f"no harness {', '.join(sorted(unknown))} in {args.build / 'bin'} (have {', '.join(names)})")
    all_seeds = seeds()
    env = dict(os.environ,
               ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:" + os.environ.get("ASAN_OPTIONS", ""),
               UBSAN_OPTIONS="print_stacktrace=1:" + os.environ.get("UBSAN_OPTIONS", ""))
    found = []
    for name in chosen:
        seed_dir = args.build / "seeds" / name
        corpus = args.build / "corpus" / name
        findings = args.build / "findings"
        for d in (seed_dir, corpus, findings):
            d.mkdir(parents=True, exist_ok=True)
        for fname, content in all_seeds.get(name, {}).items():
            if isinstance(content, bytes):
                (seed_dir / fname).write_bytes(content)
            else:
                (seed_dir / fname).write_text(content)
        before = set(findings.glob(f"{name}-*"))
        cmd = [str(args.build / "bin" / f"fuzz_{name}"), f"-max_total_time={args.seconds}",
               f"-dict={HERE / 'cards.dict'}", "-rss_limit_mb=1024", "-malloc_limit_mb=64",
               "-timeout=10", "-print_final_stats=1", f"-artifact_prefix={findings}/{name}-",
               str(corpus), str(seed_dir)]
        print(f"== {name}: {args.seconds} s", flush=True)
        log = args.build / "logs" / f"{name}.log"
        log.parent.mkdir(exist_ok=True)
        with open(log, "w") as out:
            rc = subprocess.run(cmd, env=env, stdout=out, stderr=subprocess.STDOUT).returncode
        new = sorted(set(findings.glob(f"{name}-*")) - before)
        stats = [l.strip() for l in log.read_text(errors="replace").splitlines()
                 if l.startswith(("stat::number_of_executed_units", "SUMMARY", "==", "#")) and
                 ("DONE" in l or "SUMMARY" in l or "executed" in l or "ERROR" in l)]
        for line in stats[-3:]:
            print("   ", line)
        if rc != 0 or new:
            found.append(name)
            print(f"    finding (exit {rc}): {', '.join(str(p) for p in new) or 'see ' + str(log)}")
    print("findings in: " + ", ".join(found) if found else "no findings")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
