#!/usr/bin/env python3
"""Runs the model trainer into a fresh temporary folder and compares what it writes with the
shipped models, byte for byte. A difference means a grammar, the chord generator or the trainer
changed: run the trainer into resources/models and commit its output with the change.

Run:  python3 reproduce_models.py TRAINER MODELS_FOLDER
"""

import filecmp
import os
import subprocess
import sys
import tempfile


def main(trainer, shipped):
    with tempfile.TemporaryDirectory() as folder:
        result = subprocess.run([trainer, folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

        if result.returncode != 0:
            print(result.stdout)
            print("the trainer failed with status %d" % result.returncode)
            return 1

        written = sorted(n for n in os.listdir(folder) if n.endswith(".bin"))
        kept = sorted(n for n in os.listdir(shipped) if n.endswith(".bin"))
        faults = []

        if written != kept:
            faults.append("the trainer writes %s, the folder holds %s" % (written, kept))

        for name in written:
            if name in kept and not filecmp.cmp(os.path.join(folder, name), os.path.join(shipped, name), shallow=False):
                faults.append("%s differs from the shipped file" % name)

        for fault in faults:
            print(fault)

        if faults:
            print("run the trainer into %s and commit its output" % shipped)
            return 1

        print("%d model files reproduced" % len(written))
        return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: reproduce_models.py TRAINER MODELS_FOLDER")

    sys.exit(main(sys.argv[1], sys.argv[2]))
