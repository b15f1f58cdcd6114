#!/usr/bin/env python3
"""Plants faults in the sources one at a time and runs the fast tests that
should catch each: a test suite is only as good as the faults it catches.

For each fault of the list (tests/planted_faults.txt): its text is replaced
in its file, its targets are rebuilt in the given build folder, its tests
run (ctest -R), and the file is put back. A fault is caught when a test
fails. At the end the targets are rebuilt from the sources as they are.

    tests/plant_faults.py BUILD [--sample N] [--seed S] [--only NAME]...

Exit status: 0 every fault planted was caught; 1 one was missed, did not
build, or no longer matches its file (the list is kept with the code);
2 a bad option or list.
"""

import argparse
import os
import random
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIELDS = ("file", "build", "tests", "replace", "with")


def read_list(path):
    """The faults of the list: a "fault: NAME" line, then one line for each
    of the other fields; '#' begins a comment line."""
    faults = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            key, sep, value = line.partition(": ")
            if not sep:
                raise ValueError(f"{path}:{number}: not 'field: value'")
            if key == "fault":
                faults.append({"name": value, "line": number})
            elif key in FIELDS and faults and key not in faults[-1]:
                faults[-1][key] = value
            else:
                raise ValueError(f"{path}:{number}: '{key}' is not a field here")
    for f in faults:
        missing = [k for k in FIELDS if k not in f]
        if missing:
            raise ValueError(f"{path}:{f['line']}: fault {f['name']} lacks {', '.join(missing)}")
    return faults


def run(command, log):
    """Runs a command with its output in the log; its exit status."""
    with open(log, "ab") as out:
        return subprocess.call(command, stdout=out, stderr=subprocess.STDOUT, cwd=ROOT)


def plant(fault, build, log):
    """Plants one fault; 'caught', 'missed', 'stale' or 'does not build'."""
    path = os.path.join(ROOT, fault["file"])
    with open(path, "rb") as source:
        original = source.read()
    before = fault["replace"].encode("utf-8")
    if original.count(before) != 1:
        return "stale"
    try:
        with open(path, "wb") as source:
            source.write(original.replace(before, fault["with"].encode("utf-8")))
        if run(["cmake", "--build", build, "-j2", "--target"] + fault["build"].split(), log) != 0:
            return "does not build"
        failed = run(["ctest", "--test-dir", build, "-R", fault["tests"], "--timeout", "120",
                      "--no-tests=error"], log)
        return "caught" if failed != 0 else "missed"
    finally:
        # Put back with a new time, so that the next build makes the
        # targets from it again.
        with open(path, "wb") as source:
            source.write(original)


def main():
    parser = argparse.ArgumentParser(description="Plant faults and see the tests catch them.")
    parser.add_argument("build", help="a configured build folder of this source tree")
    parser.add_argument("--list", default=os.path.join(ROOT, "tests", "planted_faults.txt"))
    parser.add_argument("--sample", type=int, default=0, help="plant only N faults, drawn by the seed")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--only", action="append", default=[], help="plant only the fault of this name")
    options = parser.parse_args()
    try:
        faults = read_list(options.list)
    except (OSError, ValueError) as error:
        print(f"plant_faults: {error}", file=sys.stderr)
        return 2
    if options.only:
        unknown = set(options.only) - {f["name"] for f in faults}
        if unknown:
            print(f"plant_faults: no fault named {', '.join(sorted(unknown))}", file=sys.stderr)
            return 2
        faults = [f for f in faults if f["name"] in options.only]
    if 0 < options.sample < len(faults):
        seed = options.seed if options.seed is not None else random.SystemRandom().randrange(1 << 32)
        print(f"a sample of {options.sample} of {len(faults)} faults, seed {seed}")
        faults = random.Random(seed).sample(faults, options.sample)
    build = os.path.abspath(options.build)
    log = os.path.join(build, "plant_faults.log")
    open(log, "wb").close()
    # Interrupted, the fault in hand is put back by plant()'s finally.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(130))
    outcomes = {}
    for fault in faults:
        started = time.monotonic()
        outcome = plant(fault, build, log)
        outcomes[fault["name"]] = outcome
        print(f"{outcome:>14}  {fault['name']} ({fault['file']}; {time.monotonic() - started:.0f} s)", flush=True)
    targets = sorted({t for f in faults for t in f["build"].split()})
    if targets and run(["cmake", "--build", build, "-j2", "--target"] + targets, log) != 0:
        print(f"plant_faults: the targets do not build again from the sources as they are (see {log})")
        return 1
    bad = [name for name, outcome in outcomes.items() if outcome != "caught"]
    print(f"{len(outcomes) - len(bad)} of {len(outcomes)} planted faults caught")
    if bad:
        print(f"not caught: {', '.join(bad)} (the builds and tests are in {log})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
