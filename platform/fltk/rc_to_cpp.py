#!/usr/bin/env python3
"""Turns the program's resource script into C++ data for the native window.

    rc_to_cpp.py SCRIPT OUTPUT DEPFILE

The dialog templates and icons of SCRIPT become the tables of
dialog_resources.h, texts in UTF-8. The script's own expressions and names
(IDC_KEY0 + 3, EDIT_STYLE) are written out as they stand, after its #include
and #define lines, so that the C++ compiler evaluates them with resource.h and
windows.h as windres does. Only the one-line forms the script uses are read:
#pragma code_page, LANGUAGE, ICON, DIALOG with STYLE, CAPTION and FONT, and
CONTROL. Anything else stops the build with its line number rather than being
guessed. DEPFILE lists the files read, for the build tool.
"""

import os
import re
import sys

CODE_PAGES = {65001: "utf-8", 932: "cp932", 1252: "cp1252"}
TEXT = r'("[^"\\]*")'  # the script's texts use neither "" nor escapes
ARG = r"\s*([^,]+?)\s*"
FORMS = {
    "skip": r"(#\s*pragma\b.*|LANGUAGE\b.*|BEGIN|END)?",
    "copy": r"(#\s*(?:include|define)\b.*)",
    "icon": rf"(\w+)\s+ICON\s+{TEXT}",
    "dialog": rf"(\w+)\s+DIALOG{ARG},{ARG},{ARG},{ARG}",
    "style": r"STYLE\s+(.+)",
    "caption": rf"CAPTION\s+{TEXT}",
    "font": rf"FONT{ARG},\s*{TEXT}",
    "control": rf"CONTROL\s+{TEXT}\s*,{ARG},\s*{TEXT}\s*,{ARG},{ARG},{ARG},{ARG},{ARG}",
}
# A // comment to the end of the line, outside the texts.
COMMENT = re.compile(r'^((?:[^"/]|"[^"]*"|/(?!/))*)//.*$')


class ScriptError(Exception):
    pass


def classify(line):
    for form, pattern in FORMS.items():
        match = re.fullmatch(pattern, line)
        if match:
            return form, match.groups()
    return None, None


def read_script(path):
    with open(path, "rb") as f:
        raw = f.read()
    pragma = re.search(rb"#\s*pragma\s+code_page\s*\(\s*(\d+)\s*\)", raw)
    code_page = int(pragma.group(1)) if pragma else 932
    if code_page not in CODE_PAGES:
        raise ScriptError(f"code page {code_page} is not known")
    copied, dialogs, icons = [], [], []
    for number, line in enumerate(raw.decode(CODE_PAGES[code_page]).splitlines(), start=1):
        line = COMMENT.sub(r"\1", line).strip()
        form, args = classify(line)
        if form is None:
            raise ScriptError(f"line {number}: {line!r} is not understood")
        if form == "copy":
            copied.append(args[0])
        elif form == "icon":
            icon = os.path.normpath(os.path.join(os.path.dirname(path), args[1][1:-1]))
            with open(icon, "rb") as f:
                icons.append((args[0].upper(), f.read(), icon))
        elif form == "dialog":
            dialogs.append({"name": args[0].upper(), "rect": args[1:], "style": "0",
                            "caption": '""', "font": ("0", '""'), "controls": []})
        elif form != "skip":
            if not dialogs:
                raise ScriptError(f"line {number}: {form.upper()} outside a dialog")
            dialog = dialogs[-1]
            if form == "control":
                dialog["controls"].append(args)
            else:
                dialog[form] = args if form == "font" else args[0]
    return copied, dialogs, icons


def write_cpp(script_name, copied, dialogs, icons):
    lines = [f"// Generated from {script_name} by rc_to_cpp.py; edit the script, not this file.",
             '#include "platform/fltk/dialog_resources.h"', "", *copied, "", "namespace {", ""]
    for index, d in enumerate(dialogs):
        if d["controls"]:
            lines.append(f"const ControlTemplate resource{index}_{d['name']}[] = {{")
            lines += [f"    {{{', '.join(control)}}}," for control in d["controls"]]
            lines.append("};")
    for index, (name, data, _) in enumerate(icons):
        lines.append(f"const unsigned char icon{index}_{name}[] = {{")
        lines += ["    " + ", ".join(f"0x{b:02X}" for b in data[at:at + 16]) + ","
                  for at in range(0, len(data), 16)]
        lines.append("};")
    lines += ["", "}  // namespace", ""]
    lines.append(f"const DialogTemplate dialogTemplates[{max(len(dialogs), 1)}] = {{")
    for index, d in enumerate(dialogs):
        controls = f"resource{index}_{d['name']}" if d["controls"] else "nullptr"
        lines.append(f"    {{\"{d['name']}\", {d['style']}, {', '.join(d['rect'])}, {d['caption']}, "
                     f"{d['font'][0]}, {d['font'][1]}, {controls}, {len(d['controls'])}}},")
    lines += ["};", f"const int dialogTemplateCount = {len(dialogs)};", ""]
    lines.append(f"const IconResource iconResources[{max(len(icons), 1)}] = {{")
    lines += [f"    {{\"{name}\", icon{index}_{name}, sizeof icon{index}_{name}}},"
              for index, (name, _, _) in enumerate(icons)]
    lines += ["};", f"const int iconResourceCount = {len(icons)};", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    script, output, depfile = argv[1:]
    try:
        copied, dialogs, icons = read_script(script)
    except (ScriptError, OSError, UnicodeDecodeError) as error:
        print(f"{script}: {error}", file=sys.stderr)
        return 1
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(write_cpp(os.path.basename(script), copied, dialogs, icons))
    # The headers are the compiler's to follow; the icons are read here.
    read = [os.path.normpath(script)] + [icon for _, _, icon in icons]
    with open(depfile, "w", encoding="utf-8") as f:
        f.write(f"{output}: " + " ".join(p.replace(" ", "\\ ") for p in read) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
