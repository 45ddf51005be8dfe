#!/usr/bin/python3
"""Fails when an include runs upward between the floors or folders include
each other in a circle.

Floors, bottom up: basics (common/), interfaces (platform/*.h, platform/ui/),
backends (platform/<name>/: basics and interfaces only, never the core), the
core (settings/, dates/, package/, httpfile/, launcher/, connection/,
update_service/), and the programs
(app/, tools/, sample/). Tests and benches may include anything.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORE = {"settings", "dates", "package", "httpfile", "launcher", "connection",
        "update_service"}
PROGRAMS = {"app", "tools", "sample"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path: str) -> str:
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def floor_of(folder: str) -> int | None:
    if folder == "common":
        return 0
    if folder in ("platform", "platform/ui"):
        return 1
    if folder.startswith("platform/"):
        return 2  # a backend
    if folder in CORE:
        return 3
    if folder in PROGRAMS:
        return 4
    return None


def allowed(source: str, target: str) -> bool:
    if source == target:
        return True
    low, high = floor_of(target), floor_of(source)
    if low is None or high is None:
        return False
    if high == 2:  # a backend: basics, interfaces and other backends
        return low <= 2
    if high == 3:  # the core: never a backend
        return low != 2 and low <= 3
    return low <= high


def main() -> int:
    faults = []
    edges: dict[str, set[str]] = {}
    for path in sorted(ROOT.rglob("*")):
        rel = path.relative_to(ROOT).as_posix()
        if path.suffix not in (".h", ".cpp") or rel.split("/")[0] in ("tests", "bench"):
            continue
        if rel.startswith("build"):
            continue
        source = folder_of(rel)
        if floor_of(source) is None:
            continue
        for included in INCLUDE.findall(path.read_text(errors="replace")):
            if not (ROOT / included).exists():
                continue  # a header beside the file or a system one
            target = folder_of(included)
            if not allowed(source, target):
                faults.append(f"{rel}: includes {included} ({source} may not look up to {target})")
            if target != source:
                edges.setdefault(source, set()).add(target)

    # A circle between folders, found by depth-first search.
    state: dict[str, int] = {}
    stack: list[str] = []

    def visit(node: str) -> None:
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                faults.append("folders include each other: " +
                              " -> ".join(stack[stack.index(nxt):] + [nxt]))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node)

    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"layer check: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    print("layer check: every include looks down, no folder circles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
