#!/usr/bin/env python3
"""The native program's window, driven as a user drives it.

    window_test.py SCENARIO --program EXE --script RC --fixtures DIR --artifacts DIR --title TITLE

Each run starts an Xvfb of its own on a free display picked at random and stops it
by its pid, runs the program in a scratch folder and drives it with xdotool.
The program writes what its window shows (each control's place and text, the
focus) to VANTREL_WINDOW_STATE whenever that changes; the expected layout is
worked out here from the resource script itself. Every wait polls with a
deadline; no step sleeps for a fixed time.
"""

import argparse
import ctypes
import ctypes.util
import os
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time



class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=10.0):
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.02)


# ---- The template, read here on its own --------------------------------------


def mul_div(number, numerator, denominator):
    product = number * numerator
    magnitude = (abs(product) + abs(denominator) // 2) // abs(denominator)
    return -magnitude if (product < 0) != (denominator < 0) else magnitude


def read_template(script):
    folder = os.path.dirname(script)
    names = {"IDCANCEL": 2}  # from the system's header
    with open(os.path.join(folder, "resource.h"), encoding="utf-8") as f:
        for name, value in re.findall(r"^#define\s+(\w+)\s+(\d+)\s*$", f.read(), re.M):
            names[name] = int(value)
    with open(script, encoding="utf-8") as f:
        text = f.read()
    frame = re.search(r"^VANTREL\s+DIALOG\s+(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", text, re.M)
    icon = re.search(r'^MAIN\s+ICON\s+"([^"]+)"', text, re.M)
    controls = []
    for label, ident, kind, x, y, w, h in re.findall(
            r'^\s*CONTROL\s+"([^"]*)",\s*([^,]+),\s*"(\w+)",\s*\w+,'
            r"\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", text, re.M):
        number = sum(names[part.strip()] if part.strip() in names else int(part)
                     for part in ident.split("+"))
        controls.append({"id": number, "class": kind, "text": label,
                         "units": tuple(int(v) for v in (x, y, w, h))})
    return {"size": (int(frame.group(3)), int(frame.group(4))), "controls": controls,
            "icon": os.path.join(folder, icon.group(1))}


def read_icon(path):
    """ARGB pixels of the first picture of an .ico with a palette, top row first."""
    with open(path, "rb") as f:
        data = f.read()
    u16 = lambda at: int.from_bytes(data[at:at + 2], "little")
    u32 = lambda at: int.from_bytes(data[at:at + 4], "little")
    at = u32(6 + 12)
    width, height, bits = u32(at + 4), u32(at + 8) // 2, u16(at + 14)
    check(bits <= 8, f"the test reads palette icons only, not {bits} bits")
    colours = u32(at + 32) or 1 << bits
    palette = [u32(at + u32(at) + 4 * i) & 0xFFFFFF for i in range(colours)]
    pixels = at + u32(at) + 4 * colours
    row_bytes = (width * bits + 31) // 32 * 4
    mask = pixels + row_bytes * height
    mask_bytes = (width + 31) // 32 * 4
    argb = []
    for y in range(height):
        row = pixels + row_bytes * (height - 1 - y)
        mask_row = mask + mask_bytes * (height - 1 - y)
        for x in range(width):
            bit = x * bits
            index = data[row + bit // 8] >> (8 - bits - bit % 8) & ((1 << bits) - 1)
            clear = data[mask_row + x // 8] >> (7 - x % 8) & 1
            argb.append(0 if clear else 0xFF000000 | palette[index])
    return width, height, argb


# ---- The display and the program ------------------------------------------------


class Session:
    """An Xvfb of its own and the program in a scratch folder."""

    def __init__(self, args):
        self.args = args
        self.xvfb = None
        self.program = None
        self.folder = tempfile.mkdtemp(prefix="vantrel-window-")

    def __enter__(self):
        # A display number picked at random from a wide range, not the lowest
        # free one: a server that has just ended may still hold the lowest
        # one's abstract socket, so a client would reach the dying server.
        for _ in range(20):
            number = random.randrange(200, 30000)
            if not (os.path.exists(f"/tmp/.X{number}-lock") or
                    os.path.exists(f"/tmp/.X11-unix/X{number}")) and self.start_xvfb(number):
                break
        else:
            raise Failure("Xvfb did not start")
        self.display = f":{number}"
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display,
                    "HOME": self.folder, "LC_ALL": "C.UTF-8",
                    "VANTREL_WINDOW_STATE": os.path.join(self.folder, "state")}
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        return self

    def start_xvfb(self, number):
        """True once Xvfb serves :number; False when it could not take it."""
        read_end, write_end = os.pipe()
        # `timeout` ends Xvfb even if this script is killed before it can.
        # -noreset: a server resets when its last client leaves, and refuses
        # the program if it connects just then, between two xdotool calls.
        xvfb = subprocess.Popen(
            ["timeout", "300", "Xvfb", f":{number}", "-displayfd", str(write_end), "-noreset",
             "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.folder, "xvfb.log"), "ab"))
        os.close(write_end)
        answer = b""
        deadline = time.monotonic() + 10
        while not answer.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.1)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                answer += chunk
        os.close(read_end)
        if answer.strip() == str(number).encode():
            self.xvfb = xvfb
            return True
        xvfb.terminate()
        xvfb.wait(10)
        return False

    def __exit__(self, *failure):
        for process in (self.program, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(5)
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, *arguments):
        self.program = subprocess.Popen([os.path.abspath(self.args.program), *arguments],
                                        cwd=self.folder, env=self.env,
                                        stdin=subprocess.DEVNULL)
        def shown():
            check(self.program.poll() is None, f"the program ended with {self.program.returncode}")
            return self.find("--class", "vantrel")
        self.window = wait_for("the main window", shown)
        self.state = wait_for("the window's state", self.read_state)
        return self

    def exit_code(self):
        try:
            return self.program.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def xdotool(self, *words):
        done = subprocess.run(["xdotool", *words], env=self.env, capture_output=True, text=True,
                              timeout=20)
        if os.environ.get("WINDOW_TEST_TRACE"):
            print("xdotool", *words, "->", done.stdout.strip(), done.stderr.strip(), file=sys.stderr)
        return done.stdout.strip()

    def find(self, *search):
        found = self.xdotool("search", "--onlyvisible", *search)
        return found.splitlines()[0] if found else None

    def all_named(self, title):
        # By _NET_WM_NAME: xdotool's search reads WM_NAME, which FLTK fills with
        # UTF-8 bytes typed as Latin-1.
        return [window for window in self.xdotool("search", "--onlyvisible", "--name", ".").split()
                if self.xdotool("getwindowname", window) == title]

    def named(self, title):
        windows = self.all_named(title)
        return windows[0] if windows else None

    def press(self, window, *keys):
        self.xdotool("windowfocus", "--sync", window, "key", "--clearmodifiers", *keys)

    def type(self, window, text, delay=2):
        # xdotool types a character missing from the keyboard map by mapping
        # it to a spare key first: those need time to settle when busy.
        self.xdotool("windowfocus", "--sync", window, "type", "--delay", str(delay), text)

    def origin(self, window):
        info = subprocess.run(["xwininfo", "-id", window], env=self.env, capture_output=True,
                              text=True, timeout=20).stdout
        field = lambda name: int(re.search(name + r":\s*(-?\d+)", info).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                field("Height"))

    def click(self, control_id):
        x, y, _, _ = self.origin(self.window)
        cx, cy, w, h = self.control(control_id)["place"]
        target = (str(x + cx + w // 2), str(y + cy + h // 2))
        # --sync waits for the pointer to move: not when it is there already.
        here = re.findall(r"[xy]:(\d+)", self.xdotool("getmouselocation"))
        sync = ["--sync"] if tuple(here) != target else []
        self.xdotool("mousemove", *sync, *target, "click", "1")

    def open_chooser(self):
        """Presses File; the open-file dialog once it shows."""
        self.click(1000)
        return wait_for("the open-file dialog", lambda: self.named("開く"))

    def enter_name(self, name, delay=2):
        """Presses File, types `name` and confirms it; the open-file dialog."""
        chooser = self.open_chooser()
        self.type(chooser, name, delay=delay)
        self.press(chooser, "Return")
        return chooser

    def choose(self, path, delay=2):
        """Chooses `path` as a user does, once the open-file dialog has closed."""
        self.enter_name(path, delay)
        wait_for("the open-file dialog to close", lambda: self.named("開く") is None)

    def read_state(self):
        try:
            with open(self.env["VANTREL_WINDOW_STATE"], encoding="utf-8") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return None
        state = {"controls": []}
        for line in lines:
            word, _, rest = line.partition(" ")
            if word == "control":
                ident, kind, x, y, w, h, cursor, text = rest.split(" ")
                state["controls"].append({"id": int(ident), "class": kind,
                                          "place": (int(x), int(y), int(w), int(h)),
                                          "cursor": int(cursor),
                                          "text": bytes.fromhex(text).decode()})
            elif word == "focus":
                state["focus"] = int(rest)
            else:
                state[word] = rest
        return state

    def read_box(self):
        """The caption and text of the last message box, or None before the first."""
        try:
            with open(self.env["VANTREL_WINDOW_STATE"] + ".box", encoding="utf-8") as f:
                fields = dict(line.split(" ", 1) for line in f.read().splitlines())
        except FileNotFoundError:
            return None
        return tuple(bytes.fromhex(fields[name]).decode() for name in ("caption", "text"))

    def wait_box(self, caption):
        """The text of the box titled `caption` once it shows."""
        box = wait_for(f"the box {caption!r}", lambda: self.named(caption))
        shown = wait_for("the box's text", self.read_box)
        check(shown[0] == caption, f"the last box is {shown[0]!r}, not {caption!r}")
        return box, shown[1]

    def control(self, control_id):
        for control in self.read_state()["controls"]:
            if control["id"] == control_id:
                return control
        raise Failure(f"no control {control_id}")

    def text(self, control_id):
        return self.control(control_id)["text"]

    def wait_text(self, control_id, wanted):
        wait_for(f"control {control_id} to show {wanted!r} (it shows {self.text(control_id)!r})",
                 lambda: self.text(control_id) == wanted)

    def close_asked(self, *keys):
        """Presses `keys` on the window: the close question must come; OK ends the
        program with 0."""
        self.press(self.window, *keys)
        box, text = self.wait_box("閉じます")
        check(text == "保存していない変更があります。閉じますか？", f"the question says {text!r}")
        # Enter would keep the window: Tab goes to OK first.
        self.press(box, "Tab", "Return")
        check(self.exit_code() == 0, "OK on the close question did not end the program with 0")

    def settle(self):
        """Returns once every earlier click and key has run its command: a
        save goes on after its question has closed."""
        # Clicks are handled in order: once the focus is on the box clicked
        # now, every earlier one has run its command.
        box = 1004 if self.read_state().get("focus") == 1001 else 1001
        self.click(box)
        self.wait_focus(box)

    def wait_focus(self, control_id):
        wait_for(f"the focus on {control_id} (it is on {self.read_state().get('focus')})",
                 lambda: self.read_state().get("focus") == control_id)


# ---- Scenarios ------------------------------------------------------------------


def opens(session, template):
    """Title, icon, size, every control where the template puts it, focus on Close."""
    s = session.start()
    check(s.xdotool("getwindowname", s.window) == s.args.title,
          f"the title is {s.xdotool('getwindowname', s.window)!r}")

    icon = subprocess.run(["xprop", "-id", s.window, "-notype", "-f", "_NET_WM_ICON", "32c",
                           "=$0+", "_NET_WM_ICON"], env=s.env, capture_output=True, text=True,
                          timeout=20).stdout
    values = [int(v) for v in icon.partition("=")[2].split(",") if v.strip()]
    width, height, argb = read_icon(template["icon"])
    check(values[:2] == [width, height], f"the window's icon is {values[:2]}, not {width}x{height}")
    shown = values[2:2 + width * height]
    for i, (got, wanted) in enumerate(zip(shown, argb)):
        same = got >> 24 == wanted >> 24 and (wanted >> 24 == 0 or got == wanted)
        check(same, f"icon pixel {i % width},{i // width} is {got:08X}, not {wanted:08X}")

    state = s.state
    # IPAPGothic at 9 points (12 pixels): 52 letters 368 pixels wide, 13 high.
    check(state["font"] == " IPAPGothic 12", f"the dialog font is {state['font']!r}")
    base_x, base_y = (int(v) for v in state["base"].split())
    check((base_x, base_y) == (7, 13), f"the base units are {base_x}, {base_y}")
    client = (mul_div(template["size"][0], base_x, 4), mul_div(template["size"][1], base_y, 8))
    check(tuple(int(v) for v in state["client"].split()) == client,
          f"the client area is {state['client']}, not {client}")
    check(s.origin(s.window)[2:] == client, f"the X window is {s.origin(s.window)[2:]}")

    controls = state["controls"]
    check(len(controls) == len(template["controls"]),
          f"{len(controls)} controls, the template has {len(template['controls'])}")
    for got, wanted in zip(controls, template["controls"]):
        x, y, w, h = wanted["units"]
        place = (mul_div(x, base_x, 4), mul_div(y, base_y, 8), mul_div(w, base_x, 4),
                 mul_div(h, base_y, 8))
        check((got["id"], got["class"]) == (wanted["id"], wanted["class"]),
              f"control {got['id']} {got['class']} stands where {wanted['id']} should")
        check(got["place"] == place, f"control {got['id']} is at {got['place']}, not {place}")
        check(got["text"] == wanted["text"], f"control {got['id']} shows {got['text']!r}")
    check(state["focus"] == 2, f"the focus starts on {state['focus']}, not on Close")

    # The picture, in broad terms: white edit boxes, drawn labels, grey ground.
    shot = os.path.join(s.args.artifacts, "window.png")
    subprocess.run(["import", "-window", "root", shot], env=s.env, check=True, timeout=30)
    ppm = subprocess.run(["import", "-window", s.window, "-depth", "8", "ppm:-"], env=s.env, check=True,
                         capture_output=True, timeout=30).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    image_width = int(header.group(1))
    pixel = lambda px, py: ppm[header.end() + 3 * (py * image_width + px):][:3]
    ground = pixel(2, 2)
    check(ground != b"\xff\xff\xff", "the dialog's ground is white")
    for control in controls:
        x, y, w, h = control["place"]
        if control["class"] == "Edit":
            check(pixel(x + w // 2, y + h // 2) == b"\xff\xff\xff",
                  f"edit box {control['id']} is not white inside")
        else:
            dark = sum(1 for py in range(y + 3, y + h - 3) for px in range(x + 3, x + w - 3)
                       if sum(pixel(px, py)) < 200)
            check(dark > 0, f"button {control['id']} shows no label")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")


def tab_order(session, template):
    """Tab walks the template from Close; Enter presses a button, not an edit box."""
    s = session.start()
    order = [c["id"] for c in template["controls"]]
    for k in range(1, len(order) + 1):
        s.press(s.window, "Tab")
        s.wait_focus(order[k % len(order)])
    s.press(s.window, "shift+Tab")
    s.wait_focus(order[-1])
    s.press(s.window, "Tab", "Tab")
    s.wait_focus(order[1])  # File

    s.press(s.window, "Return")
    chooser = wait_for("the open-file dialog", lambda: s.named("開く"))
    s.press(chooser, "Escape")
    wait_for("the open-file dialog to close", lambda: s.named("開く") is None)
    check(s.text(1001) == "", "a cancelled choice changed the path box")

    s.press(s.window, "Tab")
    s.wait_focus(order[2])  # the path box
    s.type(s.window, "abc")
    s.wait_text(1001, "abc")
    # Enter in an edit box does nothing; the Tab after it shows it was handled.
    s.press(s.window, "Return", "Tab")
    s.wait_focus(order[3])
    check(s.program.poll() is None, "Enter in an edit box ended the program")
    check(s.named("保存します") is None and s.named("開く") is None,
          "Enter in an edit box opened a window")
    # The typed path is in no file: Esc asks first.
    s.close_asked("Escape")


def file_and_save(session, template):
    """File fills the rows from a file; Save asks and writes; untouched rows stay bytes."""
    s = session
    path = os.path.join(s.folder, "rows.ini")
    shutil.copyfile(os.path.join(s.args.fixtures, "window_rows.ini"), path)
    with open(path, "rb") as f:
        original = f.read()
    s.start()

    s.choose(path)
    s.wait_text(1001, path)
    s.wait_text(1004, "a")
    # Rows 1 to 5 are the section's lines; the comment and the next header
    # have no '='; the bytes that are no code page 932 text show in kept form.
    rows = {1: ("x", "1"), 2: ("", ""), 3: ("名前", "値"), 4: ("bad", "\uF785@\uF7FF"),
            5: ("", "")}
    for row in range(13):
        key, value = rows.get(row, ("", ""))
        check((s.text(1105 + row), s.text(3000 + row)) == (key, value),
              f"row {row} shows {s.text(1105 + row)!r} = {s.text(3000 + row)!r}")
    # A text that was set shows from its start: the cursor stands before it.
    for box in [1001, 1004] + list(range(1105, 1118)) + list(range(3000, 3013)):
        check(s.control(box)["cursor"] == 0, f"box {box} shows its text from the end")

    def save(row, answer):
        s.click(4000 + row)
        question = wait_for("the save question", lambda: s.named("保存します"))
        s.press(question, answer)
        wait_for("the question to close", lambda: s.named("保存します") is None)
        s.settle()

    def file_bytes():
        with open(path, "rb") as f:
            return f.read()

    # An untouched row is saved as the very bytes it was read from.
    save(4, "Return")
    check(file_bytes() == original, "saving an untouched row changed the file")

    # A cancelled save writes nothing.
    s.click(3001)
    s.press(s.window, "ctrl+a")
    s.type(s.window, "no")
    s.wait_text(3001, "no")
    save(1, "Escape")
    check(file_bytes() == original, "a cancelled save changed the file")

    # An edited value goes to the file in code page 932, Japanese included.
    s.click(3003)
    s.press(s.window, "End")
    s.type(s.window, " changed")
    s.wait_text(3003, "値 changed")
    save(3, "Return")
    wanted = original.replace("名前=値\n".encode("cp932"), "名前=値 changed\n".encode("cp932"))
    check(file_bytes() == wanted, f"the file holds {file_bytes()!r}")

    # Row 1 still holds the value whose save was cancelled.
    s.close_asked("Escape")


def untouched_saves(session, template):
    """Every row of real files, saved as shown in both code pages, changes no byte."""
    s = session
    # Each file with the rows that show text and how many of them save
    # without a further box (the rest are asked about, answered Cancel, or
    # refused, answered OK).
    files = [("real_files/spaced_equals.cnf", 8, 7),
             ("real_files/duplicate_after.service", 8, 7),
             ("real_files/tab_indented.gitconfig", 7, 7),
             ("real_files/utf8_bom_no_final_line_end.ini", 3, 3),
             ("real_files/invalid_cp932_bytes.ini", 4, 4),
             ("japanese_cp932_crlf.ini", 7, 7)]
    barrier_boxes = [1001, 1004]

    def barrier():
        # Clicks are handled in order: once the focus has moved to the box
        # clicked last, every earlier click has run its command.
        barrier_boxes.reverse()
        s.click(barrier_boxes[0])
        s.wait_focus(barrier_boxes[0])

    def save(row):
        """True when the row was written with no box after the question."""
        s.click(4000 + row)
        question = wait_for("the save question", lambda: s.named("保存します"))
        s.press(question, "Return")
        wait_for("the question to close", lambda: s.named("保存します") != question)
        boxes = 0
        while True:
            barrier_boxes.reverse()
            s.click(barrier_boxes[0])
            box = wait_for("the dialog or a box", lambda: s.named("保存します") or s.named("エラー")
                           or (s.read_state().get("focus") == barrier_boxes[0] and "dialog"))
            if box == "dialog":
                return boxes == 0
            boxes += 1
            # A further question is answered Cancel, an error box OK.
            s.press(box, "Escape" if s.named("保存します") == box else "Return")
            wait_for("the box to close", lambda: box not in (s.named("保存します"), s.named("エラー")))

    for name, rows, written in files:
        with open(os.path.join(s.args.fixtures, name), "rb") as f:
            original = f.read()
        headers = sum(1 for line in original.split(b"\n") if line.startswith(b"["))
        for code_page in ("932", "65001"):
            path = os.path.join(s.folder, "untouched.ini")
            with open(path, "wb") as f:
                f.write(original)
            s.start("--codepage", code_page)
            s.enter_name(path)
            # A file in the other code page gets a notice before it opens.
            notice = wait_for("the file to open", lambda: s.text(1001) == path and "none" or
                              s.named("ファイルの文字コード"))
            if notice != "none":
                s.press(notice, "Return")
                s.wait_text(1001, path)
            barrier()
            seen = saved = 0
            # From section 1 through the last, then round to what precedes the first.
            for step in range(headers + 1):
                if step > 0:
                    s.click(1002)
                    barrier()
                for row in range(13):
                    if s.text(1105 + row) == "" and s.text(3000 + row) == "":
                        continue
                    seen += 1
                    saved += save(row)
                    with open(path, "rb") as f:
                        check(f.read() == original,
                              f"{name} in {code_page}: saving row {row} of section {step} "
                              "changed the file")
            check((seen, saved) == (rows, written),
                  f"{name} in {code_page}: {saved} of {seen} rows written, not {written} of {rows}")
            s.press(s.window, "Escape")
            check(s.exit_code() == 0, "Esc did not end the program with 0")


def create_prompt(session, template):
    """A new name gets the default extension after a question; No goes back."""
    s = session.start()
    chooser = s.enter_name("fresh")
    # The question carries the open-file dialog's title; Yes has the focus.
    question = wait_for("the create question",
                        lambda: ([w for w in s.all_named("開く") if w != chooser] or [None])[0])
    check(sign_pixels(s, question, b"\xf0\xc0\x00") > 100, "the create question has no warning sign")
    s.press(question, "Tab", "Return")  # No
    wait_for("the question to close", lambda: s.all_named("開く") == [chooser])
    s.press(chooser, "Return")
    question = wait_for("the create question again",
                        lambda: ([w for w in s.all_named("開く") if w != chooser] or [None])[0])
    s.press(question, "Return")  # Yes
    wait_for("the open-file dialog to close", lambda: not s.all_named("開く"))
    s.wait_text(1001, os.path.join(os.path.realpath(s.folder), "fresh.ini"))
    check(not os.path.exists(os.path.join(s.folder, "fresh.ini")), "choosing a name made a file")
    check(all(s.text(i) == "" for i in [1004] + list(range(1105, 1118)) + list(range(3000, 3013))),
          "a file that does not exist filled rows")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")


def utf8_file(session, template):
    """Under --codepage 65001 a UTF-8 file and name show and save as UTF-8."""
    s = session
    path = os.path.join(s.folder, "日本語の設定.ini")
    with open(path, "wb") as f:
        f.write("\ufeff[設定]\n名前=値\nunder_score=a_b\n".encode("utf-8"))
    s.start("--codepage", "65001")

    s.choose(path, delay=40)
    # The name as the file system spells it; the mark is no part of the header.
    s.wait_text(1001, path)
    s.wait_text(1004, "設定")
    check((s.text(1106), s.text(3001)) == ("名前", "値"), f"row 1 shows {s.text(3001)!r}")
    check((s.text(1107), s.text(3002)) == ("under_score", "a_b"), f"row 2 shows {s.text(3002)!r}")

    s.click(3001)
    s.press(s.window, "End")
    s.type(s.window, " 変更", delay=40)
    s.wait_text(3001, "値 変更")
    s.click(4001)
    question = wait_for("the save question", lambda: s.named("保存します"))
    s.press(question, "Return")
    wait_for("the question to close", lambda: s.named("保存します") is None)
    wanted = "\ufeff[設定]\n名前=値 変更\nunder_score=a_b\n".encode("utf-8")

    def saved():
        with open(path, "rb") as f:
            return f.read()
    # The save runs once the question has gone: its end is the file's new bytes.
    try:
        wait_for("the save", lambda: saved() == wanted)
    except Failure:
        check(False, f"the file holds {saved()!r}")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")


def name_outside_code_page(session, template):
    """Under 932 a name that code page 932 cannot hold is refused, not mangled."""
    s = session
    path = os.path.join(s.folder, "caf\u00e9.ini")
    with open(path, "wb") as f:
        f.write(b"[a]\nk=v\n")
    s.start()
    chooser = s.enter_name(path)
    notice = wait_for("the notice over the open-file dialog",
                      lambda: ([w for w in s.all_named("開く") if w != chooser] or [None])[0])
    # A key that reaches a box still being shown on a busy machine is lost:
    # pressed again while the same box is there.
    for _ in range(3):
        if notice not in s.all_named("開く"):
            break
        s.press(notice, "Return")
        try:
            wait_for("the notice to close", lambda: s.all_named("開く") == [chooser], timeout=3.0)
        except Failure:
            pass
    wait_for("the notice to close", lambda: s.all_named("開く") == [chooser])
    s.press(chooser, "Escape")
    wait_for("the open-file dialog to close", lambda: s.named("開く") is None)
    check(s.text(1001) == "", f"the path box shows {s.text(1001)!r}")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")


def encoding_notice(session, template):
    """Under 932 a UTF-8 Japanese file gets one information box, then opens as before."""
    s = session
    path = os.path.join(s.folder, "utf8.ini")
    shutil.copyfile(os.path.join(s.args.fixtures, "encoding", "japanese_utf8.ini"), path)
    s.start()
    s.enter_name(path)
    notice = wait_for("the notice after the open-file dialog", lambda: s.named("ファイルの文字コード"))
    wait_for("the open-file dialog to close", lambda: s.named("開く") is None)
    subprocess.run(["import", "-window", "root", os.path.join(s.args.artifacts, "encoding_notice.png")],
                   env=s.env, check=True, timeout=30)
    # MB_ICONINFORMATION's sign: a blue disc beside the text.
    ppm = subprocess.run(["import", "-window", notice, "-depth", "8", "ppm:-"], env=s.env,
                         check=True, capture_output=True, timeout=30).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    pixels = ppm[header.end():]
    blue = sum(1 for at in range(0, len(pixels) - 2, 3) if pixels[at:at + 3] == b"\x1e\x5a\xc8")
    check(blue > 100, f"the box shows {blue} blue pixels, no information sign")
    check(s.text(1001) == "", "the path box was filled before the notice closed")
    s.press(notice, "Return")
    wait_for("the notice to close", lambda: s.named("ファイルの文字コード") is None)
    s.wait_text(1001, path)
    check(s.all_named("ファイルの文字コード") == [], "a second notice came")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")


def failed_save(session, template):
    """A save into a read-only file shows the error box and leaves the file."""
    s = session
    path = os.path.join(s.folder, "read_only.ini")
    shutil.copyfile(os.path.join(s.args.fixtures, "window_rows.ini"), path)
    os.chmod(path, 0o444)
    with open(path, "rb") as f:
        original = f.read()
    s.start()
    s.choose(path)
    s.wait_text(1004, "a")

    s.click(3001)
    s.press(s.window, "ctrl+a")
    s.type(s.window, "never written")
    s.wait_text(3001, "never written")
    s.click(4001)
    question = wait_for("the save question", lambda: s.named("保存します"))
    s.press(question, "Return")
    box, text = s.wait_box("エラー")
    check(s.named("保存します") is None, "the save question stays")
    # Which file, why, and what to do.
    wanted = ("値を保存できませんでした。\n"
              f"ファイル: {os.path.realpath(path)}\n"
              "アクセスが拒否されました。\n"
              "ファイルとフォルダーに書き込みの権限があるか確かめる (chmod u+w などで付けられます) "
              "か、書き込める場所のファイルを選んでから、もう一度保存してください。")
    check(text == wanted, f"the box says {text!r}")
    # MB_ICONERROR's sign: a red disc beside the text.
    ppm = subprocess.run(["import", "-window", box, "-depth", "8", "ppm:-"], env=s.env,
                         check=True, capture_output=True, timeout=30).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    pixels = ppm[header.end():]
    red = sum(1 for at in range(0, len(pixels) - 2, 3) if pixels[at:at + 3] == b"\xff\x00\x00")
    check(red > 100, f"the box shows {red} red pixels, no error sign")
    with open(path, "rb") as f:
        check(f.read() == original, "the failed save changed the file")
    # OK is its only button: Return closes it, and the box keeps the text.
    s.press(box, "Return")
    wait_for("the error box to close", lambda: s.named("エラー") is None)
    check(s.text(3001) == "never written", f"the value box shows {s.text(3001)!r}")
    s.close_asked("Escape")


def sign_pixels(s, window, colour):
    """How many pixels of `window` have the sign's colour."""
    ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=s.env,
                         check=True, capture_output=True, timeout=30).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    pixels = ppm[header.end():]
    return sum(1 for at in range(0, len(pixels) - 2, 3) if pixels[at:at + 3] == colour)


def loss_question(session, template):
    """The question before a long stored value is lost: the warning sign, Cancel
    for Enter, and boxes no wider than the main window."""
    s = session
    path = os.path.join(s.folder, "long.ini")
    original = b"[a]\nMimeType=" + b"m" * 5003 + b"\nz=1\n"
    with open(path, "wb") as f:
        f.write(original)
    s.start()
    s.choose(path)
    s.wait_text(1004, "a")
    _, _, main_width, _ = s.origin(s.window)
    for answer in ("Return", "Tab Return"):
        s.click(4001)
        question, _ = s.wait_box("保存します")
        _, _, width, _ = s.origin(question)
        check(width <= main_width, f"the save question is {width} px wide, the window {main_width}")
        s.press(question, "Return")
        wait_for("the save question to close", lambda: s.named("保存します") != question)
        loss, text = s.wait_box("保存します")
        check(loss != question, "no second question")
        check("5003 バイト" in text and "失われます" in text, f"the question says {text!r}")
        _, _, width, _ = s.origin(loss)
        check(width <= main_width, f"the question is {width} px wide, the window {main_width}")
        check(sign_pixels(s, loss, b"\xf0\xc0\x00") > 100, "the question shows no warning sign")
        subprocess.run(["import", "-window", "root", os.path.join(s.args.artifacts, "loss_question.png")],
                       env=s.env, check=True, timeout=30)
        # Enter answers Cancel; Tab goes back to OK first.
        s.press(loss, *answer.split())
        wait_for("the question to close", lambda: s.named("保存します") is None)
        s.settle()
        with open(path, "rb") as f:
            saved = f.read()
        if answer == "Return":
            check(saved == original, "Enter on the question changed the file")
        else:
            check(saved == b"[a]\nMimeType=" + b"m" * 250 + b"\nz=1\n",
                  f"OK wrote {saved[:40]!r}...")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")


def typed_key_question(session, template):
    """A key typed into the row of another: the question names the line it
    lands on; Cancel keeps the file, OK changes that line alone."""
    s = session
    path = os.path.join(s.folder, "typed.ini")
    original = b"[a]\nname=x\ncount=3\n"
    with open(path, "wb") as f:
        f.write(original)
    s.start()
    s.choose(path)
    s.wait_text(1004, "a")
    s.click(1106)
    s.press(s.window, "ctrl+a")
    s.type(s.window, "count")
    s.wait_text(1106, "count")
    for answer in ("Return", "Tab Return"):
        s.click(4001)
        question, _ = s.wait_box("保存します")
        s.press(question, "Return")
        wait_for("the save question to close", lambda: s.named("保存します") != question)
        landing, text = s.wait_box("保存します")
        check(text == "保存すると、この行ではなく、ほかの行が変わります。\n"
              "3 行目の「count=3」が「count=x」になります。\nこのまま保存しますか？",
              f"the question says {text!r}")
        if answer == "Return":
            subprocess.run(["import", "-window", "root",
                            os.path.join(s.args.artifacts, "typed_key_question.png")],
                           env=s.env, check=True, timeout=30)
        s.press(landing, *answer.split())
        wait_for("the question to close", lambda: s.named("保存します") is None)
        with open(path, "rb") as f:
            saved = f.read()
        wanted = original if answer == "Return" else b"[a]\nname=x\ncount=x\n"
        check(saved == wanted, f"the file holds {saved!r}")


def unread_file(session, template):
    """A file that is gone when File reads it again is reported; a row
    without a key is named before the save question."""
    s = session
    path = os.path.join(s.folder, "gone.ini")
    shutil.copyfile(os.path.join(s.args.fixtures, "window_rows.ini"), path)
    s.start()
    s.choose(path)
    s.wait_text(1004, "a")
    shown = [s.text(3000 + row) for row in range(13)]

    os.remove(path)
    chooser = s.open_chooser()
    s.press(chooser, "Escape")
    box, text = s.wait_box("エラー")
    wanted = ("ファイルを読み込めませんでした。行の表示は前のままです。\n"
              f"ファイル: {os.path.realpath(path)}\nファイルが見つかりません。\n"
              "ファイルの場所と名前を確かめてから、もう一度選んでください。")
    check(text == wanted, f"the box says {text!r}")
    s.press(box, "Return")
    wait_for("the error box to close", lambda: s.named("エラー") is None)
    check([s.text(3000 + row) for row in range(13)] == shown, "the rows changed")

    # Row 2 stands on a comment line: its key box is empty.
    s.click(4002)
    box, text = s.wait_box("エラー")
    check(text == "キーが入力されていません。キーを入力してから、もう一度保存してください。",
          f"the box says {text!r}")
    check(sign_pixels(s, box, b"\xf0\xc0\x00") > 100, "the box shows no warning sign")
    check(s.named("保存します") is None, "the save question was asked")
    s.press(box, "Return")
    wait_for("the error box to close", lambda: s.named("エラー") is None)
    check(not os.path.exists(path), "the save made the file")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")


def ink_columns(ppm, place):
    """The columns of an edit box's inside (frame and margin off) that hold ink."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    width = int(header.group(1))
    x, y, w, h = place
    pixel = lambda px, py: ppm[header.end() + 3 * (py * width + px):][:3]
    return [px - x for px in range(x + 2, x + w - 2)
            if any(sum(pixel(px, py)) < 384 for py in range(y + 2, y + h - 2))]


def runs(columns):
    """Columns in runs of neighbours: [(first, last), ...]."""
    found = []
    for column in columns:
        if found and column == found[-1][1] + 1:
            found[-1] = (found[-1][0], column)
        else:
            found.append((column, column))
    return found


def control_bytes(session, template):
    """A tab shows as blank space to the next tab stop, a control byte as a
    box; the bytes stay: an unchanged save writes nothing new."""
    s = session
    path = os.path.join(s.folder, "tabs.ini")
    shutil.copyfile(os.path.join(s.args.fixtures, "control_bytes.ini"), path)
    with open(path, "rb") as f:
        original = f.read()
    s.start()
    s.choose(path)
    s.wait_text(1004, "a")
    check(s.text(3001) == "a\tb\tc", f"row 1 holds {s.text(3001)!r}")
    check(s.text(3002) == "x\x01y\x7fz", f"row 2 holds {s.text(3002)!r}")
    ppm = subprocess.run(["import", "-window", s.window, "-depth", "8", "ppm:-"], env=s.env,
                         check=True, capture_output=True, timeout=30).stdout

    # The system's box sets a tab stop every 32 dialog units, from the text's
    # left edge: b and c start just after the first and second stop.
    base_x = int(s.state["base"].split()[0])
    stop = mul_div(32, base_x, 4)
    letters = runs(ink_columns(ppm, s.control(3001)["place"]))
    check(len(letters) == 3, f"row 1 shows {len(letters)} runs of ink, not a, b and c: {letters}")
    left = letters[0][0]
    for n in (1, 2):
        check(0 <= letters[n][0] - left - n * stop <= 3,
              f"letter {n + 1} of row 1 starts {letters[n][0] - left} pixels in, not at {n * stop}")

    # Between x and y, and y and z: a box, its left side one upright stroke
    # (^A and DEL's ^? have none).
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    width = int(header.group(1))
    x, y, w, h = s.control(3002)["place"]
    glyphs = runs(ink_columns(ppm, (x, y, w, h)))
    check(len(glyphs) == 5, f"row 2 shows {len(glyphs)} runs of ink, not x, box, y, box, z: {glyphs}")
    for first, last in (glyphs[1], glyphs[3]):
        column = [sum(ppm[header.end() + 3 * (py * width + x + first):][:3]) < 384
                  for py in range(y + 2, y + h - 2)]
        tallest = max(len(run) for run in "".join("1" if ink else " " for ink in column).split())
        check(tallest >= 7, f"the control byte at column {first} has no upright side ({tallest} px)")

    # A click just left of b puts the cursor after the tab.
    wx, wy, _, _ = s.origin(s.window)
    bx, by, bw, bh = s.control(3001)["place"]
    s.xdotool("mousemove", "--sync", str(wx + bx + letters[1][0] - 1), str(wy + by + bh // 2),
              "click", "1")
    wait_for("the cursor after the tab", lambda: s.control(3001)["cursor"] == 2)

    # Unchanged rows save their very bytes.
    for row in (1, 2):
        s.click(4000 + row)
        question = wait_for("the save question", lambda: s.named("保存します"))
        s.press(question, "Return")
        wait_for("the question to close", lambda: s.named("保存します") is None)
    s.settle()
    with open(path, "rb") as f:
        check(f.read() == original, "saving the unchanged rows changed the file")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")


def send_window_close(s):
    """What a window manager sends when the title bar's close button is pressed."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(s.display.encode())
    check(display, "cannot open the display")
    event = Event()
    event.client.type = 33  # ClientMessage, as a window manager sends it
    event.client.window = int(s.window)
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, int(s.window), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def close_button(session, template):
    """The window's close button ends the program with 0."""
    s = session.start()
    send_window_close(s)
    check(s.exit_code() == 0, "the close button did not end the program with 0")


def close_question(session, template):
    """A typed value is not dropped unasked: Esc, Close and the window's close
    button ask, with the warning sign, and Enter keeps the window."""
    s = session
    path = os.path.join(s.folder, "rows.ini")
    shutil.copyfile(os.path.join(s.args.fixtures, "window_rows.ini"), path)
    s.start()
    s.choose(path)
    s.wait_text(1004, "a")
    s.click(3001)
    s.press(s.window, "End")
    s.type(s.window, "480")
    s.wait_text(3001, "1480")
    ways = [("Esc", lambda: s.press(s.window, "Escape"), "Return"),
            ("Close", lambda: s.click(2), "Escape"),
            ("the close button", lambda: send_window_close(s), "Return")]
    for name, close, answer in ways:
        close()
        box, text = s.wait_box("閉じます")
        check(text == "保存していない変更があります。閉じますか？", f"{name}: the question says {text!r}")
        check(sign_pixels(s, box, b"\xf0\xc0\x00") > 100, f"{name}: no warning sign")
        if name == "Esc":
            # The window and the question over it, for the docs.
            places = [s.origin(s.window), s.origin(box)]
            left, top = min(p[0] for p in places), min(p[1] for p in places)
            right = max(p[0] + p[2] for p in places)
            bottom = max(p[1] + p[3] for p in places)
            subprocess.run(["import", "-window", "root", "-crop",
                            f"{right - left}x{bottom - top}+{left}+{top}", "+repage", "-strip",
                            os.path.join(s.args.artifacts, "close_question.png")],
                           env=s.env, check=True, timeout=30)
        s.press(box, answer)
        wait_for("the question to close", lambda: s.named("閉じます") is None)
        check(s.program.poll() is None, f"{name}: {answer} on the question ended the program")
        check(s.text(3001) == "1480", f"{name}: the value box shows {s.text(3001)!r}")
    send_window_close(s)
    box, _ = s.wait_box("閉じます")
    s.press(box, "Tab", "Return")
    check(s.exit_code() == 0, "OK on the close question did not end the program with 0")


def file_argument(session, template):
    """A file named on the command line opens as if chosen with File: a path from
    the working folder, the encoding notice, the question for a new name."""
    s = session
    shutil.copyfile(os.path.join(s.args.fixtures, "window_rows.ini"), os.path.join(s.folder, "rows.ini"))
    s.start("rows.ini")
    s.wait_text(1001, os.path.join(os.path.realpath(s.folder), "rows.ini"))
    s.wait_text(1004, "a")
    check((s.text(1106), s.text(3001)) == ("x", "1"), f"row 1 shows {s.text(1106)!r}={s.text(3001)!r}")
    check(s.named("開く") is None, "the open-file dialog showed")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")

    path = os.path.join(s.folder, "utf8.ini")
    shutil.copyfile(os.path.join(s.args.fixtures, "encoding", "japanese_utf8.ini"), path)
    s.start(path)
    notice, text = s.wait_box("ファイルの文字コード")
    check(text.startswith(path + "\nこのファイルは UTF-8 で書かれているようです。"), f"the notice says {text!r}")
    s.press(notice, "Return")
    wait_for("the notice to close", lambda: s.named("ファイルの文字コード") is None)
    s.wait_text(1001, path)
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")

    # A name not there yet: the chooser's question, and No leaves the path empty.
    s.start("--", "fresh")
    question = wait_for("the create question", lambda: s.named("開く"))
    s.press(question, "Tab", "Return")  # No
    wait_for("the question to close", lambda: s.named("開く") is None)
    check(s.text(1001) == "", f"No filled the path box with {s.text(1001)!r}")
    check(not os.path.exists(os.path.join(s.folder, "fresh.ini")), "the question made a file")
    s.press(s.window, "Escape")
    check(s.exit_code() == 0, "Esc did not end the program with 0")


def select_all(session, template):
    """Ctrl+A in a box selects its text, so that typing replaces it."""
    s = session
    path = os.path.join(s.folder, "rows.ini")
    shutil.copyfile(os.path.join(s.args.fixtures, "window_rows.ini"), path)
    s.start()
    s.choose(path)
    s.wait_text(1004, "a")
    for box, typed in ((3001, "600"), (1105, "newkey"), (1004, "b"), (1001, path + ".x")):
        s.click(box)
        s.press(s.window, "End")
        s.type(s.window, "480")
        wait_for(f"box {box} to take the typing", lambda: s.text(box).endswith("480"))
        s.press(s.window, "ctrl+a")
        s.type(s.window, typed)
        s.wait_text(box, typed)
    s.close_asked("Escape")


SCENARIOS = {"opens": opens, "tab_order": tab_order, "file_and_save": file_and_save,
             "create_prompt": create_prompt, "close_button": close_button, "utf8_file": utf8_file,
             "name_outside_code_page": name_outside_code_page, "failed_save": failed_save,
             "untouched_saves": untouched_saves, "loss_question": loss_question, "encoding_notice": encoding_notice,
             "unread_file": unread_file, "control_bytes": control_bytes,
             "typed_key_question": typed_key_question,
             "close_question": close_question, "select_all": select_all,
             "file_argument": file_argument}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--program", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--title", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xwininfo", "xprop", "import", "timeout"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing: run scripts/install-deps", file=sys.stderr)
            return 1
    template = read_template(args.script)
    try:
        with Session(args) as session:
            SCENARIOS[args.scenario](session, template)
    except Failure as failure:
        print(f"{args.scenario}: {failure}", file=sys.stderr)
        return 1
    print(f"{args.scenario}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
