#!/usr/bin/env python3
"""Runs the preset maker into a fresh temporary folder and compares what it writes with the
shipped factory presets. The times a file and its rolls were made (the attributes "date",
"generated" and "at", and the time stamp in a melodic line's name) differ from run to run and are
left out; everything else must be the same text. A difference means a grammar, a style, the
state's layout or the maker changed: run the maker into resources/Presets/Factory and commit its
output with the change.

Run:  python3 reproduce_presets.py MAKER FACTORY_FOLDER
"""

import os
import re
import subprocess
import sys
import tempfile

TIMES = re.compile(r'\b(date|generated|at)="[^"]*"')
STAMPED_NAME = re.compile(r'Selkor - \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d+[^" ]*')


def without_times(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()

    return STAMPED_NAME.sub("Selkor - (time)", TIMES.sub(r'\1=""', text))


def first_difference(a, b):
    for number, (left, right) in enumerate(zip(a.splitlines(), b.splitlines()), start=1):
        if left != right:
            return "line %d: %r against %r" % (number, left.strip()[:100], right.strip()[:100])

    return "one file is longer"


def main(maker, shipped):
    with tempfile.TemporaryDirectory() as folder:
        result = subprocess.run([maker, folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

        if result.returncode != 0:
            print(result.stdout)
            print("the preset maker failed with status %d" % result.returncode)
            return 1

        written = sorted(n for n in os.listdir(folder) if n.endswith(".slk"))
        kept = sorted(n for n in os.listdir(shipped) if n.endswith(".slk"))
        faults = []

        if written != kept:
            faults.append("the maker writes %s, the folder holds %s" % (written, kept))

        for name in written:
            if name not in kept:
                continue

            made, shipped_text = without_times(os.path.join(folder, name)), without_times(os.path.join(shipped, name))

            if made != shipped_text:
                faults.append("%s differs from the shipped file, %s" % (name, first_difference(made, shipped_text)))

        for fault in faults:
            print(fault)

        if faults:
            print("run the preset maker into %s and commit its output" % shipped)
            return 1

        print("%d factory presets reproduced" % len(written))
        return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: reproduce_presets.py MAKER FACTORY_FOLDER")

    sys.exit(main(sys.argv[1], sys.argv[2]))
