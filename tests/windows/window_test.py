#!/usr/bin/env python3
"""The Windows program's windows, driven as a user drives them: under wine, on an X server
of the test's own (a free display chosen at run time) with a window manager, by the
keyboard through xdotool. What the windows show is read from another wine program,
window_probe.exe, which lists every window with its controls, texts, places and styles.

  window_test.py --wine WINE --wineserver WINESERVER --prefix PREFIX --bin FOLDER
                 --work FOLDER CASE [--screenshot PNG]

FOLDER holds weather-fix.exe, window_probe.exe, window_parts_test.exe and
window_test_logs.exe. PREFIX is a wine prefix of the window tests' own, made on first use:
each case starts and ends with no program running in it (the probe sees every window of
the prefix, whatever display it is on), so the cases must not run at the same time.
"""

import argparse
import ctypes
import fcntl
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

# Window styles that the frames are made of.
WS_THICKFRAME = 0x00040000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_SYSMENU = 0x00080000
WS_CAPTION = 0x00C00000
WS_EX_DLGMODALFRAME = 0x00000001
BS_DEFPUSHBUTTON = 0x1

# The main window as laid out: class, text, place in the client area, tab position.
MAIN_CONTROLS = [
    ("Static", "Omluva: Po preklepu doslo k prohozeni oznaceni pocasi Mlhavo a Oblacno oproti "
     "standardu Datatraku. Tento programek chybu napravi. Omlouvam se vsem, kterym tato "
     "chyba zpusobila nejake problemy. Moskel LOG Editor od verze 2.2.5.358 zobrazuje "
     "pocasi dobre.", [8, 4, 469, 41], None),
    ("Static", "Puvodni soubor LOG", [4, 60, 129, 13], None),
    ("Static", "Opraveny soubor LOG", [4, 88, 129, 13], None),
    ("Edit", "", [140, 56, 257, 21], 0),
    ("Button", "Prohledat", [404, 56, 75, 21], 1),
    ("Edit", "", [140, 84, 257, 21], 2),
    ("Button", "Prohledat", [404, 84, 75, 21], 3),
    ("Button", "Opravit", [220, 128, 75, 25], 4),
]
MAIN_CAPTION = "Moskel LOG Editor Patch - Oprava pocasi v logu"
BOX_CLASS = "#32770"  # the system's dialogs: the message box, the file dialogs


class Failure(Exception):
    pass


def check(condition, what, *details):
    if not condition:
        raise Failure(what + "".join("\n  " + str(d) for d in details))


def die_with_this_script():
    """For the X server and the window manager: ended with the script, however it ends
    (a test's timeout kills it outright)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Screen:
    """An X server on a free display with openbox managing it."""

    def __init__(self):
        self.server = None
        self.manager = None
        for number in range(99, 160):
            if Path(f"/tmp/.X{number}-lock").exists():
                continue
            read_end, write_end = os.pipe()
            server = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 "-displayfd", str(write_end)],
                pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                preexec_fn=die_with_this_script)
            os.close(write_end)
            with os.fdopen(read_end) as ready:
                answer = ready.readline().strip()
            if answer == str(number):
                self.server = server
                self.display = f":{number}"
                break
            server.wait()  # taken by a server that started meanwhile
        check(self.server is not None, "no free X display")
        self.env = dict(os.environ, DISPLAY=self.display, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=die_with_this_script)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            root = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                  capture_output=True, text=True).stdout
            if "window id" in root:
                return
            time.sleep(0.1)
        raise Failure("openbox did not start")

    def close(self):
        for process in (self.manager, self.server):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()


class XImage(ctypes.Structure):
    """The head of Xlib's XImage, as far as a screenshot reads it."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def grab_screen(display, target):
    """The whole screen of `display` as a PNG (Xlib through ctypes: no image tools needed).
    The test servers are 24 bits deep: 32 bits a pixel, blue first."""
    import struct
    import zlib
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xlib.XDisplayWidth.argtypes = xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    connection = xlib.XOpenDisplay(display.encode())
    check(connection, "cannot open the display for a screenshot", display)
    try:
        width, height = xlib.XDisplayWidth(connection, 0), xlib.XDisplayHeight(connection, 0)
        image = xlib.XGetImage(connection, xlib.XDefaultRootWindow(connection), 0, 0, width,
                               height, 0xFFFFFFFF, 2).contents  # ZPixmap
        check(image.bits_per_pixel == 32, "a screen of 32 bits a pixel", image.bits_per_pixel)
        pixels = ctypes.string_at(image.data, image.bytes_per_line * height)
    finally:
        xlib.XCloseDisplay(connection)
    rows = bytearray()
    for y in range(height):
        line = pixels[y * image.bytes_per_line:y * image.bytes_per_line + 4 * width]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows += b"\0" + rgb

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    Path(target).write_bytes(b"\x89PNG\r\n\x1a\n" +
                             chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                             chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b""))


def wine_environment(args, base):
    # No .NET or HTML engine: wine would offer to download them when it makes the prefix.
    return dict(base, WINEPREFIX=str(Path(args.prefix).resolve()), WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8", LC_ALL="C.UTF-8")


def make_prefix(args):
    """The prefix, made once; a run that finds another making it waits for it."""
    prefix = Path(args.prefix).resolve()
    ready = prefix / ".weather-fix-ready"
    if ready.exists():
        return
    prefix.parent.mkdir(parents=True, exist_ok=True)
    env = wine_environment(args, os.environ)
    env.pop("DISPLAY", None)
    with open(str(prefix) + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if ready.exists():
            return
        made = subprocess.run([args.wine, "wineboot", "-i"], env=env, capture_output=True)
        subprocess.run([args.wineserver, "-w"], env=env)
        check(made.returncode == 0, "the wine prefix cannot be made", made.stderr[-2000:])
        ready.touch()


class Session:
    def __init__(self, args, screen):
        self.args = args
        self.screen = screen
        self.bin = Path(args.bin)
        self.work = Path(args.work)
        self.program = None
        self.env = wine_environment(args, screen.env)
        # One server for the whole case, so that each probe starts at once, and none of
        # what an earlier run left. Its services start with the first program and live as
        # long as the server: started by one that has no pipes, they hold no pipe of the
        # test's open.
        self.restart_wine()
        self.use_own_memory()

    def use_own_memory(self):
        """The programs' memory of repairs (LOCALAPPDATA) in an empty folder of the case's
        own: wine sets the variable from the prefix's profile, so the profile says where."""
        memory = self.work / "memory"
        shutil.rmtree(memory, ignore_errors=True)
        memory.mkdir(parents=True)
        self.wine("reg", "add",
                  r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders",
                  "/v", "Local AppData", "/t", "REG_EXPAND_SZ", "/d", self.windows_path(memory),
                  "/f", stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                  stderr=subprocess.DEVNULL)
        self.restart_wine()

    def restart_wine(self):
        """A fresh server, its services started by a program without pipes."""
        self.end_wine()
        subprocess.run([self.args.wineserver, "-p"], env=self.env)
        subprocess.run([self.args.wine, "cmd.exe", "/c", "exit"], env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def set_pixels_per_inch(self, pixels):
        """The screen's text size, as the user sets it; the next programs see it."""
        self.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                  "REG_DWORD", "/d", str(pixels), "/f", stdin=subprocess.DEVNULL,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.restart_wine()

    def end_wine(self):
        subprocess.run([self.args.wineserver, "-k"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run([self.args.wineserver, "-w"], env=self.env, stderr=subprocess.DEVNULL)

    # --- wine programs -------------------------------------------------------------------
    def wine(self, *command, **options):
        return subprocess.run([self.args.wine, *command], env=self.env, **options)

    @staticmethod
    def windows_path(path):
        return "Z:" + str(Path(path).resolve()).replace("/", "\\")

    def start(self, *arguments, cwd=None):
        self.program = subprocess.Popen(
            [self.args.wine, str(self.bin / "weather-fix.exe"), *arguments], cwd=cwd,
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.wait_for(lambda ws: self.find(ws, "TFormMain"), "the main window")

    def probe(self):
        try:
            answer = self.wine(str(self.bin / "window_probe.exe"), capture_output=True, text=True,
                               timeout=60)
        except subprocess.TimeoutExpired as ended:
            raise Failure("window_probe did not end within 60 s: a window it asked did not "
                          "answer\n  what it saw: " + str(ended.stdout or "")[-3000:])
        check(answer.returncode == 0,
              f"window_probe failed with exit status {answer.returncode:#x}"
              f" ({answer.returncode})",
              "standard error: " + (answer.stderr.strip() or "(nothing)"),
              "what it saw: " + (answer.stdout.strip()[-3000:] or "(nothing)"))
        try:
            return json.loads(answer.stdout)
        except json.JSONDecodeError as error:
            raise Failure(f"window_probe gave no window list ({error})\n  what it wrote: "
                          + answer.stdout[-3000:] + "\n  standard error: " + answer.stderr)

    def windows(self):
        return self.probe()["windows"]

    def start_parts(self, mode):
        """window_parts_test.exe in `mode`; its lines are read with said()."""
        self.program = subprocess.Popen(
            [self.args.wine, str(self.bin / "window_parts_test.exe"), mode],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = queue.Queue()
        self.cursors = []
        def read(stream, lines):
            for line in stream:
                lines.put(line.strip())
        threading.Thread(target=read, args=(self.program.stdout, self.lines), daemon=True).start()

    def said(self, expected, timeout=60):
        """The program's next line, past its reports of the cursor (kept in `cursors`)."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                raise Failure(f'the program did not say "{expected}"')
            if line.startswith("cursor: "):
                self.cursors.append(line[len("cursor: "):])
                continue
            check(line == expected, f'the program says "{expected}"', line)
            return

    @staticmethod
    def find(windows, window_class, caption=None):
        for window in windows:
            if window["class"] == window_class and (caption is None or window["caption"] == caption):
                return window
        return None

    def wait_for(self, found, what, timeout=40):
        deadline = time.monotonic() + timeout
        while True:
            windows = self.windows()
            result = found(windows)
            if result:
                return result
            check(time.monotonic() < deadline, f"{what} did not show",
                  json.dumps(windows, ensure_ascii=False, indent=1))
            time.sleep(0.2)

    def message_box(self, text, caption="weather-fix"):
        """Waits for the plain message box and checks its text and its place."""
        def found(windows):
            box = self.find(windows, BOX_CLASS)
            if box and any(c["class"] == "Static" and c["text"] for c in box["children"]):
                return box
            return None
        box = self.wait_for(found, f'the message box "{text}"')
        # The system lays the box out after it made it: wait until it holds still.
        while True:
            time.sleep(0.2)
            again = found(self.windows())
            check(again is not None, f'the message box "{text}" stays')
            if again["frame"] == box["frame"]:
                break
            box = again
        texts = [c["text"] for c in box["children"] if c["class"] == "Static" and c["text"]]
        check(texts == [text], f'the message box shows "{text}"', texts)
        check(box["caption"] == caption, "the box's caption is the application's title",
              box["caption"])
        buttons = [c["text"] for c in box["children"] if c["class"] == "Button" and c["visible"]]
        check(buttons == ["OK"], "the box has one OK button", buttons)
        self.check_centred(box)
        return box

    @staticmethod
    def check_centred(window):
        left, top, width, height = window["frame"]
        check(abs(left + width / 2 - 512) <= 1 and abs(top + height / 2 - 384) <= 1,
              f'"{window["caption"]}" is centred on the screen', window)

    # --- the keyboard ------------------------------------------------------------------
    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "60", *keys], env=self.screen.env, check=True)
        time.sleep(0.2)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "40", text], env=self.screen.env, check=True)
        time.sleep(0.2)

    def focus_id(self, window_class="TFormMain"):
        window = self.find(self.windows(), window_class)
        return window["focus"] if window else None

    def keys_handled(self, window_class, control_id, what):
        """Space held down on the button `control_id` of the `window_class` window, until the
        window shows it pushed: keys reach a window in the order they were pressed, so every
        key before it has been handled by then. The button stays pushed until release()."""
        subprocess.run(["xdotool", "keydown", "space"], env=self.screen.env, check=True)
        BST_PUSHED = 0x4
        self.wait_for(
            lambda ws: any(c["id"] == control_id and c["state"] & BST_PUSHED
                           for c in (self.find(ws, window_class) or {}).get("children", [])),
            what, timeout=10)

    def release(self):
        """Lets the held Space go: the pushed button is pressed."""
        subprocess.run(["xdotool", "keyup", "space"], env=self.screen.env, check=True)
        time.sleep(0.2)

    def box_text(self, control_id, window_class="TFormMain"):
        window = self.find(self.windows(), window_class) or {"children": []}
        return next((c["text"] for c in window["children"] if c["id"] == control_id), None)

    def wait_focus(self, control_id, what, window_class="TFormMain"):
        self.wait_for(lambda ws: (self.find(ws, window_class) or {}).get("focus") == control_id,
                      what, timeout=10)

    def main_ids(self):
        """The control identifiers of Edit1, Button2, Edit2, Button3, Button1 in tab order."""
        window = self.find(self.windows(), "TFormMain")
        by_place = {tuple(c["place"]): c["id"] for c in window["children"]}
        return [by_place[tuple(place)] for cls, text, place, tab in
                sorted((c for c in MAIN_CONTROLS if c[3] is not None), key=lambda c: c[3])]

    def screenshot(self, target):
        if target:
            grab_screen(self.screen.display, target)

    def close_main_window(self):
        """Alt+F4 on the main window ends the program, with status 0."""
        self.key("alt+F4")
        try:
            status = self.program.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end when its window was closed")
        check(status == 0, "the program ends with status 0", status)
        self.program = None

    def stop(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.end_wine()

    def make_logs(self):
        self.work.mkdir(parents=True, exist_ok=True)
        made = self.wine(str(self.bin / "window_test_logs.exe"), self.windows_path(self.work),
                         capture_output=True, text=True)
        check(made.returncode == 0,
              f"the test logs cannot be made: window_test_logs.exe ended with {made.returncode}",
              "standard output: " + (made.stdout.strip() or "(nothing)"),
              "standard error: " + (made.stderr.strip() or "(nothing)"),
              "in the folder: " + ", ".join(sorted(p.name for p in self.work.iterdir())))


# --- the cases -----------------------------------------------------------------------------

def case_layout(session):
    """The main window's frame, place, size, controls and tab order."""
    main = session.start()
    check(main["caption"] == MAIN_CAPTION, "caption", main["caption"])
    check(main["client"] == [0, 0, 487, 161], "client area 487 x 161", main["client"])
    check(main["frame"][:2] == [261, 155], "placed at 261, 155", main["frame"])
    style = int(main["style"], 16)
    exstyle = int(main["exstyle"], 16)
    check(style & WS_CAPTION == WS_CAPTION and style & WS_SYSMENU, "title bar and system menu",
          main["style"])
    check(not style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
          "no minimise or maximise box, not resizable", main["style"])
    check(exstyle & WS_EX_DLGMODALFRAME, "the dialog frame", main["exstyle"])
    shown = [(c["class"], c["text"], c["place"]) for c in main["children"]]
    expected = [(cls, text, place) for cls, text, place, tab in MAIN_CONTROLS]
    check(sorted(map(str, shown)) == sorted(map(str, expected)), "the controls as laid out",
          *shown)
    check(all(c["visible"] for c in main["children"]), "every control shows")

    tab_order = session.main_ids()
    check(main["focus"] == tab_order[0], "the focus starts in the first box", main["focus"])
    for step in range(1, len(tab_order) + 1):
        session.key("Tab")
        session.wait_focus(tab_order[step % len(tab_order)], f"Tab number {step}")
    for step in range(len(tab_order) - 1, -1, -1):
        session.key("shift+Tab")
        session.wait_focus(tab_order[step], f"Shift+Tab back to position {step}")
    # Return or Escape in a box does nothing: this window has no default or cancel button.
    # A letter typed after them shows in the box once they have been handled (a box that
    # Return opened would take it instead).
    session.key("Return", "Escape")
    session.type("x")
    session.wait_for(lambda ws: session.box_text(tab_order[0]) == "x",
                     "the letter typed after Return and Escape in the first box")
    check(session.find(session.windows(), BOX_CLASS) is None, "Return in a box shows nothing")
    session.key("BackSpace")
    session.wait_for(lambda ws: session.box_text(tab_order[0]) == "", "the first box empty again")
    session.screenshot(session.args.screenshot)
    session.close_main_window()


def repair_by_keyboard(session, source, target):
    """The program started with `source` in the first box, `target` typed into the second,
    Space on "Opravit"; gives the main controls' identifiers."""
    session.start(session.windows_path(source))
    ids = session.main_ids()
    edit1, button2, edit2, button3, button1 = ids
    session.key("Tab", "Tab")
    session.wait_focus(edit2, "the focus in the second box")
    session.type(session.windows_path(target))
    session.key("Tab", "Tab")
    session.wait_focus(button1, 'the focus on "Opravit"')
    session.key("space")
    return ids


def case_repair(session):
    """A whole repair by the keyboard: the source given as the argument (a name with Czech
    letters), the target typed, "Opravit" pressed with Space, the repaired log written byte
    for byte, "Hotovo" seen and dismissed with Return; then the repaired log repaired in
    place, typed into the first box, Return on "Opravit"."""
    session.make_logs()
    # Typed names are ASCII: xdotool types a letter that the keyboard map lacks by mapping
    # a spare key for it, and wine, reading the map meanwhile, now and then loses it.
    source = session.work / "zdrojový deník.LOG"
    shutil.copyfile(session.work / "source.LOG", source)
    target = session.work / "repaired.LOG"
    if target.exists():
        target.unlink()
    edit1, button2, edit2, button3, button1 = repair_by_keyboard(session, source, target)
    session.message_box("Hotovo")
    expected = (session.work / "expected.LOG").read_bytes()
    check(target.exists(), "the repaired log is written", target)
    check(target.read_bytes() == expected, "the repaired log holds the expected bytes")
    session.key("Return")
    session.wait_for(lambda ws: session.find(ws, BOX_CLASS) is None, "the box gone", timeout=10)
    main = session.find(session.windows(), "TFormMain")
    check(main["enabled"], "the main window takes input again")
    session.wait_focus(button1, 'the focus back on "Opravit"')
    # The same repair once more in place: the codes go back as they were.
    session.key("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
    session.wait_focus(edit1, "the focus in the first box")
    session.key("ctrl+a")
    session.type(session.windows_path(target))
    session.key("Tab", "Tab", "Tab", "Tab")
    session.wait_focus(button1, 'the focus on "Opravit"')
    session.key("Return")
    # This program repaired it: the own dialog says so, and Return, on its OK, leaves the log
    # repaired.
    information_answered(session, lambda dialog: session.key("Return"))
    check(target.read_bytes() == expected, "the repaired log is not repaired back")
    session.close_main_window()


def case_typed_names(session):
    """Names typed as a user types them, the program started from another folder (as the
    Start menu starts it): a source without its extension is its log, and a bare target,
    without a dot, lands beside the source as NAME.LOG, not in the working folder."""
    session.make_logs()
    sources = session.work / "typed-sources"
    elsewhere = session.work / "typed-elsewhere"
    for folder in (sources, elsewhere):
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir()
    shutil.copyfile(session.work / "source.LOG", sources / "source.LOG")
    session.start(cwd=elsewhere)
    edit1, button2, edit2, button3, button1 = session.main_ids()
    session.wait_focus(edit1, "the focus in the first box")
    session.type(session.windows_path(sources) + "\\source")
    session.key("Tab", "Tab")
    session.wait_focus(edit2, "the focus in the second box")
    session.type("K2")
    session.key("Tab", "Tab")
    session.wait_focus(button1, 'the focus on "Opravit"')
    session.key("space")
    session.message_box("Hotovo")
    expected = (session.work / "expected.LOG").read_bytes()
    written = sorted(p.name for p in sources.iterdir())
    check(written == ["K2.LOG", "source.LOG"], "the bare target beside the source", written,
          "working folder: " + ", ".join(sorted(p.name for p in elsewhere.iterdir())))
    check((sources / "K2.LOG").read_bytes() == expected, "the repaired log holds the expected bytes")
    check((sources / "source.LOG").read_bytes() == (session.work / "source.LOG").read_bytes(),
          "the source untouched")
    session.key("Return")
    session.wait_for(lambda ws: session.find(ws, BOX_CLASS) is None, "the box gone", timeout=10)
    session.close_main_window()


def case_arguments(session):
    """More than one name is a usage error, in Czech as the command line's: status 1, the
    problem and where the help is on standard error, and no window."""
    answer = session.wine(str(session.bin / "weather-fix.exe"), "A.LOG", "B.LOG",
                          capture_output=True, timeout=60)
    check(answer.returncode == 1, "a usage error ends with status 1", answer.returncode)
    said = answer.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    check(said.endswith("weather-fix: cekam nejvyse jedno jmeno logu\n"
                        "Napoveda: weather-fix --help\n"), "the usage error in Czech", said)
    check(session.find(session.windows(), "TFormMain") is None, "no window")


def memory_files(session):
    return sorted((p.name, p.read_bytes()) for p in (session.work / "memory").rglob("*")
                  if p.is_file())


def no_box_after(session, what):
    """Nothing shows after the own dialog went: no plain message box within a second."""
    time.sleep(1)
    check(session.find(session.windows(), BOX_CLASS) is None, what,
          json.dumps(session.windows(), ensure_ascii=False))


def information_answered(session, press_ok):
    """The own dialog's information on a log of remembered dives alone: OK only, the day, that
    the log stays, the command that repairs it all the same; `press_ok` ends it, and no plain
    message follows."""
    dialog = session.wait_for(lambda ws: session.find(ws, "TFormHlaska"), "the information")
    check(dialog["caption"] == "Informace", "the information's caption", dialog["caption"])
    visible = dialog_parts(dialog)
    texts = [text for cls, text, place in visible if cls == "Static" and text]
    check(len(texts) == 1 and
          texts[0].startswith("Tento log už byl tímto programem opraven (naposledy ") and
          "zůstává, jak byl" in texts[0] and texts[0].endswith("weather-fix-cli --again."),
          "the information's text", texts)
    buttons = [text for cls, text, place in visible if cls == "Button"]
    check(buttons == ["&OK"], "OK alone", buttons)
    press_ok(dialog)
    session.wait_for(lambda ws: session.find(ws, "TFormHlaska") is None,
                     "the information gone", timeout=10)
    no_box_after(session, 'the information gives no "Hotovo"')
    return dialog


def click(session, dialog, text):
    """The mouse on the button `text` of the own dialog: moved to its middle, and clicked."""
    found = subprocess.run(["xdotool", "search", "--name", "^" + dialog["caption"] + "$"],
                           env=session.screen.env, capture_output=True, text=True)
    windows = found.stdout.split()
    check(len(windows) == 1, f'one X window named "{dialog["caption"]}"', found.stdout)
    left, top, width, height = next(c["place"] for c in dialog["children"] if c["text"] == text)
    subprocess.run(["xdotool", "mousemove", "--window", windows[0], str(left + width // 2),
                    str(top + height // 2), "click", "1"], env=session.screen.env, check=True)


def case_remembered(session):
    """A log this program repaired, repaired once more: the own dialog's information says when
    it was repaired, that it stays as it was, and what repairs it all the same; its OK, by
    Space, Return or the mouse, leaves the log and the memory as they were, with no
    "Hotovo"."""
    session.make_logs()
    log = session.work / "remembered.LOG"
    shutil.copyfile(session.work / "source.LOG", log)
    edit1, button2, edit2, button3, button1 = repair_by_keyboard(session, log, log)
    session.message_box("Hotovo")
    session.key("Return")
    session.wait_for(lambda ws: session.find(ws, BOX_CLASS) is None, "the box gone", timeout=10)
    repaired = log.read_bytes()
    check(repaired == (session.work / "expected.LOG").read_bytes(), "the log is repaired")
    memory = memory_files(session)
    check(memory, "the repair is remembered")

    def space(dialog):
        ok_id = next(c["id"] for c in dialog["children"] if c["text"] == "&OK")
        session.wait_focus(ok_id, 'the focus on "&OK"', "TFormHlaska")
        session.screenshot(session.args.screenshot)
        session.key("space")

    for how, opener, press_ok in (("Space", "space", space),
                                  ("Return", "Return", lambda dialog: session.key("Return")),
                                  ("the mouse", "space", lambda dialog: click(session, dialog, "&OK"))):
        session.wait_focus(button1, 'the focus back on "Opravit"')
        session.key(opener)
        information_answered(session, press_ok)
        check(log.read_bytes() == repaired, f"OK by {how} leaves the log as it was")
        check(memory_files(session) == memory, f"OK by {how} leaves the memory as it was")
    session.close_main_window()


def case_new_dives(session):
    """A repaired log with new dives added: the own dialog asks whether to repair only the
    new ones; "Ne" (Tab, Space) leaves the log and the memory and gives no "Hotovo"; "Ano"
    (Return, its default) repairs the new dives alone."""
    session.make_logs()
    log = session.work / "dives.LOG"
    shutil.copyfile(session.work / "source.LOG", log)
    edit1, button2, edit2, button3, button1 = repair_by_keyboard(session, log, log)
    session.message_box("Hotovo")
    session.key("Return")
    session.wait_for(lambda ws: session.find(ws, BOX_CLASS) is None, "the box gone", timeout=10)
    check(log.read_bytes() == (session.work / "expected.LOG").read_bytes(), "the log is repaired")
    shutil.copyfile(session.work / "grown.LOG", log)  # the repaired dives and seven new ones
    grown = log.read_bytes()
    memory = memory_files(session)

    def question():
        session.wait_focus(button1, 'the focus back on "Opravit"')
        session.key("space")
        dialog = session.wait_for(lambda ws: session.find(ws, "TFormHlaska"), "the question")
        check(dialog["caption"] == "Otázka", "the question's caption", dialog["caption"])
        visible = dialog_parts(dialog)
        texts = [text for cls, text, place in visible if cls == "Static" and text]
        check(len(texts) == 1 and
              texts[0].startswith("Tento program už opravil ponory tohoto logu (2, naposledy ")
              and texts[0].endswith("Log má i nové ponory (2). Opravit jen ty nové?"),
              "the question's text", texts)
        buttons = sorted(text for cls, text, place in visible if cls == "Button")
        check(buttons == ["&Ano", "&Ne"], "Ano and Ne", buttons)

    question()
    session.key("Tab")
    session.key("space")
    session.wait_for(lambda ws: session.find(ws, "TFormHlaska") is None, "the question gone",
                     timeout=10)
    no_box_after(session, '"Ne" gives no "Hotovo"')
    check(log.read_bytes() == grown, '"Ne" leaves the log as it was')
    check(memory_files(session) == memory, '"Ne" leaves the memory as it was')

    question()
    session.key("Return")
    session.message_box("Hotovo")
    check(log.read_bytes() == (session.work / "grown-new-repaired.LOG").read_bytes(),
          '"Ano" repairs the new dives alone')
    session.key("Return")
    session.close_main_window()


def case_read_error(session):
    """A source that ends inside its last dive: "Chyba při čtení dat" in the program's own
    dialog first, then "Nelze otevrit puvodni soubor" in the plain box; nothing written."""
    session.make_logs()
    target = session.work / "never written.LOG"
    if target.exists():
        target.unlink()
    session.start(session.windows_path(session.work / "truncated.LOG"))
    edit1, button2, edit2, button3, button1 = session.main_ids()
    main = session.find(session.windows(), "TFormMain")
    given = [c["text"] for c in main["children"] if c["id"] == edit1]
    check(given == [session.windows_path(session.work / "truncated.LOG")],
          "the argument fills the first box", given)
    session.key("Tab", "Tab")
    session.type(session.windows_path(target))
    session.key("Tab", "Tab")
    session.wait_focus(button1, 'the focus on "Opravit"')
    session.key("space")

    dialog = session.wait_for(lambda ws: session.find(ws, "TFormHlaska"), "the error dialog")
    check(session.find(session.windows(), BOX_CLASS) is None,
          "the plain box waits until the error dialog is closed")
    check(dialog["caption"] == "Chyba", "caption of an error", dialog["caption"])
    check(dialog["client"] == [0, 0, 403, 102], "client area 403 x 102", dialog["client"])
    session.check_centred(dialog)
    style = int(dialog["style"], 16)
    check(style & WS_CAPTION == WS_CAPTION and not style & (WS_SYSMENU | WS_THICKFRAME),
          "a title bar without close box, not resizable", dialog["style"])
    visible = {(c["class"], c["text"], tuple(c["place"])) for c in dialog["children"] if c["visible"]}
    check(visible == {("Static", "Chyba při čtení dat", (52, 4, 297, 49)),
                      ("HlaskaPicture", "", (4, 4, 41, 57)),
                      ("HlaskaPicture", "", (356, 4, 41, 57)),
                      ("Button", "&OK", (161, 72, 75, 25))},
          "the text, the two exclamation marks and OK", *sorted(visible))
    ok = next(c for c in dialog["children"] if c["text"] == "&OK")
    check(dialog["focus"] == ok["id"] and int(ok["style"], 16) & BS_DEFPUSHBUTTON,
          "OK is the default button and has the focus")
    check(not session.find(session.windows(), "TFormMain")["enabled"],
          "the main window takes no input while the dialog shows")
    session.screenshot(session.args.screenshot)

    # Escape does nothing: the dialog is still there when a Space after it pushes OK, which
    # then closes it.
    session.key("Escape")
    session.keys_handled("TFormHlaska", ok["id"], "OK pushed by the Space after Escape")
    check(session.find(session.windows(), "TFormHlaska") is not None, "Escape leaves the dialog")
    session.release()
    session.message_box("Nelze otevrit puvodni soubor")
    check(session.find(session.windows(), "TFormHlaska") is None, "the error dialog is gone",
          json.dumps(session.windows(), ensure_ascii=False))
    check(not target.exists(), "the target is not created")
    session.key("Return")
    session.wait_for(lambda ws: session.find(ws, BOX_CLASS) is None, "the box gone", timeout=10)
    session.close_main_window()


def dialog_parts(dialog):
    """What the message dialog shows: its visible children as (class, text, place)."""
    return {(c["class"], c["text"], tuple(c["place"])) for c in dialog["children"] if c["visible"]}


def gauge_of(dialog):
    return next(c for c in dialog["children"] if c["class"] == "HlaskaGauge")


def case_hlaska(session):
    """Every kind of the message dialog, its keyboard, its countdown and the cursor."""
    pictures_left, pictures_right = (4, 4, 41, 57), (356, 4, 41, 57)
    yes = ("Button", "&Ano", (76, 72, 75, 25))
    ok = ("Button", "&OK", (161, 72, 75, 25))
    no = ("Button", "&Ne", (248, 72, 75, 25))
    gauge = ("HlaskaGauge", "", (48, 60, 305, 5))
    signs = {("HlaskaPicture", "", pictures_left), ("HlaskaPicture", "", pictures_right)}

    def showing(caption):
        return session.wait_for(
            lambda ws: (lambda d: d if d and d["caption"] == caption else None)(
                session.find(ws, "TFormHlaska")), f'the dialog "{caption}"')

    def default_has_focus(dialog, text):
        button = next(c for c in dialog["children"] if c["text"] == text)
        check(int(button["style"], 16) & BS_DEFPUSHBUTTON, f'"{text}" is the default button')
        session.wait_focus(button["id"], f'the focus on "{text}"', "TFormHlaska")

    session.start_parts("hlaska")
    session.said("cursor before the dialogs: hourglass")
    # A question with the countdown: both answers, the question marks, the full gauge.
    dialog = showing("Otázka")
    check(dialog_parts(dialog) == {("Static", "Opravdu přepsat svůj deník?", (52, 4, 297, 49)),
                                   yes, no, gauge} | signs,
          "a question shows Ano, Ne, the question marks and the gauge", *dialog_parts(dialog))
    # A picture's user data names the sign it paints.
    question_marks = {c["data"] for c in dialog["children"]
                      if c["class"] == "HlaskaPicture" and c["visible"]}
    default_has_focus(dialog, "&Ano")
    session.check_centred(dialog)
    check(gauge_of(dialog)["data"] in (100, 99), "the gauge starts full", gauge_of(dialog))
    session.wait_for(lambda ws: gauge_of(session.find(ws, "TFormHlaska"))["data"] == 96,
                     "the gauge at 96 after two ticks", timeout=10)
    session.screenshot(session.args.screenshot)
    session.key("n")  # the accelerator of "&Ne"
    session.said("question with countdown: 7")
    # The arrow while the dialog showed, though the hourglass was up before it.
    check(session.cursors and set(session.cursors) == {"arrow"},
          "the arrow while the dialog shows", session.cursors)

    # An information: OK only, no picture, no gauge; Escape does nothing (the dialog is still
    # there when a Space after it pushes OK), Space on OK is OK.
    dialog = showing("Informace")
    check(dialog_parts(dialog) == {("Static", "Hotovo", (52, 4, 297, 49)), ok},
          "an information shows OK alone", *dialog_parts(dialog))
    default_has_focus(dialog, "&OK")
    ok_id = next(c["id"] for c in dialog["children"] if c["text"] == "&OK")
    session.key("Escape")
    session.keys_handled("TFormHlaska", ok_id, "OK pushed by the Space after Escape")
    check(session.find(session.windows(), "TFormHlaska") is not None, "Escape leaves the dialog")
    session.release()
    session.said("information: 1")

    # A warning: OK and the exclamation marks, which stand where the question marks stood.
    dialog = showing("Výstraha")
    check(dialog_parts(dialog) == {("Static", "Pozor", (52, 4, 297, 49)), ok} | signs,
          "a warning shows OK and two pictures", *dialog_parts(dialog))
    exclamation_marks = {c["data"] for c in dialog["children"]
                         if c["class"] == "HlaskaPicture" and c["visible"]}
    check(len(question_marks) == 1 and len(exclamation_marks) == 1 and
          exclamation_marks != question_marks, "one sign for each pair, another for the other",
          question_marks, exclamation_marks)
    session.key("Return")  # Return is OK
    session.said("warning: 1")

    # A question without the countdown: no gauge; Tab walks Ano, Ne; Return takes the
    # focused button, and Ano again once the focus is back on it.
    dialog = showing("Otázka")
    check(gauge not in dialog_parts(dialog), "no gauge without the countdown")
    session.key("Tab")
    session.wait_for(lambda ws: (lambda d: d["focus"] == 7)(session.find(ws, "TFormHlaska")),
                     'the focus on "&Ne"', timeout=10)
    session.key("Tab")
    session.wait_for(lambda ws: (lambda d: d["focus"] == 6)(session.find(ws, "TFormHlaska")),
                     'the focus back on "&Ano"', timeout=10)
    session.key("Return")
    session.said("question: 6")
    # The arrow stays after the dialog closed; the hourglass is not brought back.
    session.said("cursor after the dialogs: arrow")

    # Left alone, a question with the countdown answers Ne by itself after 32 ticks.
    showing("Otázka")
    started = time.monotonic()
    session.said("question left alone: 7", timeout=60)
    took = time.monotonic() - started
    check(28 <= took <= 40, "the countdown ends the dialog after about 32 seconds", took)
    status = session.program.wait(30)
    check(status == 0, "the test program ends", status)
    session.program = None


def case_guard(session):
    """An exception escaping a command: its message in the plain box, and the window goes on."""
    session.start_parts("guard")
    session.message_box("Chyba v příkazu číslo 1", caption="window_parts_test")
    session.key("Return")
    session.said("command done: 1")
    session.message_box("Chyba v příkazu číslo 2", caption="window_parts_test")
    session.key("Return")
    session.said("command done: 2")
    session.said("window ended after 2 failures")
    status = session.program.wait(30)
    check(status == 0, "the program ends normally", status)
    session.program = None


def case_scaled(session):
    """At a larger text size (144 pixels per inch) the main window and its controls grow
    by half, and so does the message dialog, as a whole."""
    session.set_pixels_per_inch(144)
    try:
        session.make_logs()
        main = session.start(session.windows_path(session.work / "truncated.LOG"))
        check(main["client"] == [0, 0, 731, 242], "the client area scaled by 1.5", main["client"])
        places = {c["text"] if c["class"] != "Edit" else f"Edit {c['id']}": c["place"]
                  for c in main["children"]}
        check(places["Opravit"] == [330, 192, 113, 38], "Button1 scaled", places["Opravit"])
        check(places["Puvodni soubor LOG"] == [6, 90, 194, 20], "Label2 scaled",
              places["Puvodni soubor LOG"])
        edit1, button2, edit2, button3, button1 = [
            next(c["id"] for c in main["children"] if c["place"] == place) for place in
            ([210, 84, 386, 32], [606, 84, 113, 32], [210, 126, 386, 32], [606, 126, 113, 32],
             [330, 192, 113, 38])]
        session.key("Tab", "Tab")
        session.wait_focus(edit2, "the focus in the second box")
        session.type(session.windows_path(session.work / "never written.LOG"))
        session.key("Tab", "Tab")
        session.wait_focus(button1, 'the focus on "Opravit"')
        session.key("space")
        dialog = session.wait_for(lambda ws: session.find(ws, "TFormHlaska"), "the error dialog")
        # Scaled as a whole with the main window: 403 x 102 and every part by 1.5 (MulDiv
        # rounds halves up).
        check(dialog["client"] == [0, 0, 605, 153], "the dialog scaled by 1.5", dialog["client"])
        check({tuple(c["place"]) for c in dialog["children"] if c["visible"]} ==
              {(78, 6, 446, 74), (6, 6, 62, 86), (534, 6, 62, 86), (242, 108, 113, 38)},
              "the dialog's parts scaled by 1.5", dialog["children"])
        session.key("Return")
        session.message_box("Nelze otevrit puvodni soubor")
        session.key("Return")
        session.wait_for(lambda ws: session.find(ws, BOX_CLASS) is None, "the box gone", timeout=10)
        session.close_main_window()
    finally:
        session.stop()
        session.set_pixels_per_inch(96)


# Controls of the system's file dialogs (dlgs.h): the file name box, the read-only box.
FILE_NAME_BOX = 1148  # cmb13
READ_ONLY_BOX = 1040  # chx1
FILTER_BOX = 1136  # cmb1
LOOK_IN_BOX = 1137  # cmb2


def file_dialog(session, caption_words):
    """The open or save dialog, once it shows."""
    def found(windows):
        for window in windows:
            if window["class"] == BOX_CLASS and any(
                    c["id"] == FILE_NAME_BOX for c in window["children"]):
                return window
        return None
    return session.wait_for(found, f"the {caption_words} dialog")


def dialog_child(window, control_id):
    return next(c for c in window["children"] if c["id"] == control_id)


def box_text(session, control_id):
    main = session.find(session.windows(), "TFormMain")
    return next(c["text"] for c in main["children"] if c["id"] == control_id)


def back_on(session, button, what):
    session.wait_for(lambda ws: session.find(ws, BOX_CLASS) is None, f"{what} closed",
                     timeout=10)
    session.wait_focus(button, f"the focus back on the button after {what}")


def screenshot_named(session, name):
    """The screen, beside the case's --screenshot file with `name` in its name."""
    if session.args.screenshot:
        target = Path(session.args.screenshot)
        session.screenshot(str(target.with_name(f"{target.stem}-{name}{target.suffix}")))


def case_browse(session):
    """Both browse dialogs by the keyboard: the open dialog with its read-only box and the
    filters "LOG" and "Všechny soubory", resizable (the system's current dialog always
    is), refusing a missing file, starting again from the file it returned; the save
    dialog resizable, without the read-only box, adding the extension, taking an existing
    file without asking. A cancel leaves the box as it was; the focus comes back to the
    button that opened the dialog."""
    session.make_logs()
    session.start()
    edit1, button2, edit2, button3, button1 = session.main_ids()
    folder = session.windows_path(session.work)
    dialog = lambda words: file_dialog(session, words)
    child = dialog_child
    box_text_of = lambda control_id: box_text(session, control_id)

    session.key("Tab")
    session.wait_focus(button2, 'the focus on the first "Prohledat"')
    session.key("space")
    opened = dialog("open")
    check(child(opened, READ_ONLY_BOX)["visible"], "the open dialog shows the read-only box")
    check(int(opened["style"], 16) & WS_THICKFRAME, "the open dialog is resizable",
          opened["style"])
    filters = child(opened, FILTER_BOX)
    check(filters["items"] == ["LOG", "Všechny soubory"] and filters["text"] == "LOG",
          "the filters in Czech, the first chosen", filters["items"], filters["text"])
    if session.args.screenshot:
        # The filters' list open, to be seen; then back in the name box.
        session.key("alt+t", "alt+Down")
        session.wait_for(lambda ws: session.find(ws, "ComboLBox"), "the filters' list")
        screenshot_named(session, "open-filters")
        session.key("Escape")
        session.wait_for(lambda ws: session.find(ws, "ComboLBox") is None,
                         "the filters' list closed", timeout=10)
        session.key("alt+n")
    # A file that does not exist is refused: the system says so and the dialog stays.
    session.type(folder + "\\nothing here.LOG")
    session.key("Return")
    session.wait_for(lambda ws: len([w for w in ws if w["class"] == BOX_CLASS]) == 2,
                     "the notice of a missing file")
    session.key("Return")
    session.wait_for(lambda ws: len([w for w in ws if w["class"] == BOX_CLASS]) == 1,
                     "the notice closed, the dialog still open")
    check(box_text_of(edit1) == "", "the box unchanged while the dialog is open")
    session.key("ctrl+a")
    session.type(folder + "\\source.LOG")
    session.key("Return")
    back_on(session, button2, "the open dialog")
    check(box_text_of(edit1) == folder + "\\source.LOG", "the chosen file's full path in the box",
          box_text_of(edit1))
    # Again: it starts from the file it returned; a cancel changes nothing.
    session.key("space")
    opened = dialog("open")
    check(child(opened, FILE_NAME_BOX)["text"] == "source.LOG",
          "the open dialog starts from the file it returned last",
          child(opened, FILE_NAME_BOX)["text"])
    session.key("Escape")
    back_on(session, button2, "the cancelled dialog")
    check(box_text_of(edit1) == folder + "\\source.LOG", "a cancel leaves the box as it was")

    session.key("Tab", "Tab")
    session.wait_focus(button3, 'the focus on the second "Prohledat"')
    session.key("space")
    saving = dialog("save")
    check(not child(saving, READ_ONLY_BOX)["visible"], "the save dialog hides the read-only box")
    check(int(saving["style"], 16) & WS_THICKFRAME, "the save dialog is resizable", saving["style"])
    check(child(saving, FILTER_BOX)["items"] == ["LOG", "Všechny soubory"],
          "the save dialog's filters in Czech", child(saving, FILTER_BOX)["items"])
    session.type(folder + "\\new target")
    session.key("Return")
    back_on(session, button3, "the save dialog")
    # Windows appends the default extension as given; wine appends it in lower case.
    check(box_text_of(edit2).upper() == (folder + "\\new target.LOG").upper(),
          "a name without extension comes back with .LOG", box_text_of(edit2))
    # An existing file is taken without a question.
    session.key("space")
    dialog("save")
    session.key("ctrl+a")
    session.type("expected.LOG")
    session.key("Return")
    back_on(session, button3, "the save dialog with an existing file")
    check(box_text_of(edit2) == folder + "\\expected.LOG", "the existing file in the box",
          box_text_of(edit2))
    session.close_main_window()


def case_save_start(session):
    """The program started from another folder, as "Open with" starts it. Until a dialog has
    returned a file, it starts in the folder of the file its box names: the open dialog in
    the source's, the save dialog in its target's, and, while the target box is empty or
    holds a bare name (which the repair writes beside the source), in the source's, where
    a bare name typed in it goes. Once it has returned a file, it starts from that file.
    The dialogs leave the working folder as it was: a relative name typed afterwards is
    still one in the folder the program was started from."""
    session.make_logs()
    sources = session.work / "sources"
    elsewhere = session.work / "elsewhere"
    for folder in (sources, elsewhere):
        if folder.exists():
            shutil.rmtree(folder)
        folder.mkdir()
        shutil.copy(session.work / "source.LOG", folder / "source.LOG")
    shutil.copy(session.work / "source.LOG", elsewhere / "only here.LOG")
    # The folders the dialogs remember from earlier runs would be the system's choice.
    session.wine("reg", "delete", r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32",
                 "/f", stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    source = session.windows_path(sources) + "\\source.LOG"

    def clear_box():
        session.key("End", "shift+Home", "Delete")

    def starts_in(kind, folder_name, what):
        session.key("space")
        dialog = file_dialog(session, kind)
        check(dialog_child(dialog, FILE_NAME_BOX)["text"] == "", "the dialog starts with no name",
              dialog_child(dialog, FILE_NAME_BOX)["text"])
        check(dialog_child(dialog, LOOK_IN_BOX)["text"] == folder_name, what,
              dialog_child(dialog, LOOK_IN_BOX)["text"])
        return dialog

    def save_bare(button3, name, folder):
        session.type(name)
        session.key("Return")
        back_on(session, button3, "the save dialog")
        check(box_text(session, edit2).upper() == (session.windows_path(folder) + "\\" + name + ".LOG").upper(),
              f"a bare name goes into {folder.name}", box_text(session, edit2))

    runs = ((session.windows_path(elsewhere) + "\\named.LOG", "elsewhere",
             "with a target in its box, the target's folder"),
            ("named.LOG", "sources", "with a bare name in its box, the source's folder"),
            ("", "sources", "with the box empty, the source's folder"))
    for target, folder_name, what in runs:
        session.start(cwd=elsewhere)
        edit1, button2, edit2, button3, button1 = session.main_ids()
        session.wait_focus(edit1, "the focus in the first box")
        session.type(source)
        session.key("Tab")
        session.wait_focus(button2, 'the focus on the first "Prohledat"')
        starts_in("open", "sources", "the open dialog in the source's folder")
        session.key("Escape")
        back_on(session, button2, "the cancelled open dialog")
        session.key("Tab")
        session.wait_focus(edit2, "the focus in the second box")
        session.type(target)
        session.key("Tab")
        session.wait_focus(button3, 'the focus on the second "Prohledat"')
        starts_in("save", folder_name, what)
        if target:
            session.key("Escape")
            back_on(session, button3, "the cancelled save dialog")
        else:
            screenshot_named(session, "save-beside-source")
            save_bare(button3, "bare name", sources)
            # Returned once, it starts from that file, whatever the boxes say now.
            session.key("shift+Tab", "shift+Tab", "shift+Tab")
            session.wait_focus(edit1, "the focus back in the first box")
            clear_box()
            session.type(session.windows_path(elsewhere) + "\\source.LOG")
            session.key("Tab", "Tab")
            session.wait_focus(edit2, "the focus in the second box")
            clear_box()
            session.key("Tab")
            session.wait_focus(button3, 'the focus on the second "Prohledat"')
            session.key("space")
            saving = file_dialog(session, "save")
            check(dialog_child(saving, FILE_NAME_BOX)["text"].upper() == "BARE NAME.LOG",
                  "the save dialog starts from the file it returned",
                  dialog_child(saving, FILE_NAME_BOX)["text"])
            session.key("ctrl+a")
            save_bare(button3, "second", sources)
            # The working folder is still the one the program started in.
            session.key("shift+Tab", "shift+Tab", "shift+Tab")
            session.wait_focus(edit1, "the focus back in the first box")
            clear_box()
            session.type("only here.LOG")
            session.key("Tab", "Tab", "Tab", "Tab")
            session.wait_focus(button1, 'the focus on "Opravit"')
            session.key("space")
            session.message_box("Hotovo")
            # wine appends the extension in lower case.
            written = [p for p in sources.iterdir() if p.name.upper() == "SECOND.LOG"]
            check(len(written) == 1 and
                  written[0].read_bytes() == (session.work / "expected.LOG").read_bytes(),
                  "the relative source read from the working folder, repaired into second.LOG",
                  sorted(p.name for p in sources.iterdir()))
            session.key("Return")
            session.wait_for(lambda ws: session.find(ws, BOX_CLASS) is None, "the box gone",
                             timeout=10)
        session.close_main_window()


def case_drop(session):
    """A file dropped on a box fills it; a drop of several files is refused."""
    session.start_parts("drop")
    def filled(windows):
        main = session.find(windows, "TFormMain")
        edits = [c["text"] for c in main["children"] if c["class"] == "Edit"] if main else []
        return edits if edits and edits[0] else None
    edits = session.wait_for(filled, "the dropped file in the first box")
    check(edits == ["C:\\Ponory\\léto 2024.LOG", ""],
          "one file fills its box, two files change nothing", edits)
    session.close_main_window()


CASES = {"layout": case_layout, "drop": case_drop, "browse": case_browse,
         "save-start": case_save_start, "scaled": case_scaled, "repair": case_repair,
         "read-error": case_read_error, "hlaska": case_hlaska, "guard": case_guard,
         "remembered": case_remembered, "new-dives": case_new_dives,
         "typed-names": case_typed_names, "arguments": case_arguments}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool", "xprop"):
        if shutil.which(tool) is None:
            print(f"window_test: {tool} is missing", file=sys.stderr)
            return 1
    # A polite end (SIGTERM, Ctrl+C) still ends the programs and the X server.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    make_prefix(args)
    screen = Screen()
    session = None
    try:
        session = Session(args, screen)
        CASES[args.case](session)
    except Failure as failure:
        print(f"FAILED {args.case}: {failure}", file=sys.stderr)
        Path(args.work).mkdir(parents=True, exist_ok=True)
        if session is not None:
            session.screenshot(str(Path(args.work) / f"{args.case}-failure.png"))
        return 1
    finally:
        if session is not None:
            session.stop()
        screen.close()
    print(f"passed {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
