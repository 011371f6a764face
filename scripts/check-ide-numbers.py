#!/usr/bin/env python3
"""The IDE protocol's numbers are spelled in driver/include/zelkar/ide_protocol.h
only. Fails, naming file and line, where the driver, the tests, the fuzzers or
the benchmarks write instead
  - an export called with a literal code that the header names
    (AG_GoStep(4, ...) for AG_GoStep(kGoStepGo, ...)); codes the header does
    not name stay literal: they are the unknown codes tests try on purpose;
  - a target address with its memory space spelled out (0xFF001234 for
    CodeAddress(0x1234)).

  check-ide-numbers.py SOURCE_DIR
"""
import os
import re
import sys

HEADER = "driver/include/zelkar/ide_protocol.h"
SCANNED = ["driver", "tests", "fuzz", "bench"]
SKIPPED = {
    HEADER,
    # Intel HEX's own 32-bit addresses, not target addresses.
    "tests/native/hexfile/intel_hex_test.cpp",
    "tests/native/hexfile/oracle_test.cpp",
}
# The export and the header's enum its first argument takes.
EXPORT_CODES = {
    "AG_Init": "InitItem",
    "AG_GoStep": "GoStepCode",
    "AG_MemAcc": "MemAccCode",
    "AG_MemAtt": "MemAttCode",
    "AG_RegAcc": "RegAccCode",
    "AG_AllReg": "RegAccCode",
    "AG_BpInfo": "BpInfoCode",
    "AG_BreakFunc": "BreakFuncCode",
    "AG_HistFunc": "HistoryQuery",
    "DllUv3Cap": "CapabilityCode",
}


def named_values(header_text):
    """Enum name -> the values its enumerators give."""
    values = {}
    for name, body in re.findall(r"enum\s+(\w+)\s*:\s*[\w:]+\s*\{(.*?)\};", header_text, re.S):
        body = re.sub(r"//[^\n]*", "", body)
        values[name] = {int(v, 0) for v in re.findall(r"\bk\w+\s*=\s*(-?(?:0x[0-9A-Fa-f]+|\d+))", body)}
    return values


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(os.path.join(root, HEADER), encoding="utf-8") as f:
        values = named_values(f.read())
    missing = [enum for enum in EXPORT_CODES.values() if not values.get(enum)]
    if missing:
        print(f"{HEADER}: no values found for {', '.join(missing)}")
        return 1
    call = re.compile(r"\b(" + "|".join(EXPORT_CODES) + r")\(\s*(0x[0-9A-Fa-f]+|\d+)[uU]?\s*[,)]")
    spaced = re.compile(r"\b0x(?:FF|FE|F0|F3|01)[0-9A-Fa-f]{6}[uU]?\b", re.I)
    found = 0
    for top in SCANNED:
        for folder, folders, files in os.walk(os.path.join(root, top)):
            # Installed JavaScript packages (the real VS Code stage's) are not ours.
            folders[:] = [name for name in folders if name != "node_modules"]
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".c")):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                if relative in SKIPPED:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines = f.read().splitlines()
                for number, line in enumerate(lines, 1):
                    for export, literal in call.findall(line):
                        if int(literal, 0) in values[EXPORT_CODES[export]]:
                            print(f"{relative}:{number}: {export}({literal}: use the header's name")
                            found += 1
                    for literal in spaced.findall(line):
                        if literal.lower().rstrip("u") != "0xffffffff":
                            print(f"{relative}:{number}: {literal}: use CodeAddress() and its kin")
                            found += 1
    if found:
        print(f"{found} IDE protocol number(s) spelled outside {HEADER}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
