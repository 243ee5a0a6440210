#!/usr/bin/env python3
"""Summarises `llvm-cov export` of the fuzz targets' kept corpus (scripts/fuzz --coverage).

Prints the line coverage of each area the fuzz targets exist to reach and, per area, the
functions the corpus never runs.

    fuzz/coverage_summary.py EXPORT.json SOURCE_ROOT
"""
import json
import os
import subprocess
import sys

# Areas by path prefix under the source root, in the order they are shown.
AREAS = [
    ("devlink/", "the wire: frames, readers, link, channels, socket"),
    ("operations/", "search and setting sequences, forms"),
    ("commission/plan_", "plan reader and plan check"),
    ("commission/", "the rest of commissioning"),
    ("diagnosis/", "diagnostics"),
    ("sim/", "the simulator"),
]


def area_of(path):
    for prefix, _ in AREAS:
        if path.startswith(prefix):
            return prefix
    return None


def demangled(names):
    """The C++ names of mangled symbols, as c++filt gives them (the names themselves without it)."""
    try:
        result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True,
                                text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return names
    return result.stdout.split("\n")[: len(names)]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: coverage_summary.py EXPORT.json SOURCE_ROOT")
    with open(sys.argv[1], encoding="utf-8") as handle:
        export = json.load(handle)
    root = os.path.realpath(sys.argv[2]) + os.sep
    lines = {prefix: [0, 0] for prefix, _ in AREAS}
    never = {prefix: [] for prefix, _ in AREAS}
    for data in export["data"]:
        for entry in data["files"]:
            path = os.path.realpath(entry["filename"])
            if not path.startswith(root):
                continue
            area = area_of(path[len(root):])
            if area is None:
                continue
            summary = entry["summary"]["lines"]
            lines[area][0] += summary["covered"]
            lines[area][1] += summary["count"]
        for function in data["functions"]:
            names = [os.path.realpath(name) for name in function["filenames"]]
            if not names or not names[0].startswith(root):
                continue
            area = area_of(names[0][len(root):])
            if area is None or function["count"] != 0:
                continue
            never[area].append((names[0][len(root):], function["name"]))
    print(f"{'area':<20} {'lines':>14} {'covered':>8}")
    for prefix, title in AREAS:
        covered, count = lines[prefix]
        share = f"{100.0 * covered / count:.1f} %" if count else "no target"
        print(f"{prefix:<20} {covered:>6} of {count:<6} {share:>8}  {title}")
    for prefix, _ in AREAS:
        if not never[prefix]:
            continue
        print(f"\nnever run in {prefix}:")
        found = sorted(set(never[prefix]))
        for (path, _), name in zip(found, demangled([name for _, name in found])):
            print(f"  {path}: {name}")


if __name__ == "__main__":
    main()
