#!/usr/bin/env python3
"""The desktop entry: it validates, and every launcher of it (the program and
its actions) hands the program the file the desktop opens it with (%f), which
the program takes; without a file (%f expands to nothing) it starts as well.

    desktop_entry_test.py --entry FILE.desktop --program EXE
"""

import argparse
import os
import re
import shlex
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--entry", required=True)
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    problems = []
    done = subprocess.run(["desktop-file-validate", args.entry], capture_output=True, text=True)
    if done.returncode != 0 or done.stdout.strip():
        problems.append(f"desktop-file-validate: {done.stdout.strip()} {done.stderr.strip()}")
    with open(args.entry, encoding="utf-8") as f:
        launchers = re.findall(r"^Exec=(.*)$", f.read(), re.M)
    if len(launchers) < 2:
        problems.append(f"{len(launchers)} Exec lines, not the program and its UTF-8 action")
    # The display is one that is not there: a command line the program takes
    # goes on to open it and ends with 1; one it refuses ends with 2.
    env = {key: value for key, value in os.environ.items() if key != "VANTREL_CODEPAGE"}
    env.update({"DISPLAY": ":29999.0", "LC_ALL": "C.UTF-8"})
    for line in launchers:
        words = shlex.split(line)
        if words.count("%f") != 1 or words[-1] != "%f":
            problems.append(f"{line!r}: no %f for the file at the end")
            continue
        for opened in (["/tmp/some settings.ini"], []):
            command = [args.program] + words[1:-1] + opened
            run = subprocess.run(command, env=env, capture_output=True, text=True, timeout=20,
                                 stdin=subprocess.DEVNULL)
            if run.returncode != 1 or "cannot open the display" not in run.stderr:
                problems.append(f"{line!r} with {opened}: status {run.returncode}, {run.stderr!r}")
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"{len(launchers)} launchers, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
