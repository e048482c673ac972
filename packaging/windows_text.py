#!/usr/bin/env python3
"""Writes a text file as Windows' Notepad reads it right on every Windows.

    windows_text.py [--bom | --utf16] INPUT OUTPUT

Lines end in CR LF. With --bom the UTF-8 text starts with a byte-order mark:
without one, Notepad before Windows 10 reads the bytes in the ANSI code page,
and Japanese shows as garbage on any Windows that is not set to Japanese.
--utf16 writes UTF-16 with its byte-order mark, the one Unicode form that
regedit reads.
"""

import sys


def main(arguments):
    form = arguments[0] if arguments[:1] in (["--bom"], ["--utf16"]) else None
    if form is not None:
        arguments = arguments[1:]
    if len(arguments) != 2:
        sys.exit("usage: windows_text.py [--bom | --utf16] INPUT OUTPUT")
    source, target = arguments
    with open(source, "rb") as f:
        data = f.read()
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        sys.exit(f"{source}: not UTF-8: {error}")
    if b"\r" in data or data.startswith(b"\xef\xbb\xbf"):
        sys.exit(f"{source}: keep it with LF line ends and without a byte-order mark")
    data = data.replace(b"\n", b"\r\n")
    if form == "--utf16":
        data = b"\xff\xfe" + data.decode("utf-8").encode("utf-16-le")
    elif form == "--bom":
        data = b"\xef\xbb\xbf" + data
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
