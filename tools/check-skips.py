#!/usr/bin/env python3
"""Every test and every row of a test that did not run, against the list of those that
cannot run here (tests/allowed-skips.txt): prints the list and what was skipped, and fails
on a skip the list does not name. A test that skips for a missing tool is a test that is
not there, so ./test installs what the tests need and then runs this.

    tools/check-skips.py TREE=JUNIT...

TREE names the build tree (asan, win64, win32) and JUNIT is what `ctest --output-junit`
wrote for it. A skip is found wherever the suite has one:
  - a test CTest did not run: GoogleTest's GTEST_SKIP (the skip expression that
    gtest_discover_tests sets), a script's SKIP_RETURN_CODE (77), a disabled test;
  - in a test's output: Qt Test's QSKIP ("SKIP   : Class::function() why"), GoogleTest's
    "[  SKIPPED ] Suite.Name (N ms)" of a program run whole, and a row of a table that
    cannot be made here ("[  NOTE    ] what: why, left out").
Each is named TREE/TEST, or TREE/TEST: ROW for a row.
"""
import fnmatch
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "allowed-skips.txt")

QT_SKIP = re.compile(r"^SKIP\s+: (\S+?\(.*?\)) (.*)$")
GTEST_SKIP = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$")
ROW_LEFT_OUT = re.compile(r"^\[  NOTE    \] (.*left out)\s*$")

# When an entry applies: always, only as root, only as another user, or only on a machine
# that cannot mount a file system image at all (a container with no FUSE device or no loop
# devices), which no package can mend.
WHENS = ("always", "as-root", "as-user", "no-mounts")


def machine_mounts():
    return os.path.exists("/dev/fuse") and os.path.exists("/dev/loop-control")


def allowed_list():
    """The entries: (when, pattern, why), why being the comment above an entry or above the
    entries next to it."""
    entries, comment, why = [], [], ""
    with open(LIST, encoding="utf-8") as listed:
        for line in listed:
            line = line.strip()
            if line.startswith("#"):
                comment.append(line.lstrip("# "))
            elif line:
                when, pattern = line.split(None, 1)
                if when not in WHENS:
                    sys.exit(f"{LIST}: {when}: not one of {', '.join(WHENS)}")
                if comment:
                    why, comment = " ".join(comment), []
                entries.append((when, pattern, why))
            else:
                comment, why = [], ""
    return entries


def reason_of(output):
    """What a skipped test said: the line after GoogleTest's "...: Skipped", else its last."""
    lines = [line for line in output.splitlines() if line.strip()]
    for i, line in enumerate(lines[:-1]):
        if line.endswith(": Skipped"):
            return lines[i + 1]
    return lines[-1] if lines else ""


def skips_of(tree, junit):
    found = []
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        name, status = case.get("name"), case.get("status")
        output = case.findtext("system-out") or ""
        if status in ("notrun", "disabled"):
            found.append((f"{tree}/{name}", reason_of(output) or status))
        for line in output.splitlines():
            line = line.rstrip("\r")
            if m := QT_SKIP.match(line):
                found.append((f"{tree}/{name}: {m.group(1)}", m.group(2)))
            elif status == "run" and (m := GTEST_SKIP.match(line)):
                found.append((f"{tree}/{name}: {m.group(1)}", "skipped"))
            elif m := ROW_LEFT_OUT.match(line):
                found.append((f"{tree}/{name}: {m.group(1)}", ""))
    return found


def main(arguments):
    if not arguments or any("=" not in a for a in arguments):
        sys.exit(__doc__)
    as_root = os.geteuid() == 0
    mounts = machine_mounts()
    entries = allowed_list()
    skips = []
    for argument in arguments:
        tree, junit = argument.split("=", 1)
        skips += skips_of(tree, junit)

    def entry_for(name):
        for when, pattern, why in entries:
            if when == "no-mounts":
                applies = not mounts
            else:
                applies = when == "always" or (when == "as-root") == as_root
            if applies and fnmatch.fnmatchcase(name, pattern):
                return pattern
        return None

    print(f"Skips that cannot run here ({os.path.relpath(LIST)}), running as "
          f"{'root' if as_root else 'a user'}, "
          f"{'with' if mounts else 'without'} FUSE and loop devices:")
    for when, pattern, why in entries:
        print(f"  {when:8} {pattern}\n           {why}")
    unlisted = [(name, why) for name, why in skips if entry_for(name) is None]
    print(f"Skipped in this run: {len(skips)}, of them not on the list: {len(unlisted)}")
    for name, why in skips:
        print(f"  {'NOT LISTED ' if entry_for(name) is None else ''}{name}{': ' + why if why else ''}")
    if unlisted:
        print("A skip not on the list is a test that is not there: install what it needs "
              "(tools/ensure-packages.sh), or, if it cannot run on any such machine, list it "
              "with the reason.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
