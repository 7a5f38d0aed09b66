#!/usr/bin/env python3
"""Qtractor lists plug-ins through a scanner process of its own that loads each one with a bare
host offering no extension, and its plug-in list says from that answer whether a plug-in has an
editor. This check runs the scanner of Debian's qtractor package on the built Selkor.clap and
expects Selkor to be listed with "GUI" among its flags.

Usage: qtractor_scan_check.py <Selkor.clap>

Without the qtractor package it is skipped (exit code 77, which CTest reports as skipped)."""

import glob
import os
import subprocess
import sys
import tempfile

SKIPPED = 77
CLAP = sys.argv[1]


def find_scanner():
    for pattern in ("/usr/lib/*/qtractor/qtractor_plugin_scan", "/usr/lib/qtractor/qtractor_plugin_scan",
                    "/usr/libexec/qtractor/qtractor_plugin_scan"):
        for path in sorted(glob.glob(pattern)):
            if os.access(path, os.X_OK):
                return path
    return None


def main():
    scanner = find_scanner()

    if scanner is None:
        print("skipped: Qtractor's CLAP scanner (qtractor_plugin_scan) is not installed; "
              "apt-get install qtractor to run this check")
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="selkor-qtractor-scan-") as home:
        # The scanner reads "<type>:<file>" lines and prints one line per plug-in:
        # CLAP|name|audio ins:outs|midi ins:outs|controls in:out|flags|file|index|id
        environment = dict(os.environ, HOME=home)
        run = subprocess.run([scanner], input="CLAP:" + CLAP + "\n", capture_output=True, text=True,
                             env=environment, timeout=120)

    listed = [line.split("|") for line in run.stdout.splitlines() if line.startswith("CLAP|")]

    if run.returncode != 0 or len(listed) != 1 or len(listed[0]) < 9:
        print("The scanner did not list Selkor once (exit code %d):\n%s\n%s"
              % (run.returncode, run.stdout, run.stderr[-2000:]))
        return 1

    fields = listed[0]
    flags = fields[5].split(",")
    print("qtractor_plugin_scan: " + "|".join(fields))

    if fields[1] != "Selkor" or fields[3] != "1:1":
        print("Listed as %r with MIDI %s; expected Selkor with one MIDI input and output." % (fields[1], fields[3]))
        return 1

    if "GUI" not in flags:
        print("No GUI flag (%s): a host that probes plug-ins would offer no editor for Selkor." % fields[5])
        return 1

    return 0


if __name__ == "__main__":
    sys.exit(main())
