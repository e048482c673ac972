#!/usr/bin/env python3
"""Lets groff break a Japanese manual page's lines between characters, as
Japanese text breaks: groff breaks only at spaces, which Japanese has few of.
Writes `\\:` (a break point of no width) between two characters of Japanese
script, except before the closing marks that may not start a line, and
joins source lines of Japanese text without the space groff puts there.

    ja_breaks.py IN OUT
"""

import sys

# The marks a line may not start with.
CLOSING = set("、。，．・：；？！ー）」』】〕ぁぃぅぇぉっゃゅょァィゥェォッャュョ")


def japanese(c):
    return ("\u3000" <= c <= "\u30ff" or "\u4e00" <= c <= "\u9fff" or "\uff00" <= c <= "\uffef")


def with_breaks(line):
    out = []
    for i, c in enumerate(line):
        if i > 0 and japanese(line[i - 1]) and japanese(c) and c not in CLOSING:
            out.append("\\:")
        out.append(c)
    return "".join(out)


def main():
    source, target = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        lines = f.read().split("\n")
    result = []
    name_line = False
    for line in lines:
        # The title and headings stay whole; so does the NAME line, which
        # the whatis database reads.
        keep = line.startswith((".TH", ".SH", ".\\\"")) or name_line
        name_line = line.startswith(".SH") and len(result) < 10
        result.append(line if keep else with_breaks(line))
    # A source line's end is a space to groff; between Japanese sentences
    # there is none, only a place to break.
    for i in range(len(result) - 1):
        line, following = result[i], result[i + 1]
        if (line and not line.startswith(".") and japanese(line[-1]) and following and
                not following.startswith(".") and japanese(following[0])):
            result[i] = line + ("\\c" if following[0] in CLOSING else "\\:\\c")
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(result))


if __name__ == "__main__":
    main()
