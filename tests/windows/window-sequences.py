#!/usr/bin/env python3
"""The mouse sequences of the desktop's window tests (mouse-sequences.json),
played with xdotool on the Windows program under wine, each on a fresh
window: the Sun where each leaves it (the title's range) and whether a bare
move then still turns it. The draw counts are not visible from outside.
Usage: window-sequences.py APP REFERENCE_CLI POINTER_RANGES XCLOSE SEQUENCES_JSON"""
import json
import math
import subprocess
import sys
import time

app, cli, pointer_ranges, xclose, sequences_file = sys.argv[1:6]
# Where the picture's window is moved, so that positions a thousand pixels
# around it are on the screen too.
ORIGIN = 1100
LOG = sys.argv[6] if len(sys.argv) > 6 else "/dev/null"
BUTTONS = {"left": "1", "middle": "2", "right": "3"}
KEYS = {"Shift": "shift", "Control": "ctrl", "Alt": "alt"}
ANGLES = {"0": 0.0, "pi/2": math.pi / 2, "-pi/2": -math.pi / 2, "3pi/4": 3 * math.pi / 4, "pi": math.pi}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=60).stdout.strip()


def xdotool(*args):
    return run("xdotool", *[str(a) for a in args])


def caption_for_angle(angle):
    return run(cli, "range", "--sun-angle", repr(angle))


def caption_for_pixel(x, y, width=512, height=512):
    return "Tidenhub: %s mm" % run(pointer_ranges, str(width), str(height), str(x), str(y))


def title(wid, settle=0.3):
    time.sleep(settle)
    return xdotool("getwindowname", wid)


def play(sequence):
    log = open(LOG, "w")
    process = subprocess.Popen([app], stdout=log, stderr=subprocess.STDOUT)
    try:
        wid = None
        for _ in range(600):
            found = subprocess.run(["xdotool", "search", "--name", "^Tidenhub: 174 mm$"], capture_output=True, text=True)
            if found.stdout.split():
                wid = found.stdout.split()[0]
                break
            if process.poll() is not None:
                return ["the program ended with status %d before its window showed: %s"
                        % (process.returncode, open(LOG).read()[-2000:])]
            time.sleep(0.1)
        if wid is None:
            return ["no window titled 'Tidenhub: 174 mm' within 60 s"]
        xdotool("windowmove", "--sync", wid, ORIGIN, ORIGIN)
        time.sleep(0.3)
        left, top = ORIGIN + 2, ORIGIN + 2
        width, height = 512, 512
        held = set()
        for step in sequence["steps"]:
            kind = step[0]
            if kind == "resize":
                width, height = step[1], step[2]
                xdotool("windowsize", "--sync", wid, width + 4, height + 4)
                time.sleep(0.3)
                continue
            x, y = left + step[1], top + step[2]
            button = BUTTONS[step[3]] if len(step) > 3 else "1"
            keys = [KEYS[k] for k in step[4]] if len(step) > 4 else []
            xdotool("mousemove", x, y)
            time.sleep(0.05)
            if kind == "move":
                continue
            for key in keys:
                xdotool("keydown", key)
            if kind == "press":
                xdotool("mousedown", button)
                held.add(button)
            elif kind == "release":
                xdotool("mouseup", button)
                held.discard(button)
            elif kind == "doubleClick":
                xdotool("click", "--repeat", 2, "--delay", 60, button)
            for key in reversed(keys):
                xdotool("keyup", key)
            time.sleep(0.05)
        sun = sequence["sun"]
        if sun is None:
            expected = "Tidenhub: 174 mm"
        elif "pixel" in sun:
            expected = caption_for_pixel(*sun["pixel"])
        else:
            expected = caption_for_angle(ANGLES[sun["angle"]])
        failures = []
        got = title(wid)
        if got != expected:
            failures.append("the title is '%s', expected '%s'" % (got, expected))
        # A bare move to a pixel of another range turns the Sun while the
        # drag lasts, and nothing otherwise.
        for probe in ((width // 2, height - 1), (0, height // 2), (width // 2, 0)):
            moved = caption_for_pixel(probe[0], probe[1], width, height)
            if moved != got:
                break
        xdotool("mousemove", left + probe[0], top + probe[1])
        after = title(wid)
        wanted = moved if sequence["dragging"] else got
        if after != wanted:
            failures.append("after a bare move the title is '%s', expected '%s' (%s)"
                            % (after, wanted, "dragging" if sequence["dragging"] else "no drag"))
        # The X server's buttons up again for the next window.
        for button in sorted(held):
            xdotool("mouseup", button)
        run(xclose, wid)
        process.wait(timeout=20)
        if process.returncode != 0:
            failures.append("the program ended with status %d" % process.returncode)
        return failures
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    sequences = json.load(open(sequences_file))["sequences"]
    failed = 0
    for sequence in sequences:
        failures = play(sequence)
        # A start that wine did not bring to a window is tried once more,
        # and said; a second one fails.
        if len(failures) == 1 and failures[0].startswith("the program ended") and "before its window" in failures[0]:
            print("NOTE: %s: %s; started again" % (sequence["name"], failures[0]))
            failures = play(sequence)
        for f in failures:
            print("FAIL: %s: %s" % (sequence["name"], f))
        failed += bool(failures)
    print("window sequences: %d of %d as on the desktop" % (len(sequences) - failed, len(sequences)))
    return 1 if failed else 0


sys.exit(main())
