#!/usr/bin/env python3
"""Copies a C++ source written in UTF-8, with the non-ASCII characters of its
string literals written as code page 932 bytes (hex escapes), so that the
program holds its own texts as Shift-JIS whatever its compiler's charset.
Comments and ASCII are copied as they are. A character that code page 932
cannot hold stops the build.

    cp932_literals.py SOURCE OUTPUT
"""
import sys

HEX_DIGITS = "0123456789abcdefABCDEF"


def literal(body, source, line):
    """The body of one string literal, its non-ASCII characters escaped."""
    out = []
    escaped = False  # the last thing written is a hex escape
    for ch in body:
        if ord(ch) < 0x80:
            # A hex digit right after an escape would lengthen it.
            if escaped and ch in HEX_DIGITS:
                out.append('" "')
            out.append(ch)
            escaped = False
            continue
        try:
            data = ch.encode("cp932")
        except UnicodeEncodeError:
            sys.exit(f"{source}:{line}: {ch!r} (U+{ord(ch):04X}) is not in code page 932")
        # Every byte, second bytes too: a second byte may be a backslash or a quote.
        out.extend(f"\\x{b:02X}" for b in data)
        escaped = True
    return "".join(out)


def convert(text, source):
    out = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i) + 2
            if end < 2:
                sys.exit(f"{source}:{line}: unterminated comment")
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                if text[j] == "\n":
                    sys.exit(f"{source}:{line}: unterminated literal")
                j += 2 if text[j] == "\\" else 1
            body = text[i + 1 : j]
            out.append(c + (literal(body, source, line) if c == '"' else body) + c)
            line += text.count("\n", i, j + 1)
            i = j + 1
            continue
        else:
            end = i + 1
        out.append(text[i:end])
        line += text.count("\n", i, end)
        i = end
    return "".join(out)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, output = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        text = f.read()
    result = f'#line 1 "{source}"\n' + convert(text, source)
    # Written only when it changed, so that a build after a touch does no work.
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == result:
                return
    except FileNotFoundError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(result)


if __name__ == "__main__":
    main()
