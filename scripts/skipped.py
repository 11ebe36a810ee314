#!/usr/bin/env python3
"""The tests ctest skipped and why, from the JUnit files of the test runs.

usage: skipped.py NAME=JUNIT-FILE...   (NAME: the run, e.g. build-test)

A GoogleTest skip gives the message after its "Skipped" line; a script
test (exit code 77) the last line it wrote. A test skipped the same way in
several runs is listed once, with the runs named.
"""
import re
import sys
import xml.etree.ElementTree as ET


def reason(out, fallback):
    lines = [l.strip() for l in (out or "").splitlines()]
    for i, l in enumerate(lines):
        if re.search(r":\d+: Skipped$", l) or l == "Skipped":
            why = []
            for m in lines[i + 1:]:
                if m.startswith("[") or m.startswith("Google Test trace:"):
                    break
                if m:
                    why.append(m)
            if why:
                return "; ".join(why)
    text = [l for l in lines if l and not l.startswith("QStandardPaths:")]
    return text[-1] if text else fallback


def main(args):
    found = {}  # (test, why) -> runs
    for arg in args:
        run, _, path = arg.partition("=")
        try:
            root = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as e:
            print(f"{run}: no test results ({e})", file=sys.stderr)
            continue
        for case in root.iter("testcase"):
            skipped = case.find("skipped")
            if skipped is None:
                continue
            why = reason(case.findtext("system-out"), skipped.get("message", ""))
            if len(why) > 200:
                why = why[:197] + "..."
            found.setdefault((case.get("name"), why), []).append(run)
    if not found:
        print("No test was skipped.")
        return 0
    print(f"Skipped tests ({len(found)}) and why:")
    for (name, why), runs in sorted(found.items()):
        print(f"  {name} [{', '.join(runs)}]: {why}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
