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

USAGE = re.compile(r"^usage: vantrel \[--codepage 932\|65001\] \[FILE\]$", re.M)
JAPANESE_USAGE = re.compile(r"^使い方: vantrel \[--codepage 932\|65001\] \[ファイル\]$", re.M)
# The words of a locale that is not asked for.
ENGLISH = {"LC_ALL": "C.UTF-8", "LC_MESSAGES": None, "LANG": None}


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
        # A file is no option: --help still answers.
        ("help with a file name", ["--help", "settings.ini"], {}, 0, USAGE, None),
        ("two files", ["a.ini", "b.ini"], {}, 2, None,
         error(r"unexpected argument 'b\.ini': one file at most")),
        ("an unknown option beside a file", ["a.ini", "-x"], {}, 2, None,
         error(r"unknown option '-x'")),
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
        # A file goes on to the window, which needs the display.
        ("a file name", ["settings.ini"], {}, 1, None,
         re.compile(r"\Avantrel: cannot open the display ")),
        ("a file after a good option", ["--codepage", "932", "settings.ini"], {}, 1, None,
         re.compile(r"\Avantrel: cannot open the display ")),
        ("a file that starts with -, after --", ["--", "-x.ini"], {}, 1, None,
         re.compile(r"\Avantrel: cannot open the display ")),
        # The messages follow the locale: LC_ALL, then LC_MESSAGES, then LANG.
        ("help in a Japanese locale", ["--help"], {"LC_ALL": None, "LANG": "ja_JP.UTF-8"}, 0,
         JAPANESE_USAGE, None),
        ("Japanese messages only", ["--help"],
         {"LC_ALL": None, "LC_MESSAGES": "ja_JP.UTF-8", "LANG": "en_US.UTF-8"}, 0,
         JAPANESE_USAGE, None),
        ("LC_ALL over LANG", ["--help"], {"LC_ALL": "en_US.UTF-8", "LANG": "ja_JP.UTF-8"}, 0,
         USAGE, None),
        ("an error in a Japanese locale", ["--bogus"], {"LC_ALL": "ja_JP.UTF-8"}, 2, None,
         re.compile(r"\Avantrel: 不明なオプションです: '--bogus'\n\n" + JAPANESE_USAGE.pattern[1:],
                    re.M)),
        ("no display in a Japanese locale", [], {"DISPLAY": None, "LC_ALL": "ja"}, 1, None,
         re.compile(r"\Avantrel: ディスプレイがありません: .*xvfb-run -a vantrel\n\Z")),
        # Not Japanese for another language beginning with the same letters.
        ("another language", ["--help"], {"LC_ALL": "jam_JM"}, 0, USAGE, None),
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
        for key, value in {**ENGLISH, **changes}.items():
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
