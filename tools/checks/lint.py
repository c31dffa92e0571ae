"""What the tools/check_*.sh lints share: the sources they read, the self-test that plants faults in scratch trees
before a lint is trusted, and the verdict it prints.

A lint is a function check(root) -> (faults, count) over a checkout at `root`, each fault a "path:line: what" text.
"""

import os
import sys
import tempfile


def sources(root, suffixes):
    """(path relative to root, text) of every file under root/app whose name ends with one of `suffixes`, in a
    stable order."""
    for folder, _, names in sorted(os.walk(os.path.join(root, "app"))):
        for fname in sorted(names):
            if fname.endswith(suffixes):
                path = os.path.join(folder, fname)
                with open(path, encoding="utf-8", errors="replace") as f:
                    yield os.path.relpath(path, root).replace(os.sep, "/"), f.read()


def scan(root, suffixes, count_of, faults_of):
    """(sorted faults, count) over the sources: `count_of(text)` is what a file adds to the count of what the lint
    saw, `faults_of(text)` yields (line, what) for each fault in it."""
    faults, count = [], 0
    for rel, text in sources(root, suffixes):
        count += count_of(text)
        faults += [f"{rel}:{line}: {what}" for line, what in faults_of(text)]
    return sorted(faults), count


def _write(root, files):
    for rel, content in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content)


def self_test(name, check, clean, planted, fault_file="Fault."):
    """Runs `check` on a scratch tree of the `clean` files ({path: text}), which must pass, and on that tree with
    each entry of `planted` ({kind: {path: text}}) laid over it, which must be reported: by exactly one fault in a
    file whose name holds `fault_file`, or by any fault when `fault_file` is None. Exits with 2 when one is missed;
    answers the number of planted kinds."""
    failures = []
    for kind, extra in [("clean", None)] + list(planted.items()):
        with tempfile.TemporaryDirectory() as tmp:
            _write(tmp, {**clean, **(extra or {})})
            found, _ = check(tmp)
            if extra is None:
                missed = bool(found)
            elif fault_file is None:
                missed = not found
            else:
                missed = len(found) != 1 or fault_file not in found[0]
            if missed:
                failures.append(f"{kind}: {'reported ' + '; '.join(found) if found else 'not reported'}")
    if failures:
        print(f"{name}: the self-test failed:", file=sys.stderr)
        for failure in failures:
            print("  " + failure, file=sys.stderr)
        sys.exit(2)
    return len(planted)


def verdict(name, faults, advice, summary):
    """Prints the faults after `advice` and exits with 1, or prints "name: ok (summary)"."""
    if faults:
        print(f"{name}: {advice}:", file=sys.stderr)
        for fault in faults:
            print("  " + fault, file=sys.stderr)
        sys.exit(1)
    print(f"{name}: ok ({summary})")
