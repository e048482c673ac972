#!/usr/bin/env python3
"""Turns the program's resource script into C++ data for the native window.

    rc_to_cpp.py SCRIPT OUTPUT DEPFILE [INCLUDE_DIR...]

The dialog templates (frame, font and controls) and the icons of SCRIPT become
the tables of dialog_resources.h, texts in UTF-8. Only what the script uses is
understood: #include, #define and #pragma code_page; LANGUAGE, ICON, and
DIALOG / DIALOGEX with STYLE, EXSTYLE, CAPTION, FONT and CONTROL lines.
Anything else stops the build with its line number rather than being guessed.
DEPFILE lists the files read, for the build tool.
"""

import os
import re
import sys

CODE_PAGES = {65001: "utf-8", 932: "cp932", 1252: "cp1252"}
DEFAULT_CODE_PAGE = 932


class ScriptError(Exception):
    pass


TOKEN = re.compile(
    r"""\s*(?:
        (?P<string>"(?:[^"\\\n]|\\.|"")*")
      | (?P<number>(?:0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*)
      | (?P<name>[A-Za-z_][A-Za-z0-9_.]*)
      | (?P<punct>[,|+\-()~{}])
    )""",
    re.VERBOSE,
)


def unquote(literal):
    body = literal[1:-1]
    out = []
    i = 0
    escapes = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "\\": "\\", '"': '"', "0": "\0"}
    while i < len(body):
        c = body[i]
        if c == '"' and body[i + 1 : i + 2] == '"':
            out.append('"')
            i += 2
        elif c == "\\" and i + 1 < len(body):
            out.append(escapes.get(body[i + 1], "\\" + body[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def strip_comments(text):
    """Drops // and /* */ comments outside string literals, keeping line breaks."""
    out = []
    i = 0
    in_string = False
    while i < len(text):
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\" and i + 1 < len(text):
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out.append(c)
        elif text.startswith("//", i):
            while i < len(text) and text[i] != "\n":
                i += 1
            continue
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        else:
            out.append(c)
        i += 1
    return "".join(out)


def tokenize(line, number):
    tokens = []
    at = 0
    while at < len(line):
        if line[at:].strip() == "":
            break
        match = TOKEN.match(line, at)
        if not match:
            raise ScriptError(f"line {number}: cannot read {line[at:].strip()!r}")
        kind = match.lastgroup
        tokens.append((kind, match.group(kind), number))
        at = match.end()
    return tokens


class Defines:
    """#define NAME VALUE from the script and its headers, evaluated when used."""

    def __init__(self):
        self.values = {}

    def add(self, name, text):
        self.values[name] = text

    def value(self, name, number):
        if name not in self.values:
            raise ScriptError(f"line {number}: {name} is not defined")
        text = self.values.pop(name)  # guards against a define that names itself
        try:
            tokens = tokenize(text, number)
            parser = Parser(tokens, self)
            result = parser.expression()
            if not parser.done():
                raise ScriptError(f"line {number}: {name} is not a number")
        finally:
            self.values[name] = text
        return result


class Parser:
    def __init__(self, tokens, defines):
        self.tokens = tokens
        self.at = 0
        self.defines = defines
        self.skipping = False

    def done(self):
        return self.at >= len(self.tokens)

    def line(self):
        return self.tokens[min(self.at, len(self.tokens) - 1)][2] if self.tokens else 0

    def peek(self, value=None):
        if self.done():
            return None
        kind, text, _ = self.tokens[self.at]
        if value is not None:
            return text if text.upper() == value.upper() and kind in ("name", "punct") else None
        return text

    def next(self):
        if self.done():
            raise ScriptError(f"line {self.line()}: the script ends too early")
        token = self.tokens[self.at]
        self.at += 1
        return token

    def expect(self, value):
        kind, text, number = self.next()
        if text.upper() != value.upper():
            raise ScriptError(f"line {number}: {value} expected, not {text!r}")

    def comma(self):
        self.expect(",")

    def string(self):
        kind, text, number = self.next()
        if kind != "string":
            raise ScriptError(f"line {number}: a quoted text expected, not {text!r}")
        return unquote(text)

    # expression: sums joined by '|'; a sum: unary terms joined by '+' or '-'.
    def expression(self):
        value = self.sum()
        while self.peek("|"):
            self.next()
            value |= self.sum()
        return value

    def sum(self):
        value = self.unary()
        while self.peek("+") or self.peek("-"):
            sign = self.next()[1]
            term = self.unary()
            value = value + term if sign == "+" else value - term
        return value

    def unary(self):
        kind, text, number = self.next()
        if text == "-":
            return -self.unary()
        if text == "~" or text.upper() == "NOT":
            return ~self.unary()
        if text == "(":
            value = self.expression()
            self.expect(")")
            return value
        if kind == "number":
            return int(text.rstrip("uUlL"), 0)
        if kind == "name":
            # Language names come from the system's headers; their values do not matter here.
            return 0 if self.skipping else self.defines.value(text, number)
        raise ScriptError(f"line {number}: a number expected, not {text!r}")

    def skip_numbers(self, count):
        self.skipping = True
        try:
            self.numbers(count)
        finally:
            self.skipping = False

    def numbers(self, count):
        values = [self.expression()]
        for _ in range(count - 1):
            self.comma()
            values.append(self.expression())
        return values


def read_headers(path, include_dirs, defines, read, quoted_dir=None):
    """Collects the #define lines of a header and of the headers it includes."""
    read.append(path)
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip_comments(f.read())
    for line in text.splitlines():
        directive = line.strip()
        include = re.match(r'#\s*include\s*([<"])([^>"]+)[>"]', directive)
        if include:
            found = find_include(include.group(2), include.group(1) == '"', os.path.dirname(path),
                                 include_dirs)
            if found and found not in read:
                read_headers(found, include_dirs, defines, read)
            continue
        define = re.match(r"#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)(\(?)\s*(.*)$", directive)
        if define and define.group(2) == "" and define.group(3).strip():
            defines.add(define.group(1), define.group(3).strip())


def find_include(name, quoted, here, include_dirs):
    for folder in ([here] if quoted else []) + include_dirs:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return os.path.normpath(candidate)
    return None  # a system header of the compiler: nothing the script needs


def read_script(path, include_dirs):
    with open(path, "rb") as f:
        raw = f.read()
    pragma = re.search(rb"#\s*pragma\s+code_page\s*\(\s*(\d+)\s*\)", raw)
    code_page = int(pragma.group(1)) if pragma else DEFAULT_CODE_PAGE
    if code_page not in CODE_PAGES:
        raise ScriptError(f"code page {code_page} is not known")
    text = strip_comments(raw.decode(CODE_PAGES[code_page]))

    defines = Defines()
    read = [os.path.normpath(path)]
    tokens = []
    for number, line in enumerate(text.splitlines(), start=1):
        directive = line.strip()
        if directive.startswith("#"):
            include = re.match(r'#\s*include\s*([<"])([^>"]+)[>"]', directive)
            define = re.match(r"#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)\s+(.+)$", directive)
            if include:
                found = find_include(include.group(2), include.group(1) == '"',
                                     os.path.dirname(path), include_dirs)
                if found and found not in read:
                    read_headers(found, include_dirs, defines, read)
            elif define:
                defines.add(define.group(1), define.group(2).strip())
            elif not re.match(r"#\s*pragma\b", directive):
                raise ScriptError(f"line {number}: {directive!r} is not understood")
            continue
        tokens.extend(tokenize(line, number))
    return Parser(tokens, defines), read


def parse_dialog(parser, name, extended):
    dialog = {"name": name, "style": 0, "caption": "", "font_points": 0, "font_name": "",
              "controls": []}
    dialog["x"], dialog["y"], dialog["cx"], dialog["cy"] = parser.numbers(4)
    if extended and parser.peek(","):
        parser.comma()
        parser.expression()  # help identifier
    while not (parser.peek("BEGIN") or parser.peek("{")):
        kind, word, number = parser.next()
        word = word.upper()
        if word == "STYLE":
            dialog["style"] = parser.expression()
        elif word == "EXSTYLE":
            parser.expression()
        elif word == "CAPTION":
            dialog["caption"] = parser.string()
        elif word == "FONT":
            dialog["font_points"] = parser.expression()
            parser.comma()
            dialog["font_name"] = parser.string()
            while parser.peek(","):  # weight, italic, character set
                parser.comma()
                parser.expression()
        elif word == "LANGUAGE":
            parser.skip_numbers(2)
        else:
            raise ScriptError(f"line {number}: {word} is not understood in a dialog")
    parser.next()
    while not (parser.peek("END") or parser.peek("}")):
        kind, word, number = parser.next()
        if word.upper() != "CONTROL":
            raise ScriptError(f"line {number}: {word} is not understood; write it as CONTROL")
        text = parser.string()
        parser.comma()
        control_id = parser.expression()
        parser.comma()
        class_name = parser.string()
        parser.comma()
        style, x, y, cx, cy = parser.numbers(5)
        if parser.peek(","):
            parser.comma()
            parser.expression()  # extended style
        dialog["controls"].append({"text": text, "id": control_id, "class": class_name,
                                   "style": style, "x": x, "y": y, "cx": cx, "cy": cy})
    parser.next()
    return dialog


def parse(parser, script_dir):
    dialogs, icons, files = [], [], []
    while not parser.done():
        kind, word, number = parser.next()
        if word.upper() == "LANGUAGE":
            parser.skip_numbers(2)
            continue
        if kind not in ("name", "number") or parser.done():
            raise ScriptError(f"line {number}: a resource name expected, not {word!r}")
        resource_type = parser.next()[1].upper()
        name = word.upper() if kind == "name" else word
        if resource_type == "ICON":
            file_name = parser.string()
            path = os.path.normpath(os.path.join(script_dir, file_name))
            with open(path, "rb") as f:
                icons.append({"name": name, "bytes": f.read()})
            files.append(path)
        elif resource_type in ("DIALOG", "DIALOGEX"):
            dialogs.append(parse_dialog(parser, name, resource_type == "DIALOGEX"))
        else:
            raise ScriptError(f"line {number}: resources of type {resource_type} are not understood")
    return dialogs, icons, files


def c_string(text):
    """A C++ literal of the text's UTF-8 bytes; octal escapes cannot run on."""
    out = []
    for byte in text.encode("utf-8"):
        if byte in (0x22, 0x5C) or byte < 0x20 or byte >= 0x7F or chr(byte) == "?":
            out.append(f"\\{byte:03o}")
        else:
            out.append(chr(byte))
    return '"' + "".join(out) + '"'


def identifier(name, index):
    return "resource" + str(index) + "_" + re.sub(r"[^A-Za-z0-9]", "_", name)


def write_cpp(dialogs, icons, script_name):
    lines = [f"// Generated from {script_name} by rc_to_cpp.py; edit the script, not this file.",
             '#include "dialog_resources.h"', "", "namespace {", ""]
    for index, dialog in enumerate(dialogs):
        if not dialog["controls"]:
            continue
        lines.append(f"const ControlTemplate {identifier(dialog['name'], index)}[] = {{")
        for c in dialog["controls"]:
            lines.append(f"    {{{c_string(c['text'])}, {c['id']}, {c_string(c['class'])}, "
                         f"0x{c['style'] & 0xFFFFFFFF:08X}u, {c['x']}, {c['y']}, {c['cx']}, {c['cy']}}},")
        lines.append("};")
    for index, icon in enumerate(icons):
        lines.append(f"const unsigned char {identifier(icon['name'], index)}[] = {{")
        data = icon["bytes"]
        for start in range(0, len(data), 16):
            lines.append("    " + ", ".join(f"0x{b:02X}" for b in data[start:start + 16]) + ",")
        lines.append("};")
    lines += ["", "}  // namespace", ""]

    lines.append(f"const DialogTemplate dialogTemplates[{max(len(dialogs), 1)}] = {{")
    for index, d in enumerate(dialogs):
        controls = identifier(d["name"], index) if d["controls"] else "nullptr"
        lines.append(f"    {{{c_string(d['name'])}, 0x{d['style'] & 0xFFFFFFFF:08X}u, {d['x']}, {d['y']}, "
                     f"{d['cx']}, {d['cy']}, {c_string(d['caption'])}, {d['font_points']}, "
                     f"{c_string(d['font_name'])}, {controls}, {len(d['controls'])}}},")
    lines += ["};", f"const int dialogTemplateCount = {len(dialogs)};", ""]
    lines.append(f"const IconResource iconResources[{max(len(icons), 1)}] = {{")
    for index, icon in enumerate(icons):
        data = identifier(icon["name"], index)
        lines.append(f"    {{{c_string(icon['name'])}, {data}, sizeof {data}}},")
    lines += ["};", f"const int iconResourceCount = {len(icons)};", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    script, output, depfile = argv[1:4]
    include_dirs = argv[4:]
    try:
        parser, read = read_script(script, include_dirs)
        dialogs, icons, files = parse(parser, os.path.dirname(script))
    except (ScriptError, OSError, UnicodeDecodeError) as error:
        print(f"{script}: {error}", file=sys.stderr)
        return 1
    text = write_cpp(dialogs, icons, os.path.basename(script))
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    with open(depfile, "w", encoding="utf-8") as f:
        deps = " ".join(p.replace(" ", "\\ ") for p in read + files)
        f.write(f"{output}: {deps}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
