#!/usr/bin/env python3
"""Writes a melodic model that always plays the same three lines in turn, from the first: note 60
accented, note 61 sliding, then a muted note 62. The MONO lane tests read it.

Run:  python3 write_mono_lane_model.py OUTPUT_FILE
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_trained_models import model_bytes, train  # noqa: E402

LINES = "%s!1$0#1\n%s!0$1#1\n%s!0$0#0\n" % (chr(46 + 60), chr(46 + 61), chr(46 + 62))


def main(path):
    # One start context: the one that ends the third line, so sampling begins with the first.
    starts, entries = train(LINES * 4, start_count=1)

    with open(path, "wb") as out:
        out.write(model_bytes(starts, entries))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: write_mono_lane_model.py OUTPUT_FILE")

    main(sys.argv[1])
