#!/usr/bin/env python3
"""Count the include lines of src/ that run against the floors.

Every folder of src/ stands on a floor (FLOORS, bottom to top).  A file may
include its own floor and the floors below it; an include of a higher floor
runs against the floors and is counted.  A top-level folder whose
subfolders stand on different floors is a folder holding more than one floor
and is counted too.

Run: python3 tools/floors.py [--list] [src]
  --list   print every counted include line (file:line: text)
Exit status 0; the figures go to standard output.
"""
import os
import re
import sys
from collections import defaultdict

# Bottom to top: (floor, folders standing on it).  A folder named with a
# slash is part of a larger folder.  src/main.cpp stands with program/.
FLOORS = [
    ("base", ["support", "os"]),
    ("settings", ["settings"]),
    ("screen", ["ui"]),
    ("toolkit", ["qt"]),
    ("shell", ["shell"]),
    ("frames", ["frames"]),
    ("display", ["display"]),
    ("simulator", ["sim"]),
    ("instrument", ["instrument"]),
    ("corrections", ["corrections"]),
    ("patterns", ["patterns"]),
    ("integration", ["integration"]),
    ("config", ["config"]),
    ("program", ["program", ""]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_table():
    rank = {}
    for level, (_, folders) in enumerate(FLOORS):
        for folder in folders:
            rank[folder] = level
    return rank


def folder_of(path, rank):
    """The longest folder of the table that holds path ('' for src/ itself)."""
    best = None
    for folder in rank:
        if folder == "":
            if "/" not in path and best is None:
                best = ""
        elif path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main(argv):
    listing = "--list" in argv
    args = [a for a in argv if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "src")
    rank = floor_table()

    against = []  # (from folder, to folder, file, line number, text)
    unplaced = set()
    for dirpath, _, files in os.walk(root):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root)
            source = folder_of(rel, rank)
            if source is None:
                unplaced.add(os.path.dirname(rel))
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if not m or "/" not in m.group(1):
                        continue
                    target = folder_of(m.group(1), rank)
                    if target is None or target == "":
                        continue
                    if rank[target] > rank[source]:
                        against.append((source, target, rel, number, text.strip()))

    # Top-level folders whose parts stand on different floors.
    levels = defaultdict(set)
    for folder, level in rank.items():
        if folder:
            levels[folder.split("/")[0]].add(level)
    mixed = sorted(top for top, held in levels.items() if len(held) > 1)

    pairs = defaultdict(list)
    for source, target, rel, _, _ in against:
        pairs[(source, target)].append(rel)
    print("floors, bottom to top:")
    for name, folders in FLOORS:
        shown = ", ".join((f + "/") if f else "main.cpp" for f in folders)
        print(f"  {name:12} {shown}")
    print("include lines against the floors, by from -> to:")
    for (source, target), files in sorted(pairs.items()):
        names = sorted({os.path.splitext(os.path.basename(f))[0] for f in files})
        print(f"  {source or 'main.cpp'}/ -> {target}/: {len(files)} ({', '.join(names)})")
    if listing:
        for _, _, rel, number, text in sorted(against, key=lambda a: (a[2], a[3])):
            print(f"  {rel}:{number}: {text}")
    for folder in sorted(unplaced):
        print(f"folder on no floor: {folder}/")
    print(f"folders holding more than one floor: {len(mixed)}" + (f" ({', '.join(mixed)})" if mixed else ""))
    print(f"include lines against the floors: {len(against)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
