#!/usr/bin/env python3
"""The native launcher's answers, as a table: what each command line prints
and its exit status. No case reaches a window.

    launcher_test.py --program EXE --version TEXT
"""

import argparse
import os
import re
import subprocess
import sys

USAGE = re.compile(r"^usage: vantrel \[--codepage 932\|65001\]$", re.M)


def cases(version):
    """(name, arguments, environment, status, stdout pattern, stderr pattern).

    A pattern of None wants the stream empty."""
    error = lambda line: re.compile(r"\Avantrel: " + line + r"\n\n" + USAGE.pattern[1:], re.M)
    return [
        ("version", ["--version"], {}, 0, re.compile(r"\A" + re.escape(version) + r"\n\Z"), None),
        ("help", ["--help"], {}, 0, USAGE, None),
        ("short help", ["-h"], {}, 0, USAGE, None),
        ("help after a code page", ["--codepage", "65001", "--help"], {}, 0, USAGE, None),
        ("version then help", ["--version", "--help"], {}, 0,
         re.compile(r"\A" + re.escape(version) + r"\n\Z"), None),
        # Every word is read before any is answered.
        ("version with an unknown option", ["--version", "--bogus"], {}, 2, None,
         error(r"unknown option '--bogus'")),
        ("help with a file name", ["--help", "settings.ini"], {}, 2, None,
         error(r"unexpected argument 'settings.ini'.*")),
        ("code page without a value", ["--codepage"], {}, 2, None,
         error(r"--codepage needs a code page: 932 or 65001")),
        ("code page with an empty value", ["--codepage="], {}, 2, None,
         error(r"--codepage needs a code page: 932 or 65001")),
        ("unknown code page", ["--codepage", "1252"], {}, 2, None,
         error(r"--codepage: code page '1252' is not offered \(932 or 65001\)")),
        ("unknown code page after =", ["--codepage=utf8"], {}, 2, None,
         error(r"--codepage: code page 'utf8' is not offered \(932 or 65001\)")),
        ("unknown option", ["--verbose"], {}, 2, None, error(r"unknown option '--verbose'")),
        ("unknown short option", ["-x"], {}, 2, None, error(r"unknown option '-x'")),
        ("a file name", ["settings.ini"], {}, 2, None,
         error(r"unexpected argument 'settings.ini': the file is chosen in the window, with File")),
        ("a word after a good option", ["--codepage", "932", "extra"], {}, 2, None,
         error(r"unexpected argument 'extra'.*")),
        ("unknown code page in the environment", [], {"VANTREL_CODEPAGE": "437"}, 2, None,
         re.compile(r"\Avantrel: VANTREL_CODEPAGE: code page '437' is not offered.*\n\Z")),
        # No display: one line that says so and what to try.
        ("DISPLAY not set", [], {"DISPLAY": None}, 1, None,
         re.compile(r"\Avantrel: no display: DISPLAY is not set; .*xvfb-run -a vantrel\n\Z")),
        ("DISPLAY without a server", [], {"DISPLAY": ":29999.0"}, 1, None,
         re.compile(r"\Avantrel: cannot open the display DISPLAY=:29999\.0; "
                    r".*xvfb-run -a vantrel\n\Z")),
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    failures = 0
    for name, arguments, changes, status, out, err in cases(args.version):
        env = {key: value for key, value in os.environ.items() if key != "VANTREL_CODEPAGE"}
        env.setdefault("DISPLAY", ":29999.0")  # never a window, should a case go that far
        for key, value in changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        done = subprocess.run([args.program, *arguments], env=env, capture_output=True,
                              text=True, timeout=20, stdin=subprocess.DEVNULL)
        problems = []
        if done.returncode != status:
            problems.append(f"exit status {done.returncode}, not {status}")
        for stream, pattern, text in (("stdout", out, done.stdout), ("stderr", err, done.stderr)):
            if pattern is None and text != "":
                problems.append(f"{stream} is {text!r}, not empty")
            elif pattern is not None and not pattern.search(text):
                problems.append(f"{stream} is {text!r}, not /{pattern.pattern}/")
        if problems:
            failures += 1
            print(f"{name}: " + "; ".join(problems), file=sys.stderr)
    print(f"{len(cases(args.version)) - failures} of {len(cases(args.version))} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
