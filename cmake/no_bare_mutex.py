"""python no_bare_mutex.py [--stamp FILE] [--root DIR] [--allow FILE]... SOURCE...

Fails, naming each file and line, when a source of the libraries declares a
mutex of its own from the standard library or POSIX threads: an object (a
member, a namespace-scope or static object, a local, an element or a
wrapped value such as NeverDestroyed<std::mutex>) of std::mutex,
std::recursive_mutex, std::timed_mutex, std::recursive_timed_mutex,
std::shared_mutex, std::shared_timed_mutex or pthread_mutex_t. Every mutex
of the libraries guards process-wide state and is a hestal::ProcessMutex,
which registers itself for fork and is never destroyed (hestal_internal.hpp).
References and pointers, the lock types over a mutex, comments and texts
declare none. An --allow file is not read (the fork handlers' own mutexes,
which the handlers take themselves). Files are named relative to the root
when given. Touches the stamp when nothing is found.
"""
import argparse
import pathlib
import re
import sys

# Comments, string and character literals, each replaced by blanks that keep
# its line ends (so that line numbers stay right).
_NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
# A lock type over a mutex type: lock_guard<std::mutex> declares no mutex.
_LOCK_TYPE = re.compile(r'\b(?:lock_guard|unique_lock|scoped_lock|shared_lock)\s*<[^<>;]*>')
_MUTEX = r'(?:\bstd\s*::\s*(?:recursive_timed_|recursive_|timed_|shared_timed_|shared_)?mutex|\bpthread_mutex_t)\b'
# The type, maybe as a template argument (closing brackets, further
# arguments), then a declared name: a declaration of an object of it.
_DECLARATION = re.compile(_MUTEX + r'(?:\s*[>,][^;{}()&*]*?)?\s+(?:const\s+)?[A-Za-z_]\w*\s*[;{=\[,(]')

MESSAGE = ("declares a mutex of its own; every mutex of the libraries guards process-wide state and is a "
           "hestal::ProcessMutex (hestal_internal.hpp), which registers itself for fork and is never destroyed")


def blank(match):
    return re.sub(r'[^\n]', ' ', match.group(0))


def declarations(text):
    """(line number, line) of each mutex declared in a C++ source text."""
    code = _LOCK_TYPE.sub(blank, _NOT_CODE.sub(blank, text))
    lines = text.splitlines()
    found = []
    for m in _DECLARATION.finditer(code):
        number = code.count("\n", 0, m.start()) + 1
        found.append((number, lines[number - 1].strip() if number <= len(lines) else ""))
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stamp")
    parser.add_argument("--root")
    parser.add_argument("--allow", action="append", default=[])
    parser.add_argument("sources", nargs="*")
    args = parser.parse_args(argv)
    allowed = {pathlib.Path(a).resolve() for a in args.allow}
    refused = []
    for source in args.sources:
        path = pathlib.Path(source)
        if path.resolve() in allowed:
            continue
        shown = path.resolve().relative_to(pathlib.Path(args.root).resolve()) if args.root else path
        for number, line in declarations(path.read_text(encoding="utf-8", errors="replace")):
            refused.append(f"{shown}:{number}: {line}")
    if refused:
        print("\n".join(refused), file=sys.stderr)
        print(f"{len(refused)} source line(s) above {MESSAGE}.", file=sys.stderr)
        return 1
    if args.stamp:
        pathlib.Path(args.stamp).touch()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
