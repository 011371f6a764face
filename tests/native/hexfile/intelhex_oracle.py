#!/usr/bin/env python3
"""Reads a HEX file with python3-intelhex and prints what it holds, for the
oracle test to compare with our reader:

    segment START END     contiguous data [START, END), hex
    byte ADDRESS VALUE    every data byte, hex

Exit 3 when the intelhex module is missing, 1 when intelhex rejects the file.
"""
import sys

try:
    import intelhex
except ImportError:
    print("python3-intelhex is not installed for " + sys.executable)
    sys.exit(3)


def main():
    try:
        ih = intelhex.IntelHex(sys.argv[1])
    except Exception as e:  # the oracle's own complaint, shown by the test
        print("intelhex: %s" % e)
        return 1
    out = []
    for start, end in ih.segments():
        out.append("segment %X %X" % (start, end))
    for address, value in sorted((k, v) for k, v in ih.todict().items() if isinstance(k, int)):
        out.append("byte %X %X" % (address, value))
    sys.stdout.write("\n".join(out) + "\n")
    return 0


sys.exit(main())
