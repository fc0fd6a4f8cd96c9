"""The window as assistive technology reads it, over AT-SPI: a frame named by
its caption, a picture named by what it shows, and the new names announced
after a press. Run by accessibility.sh inside a private D-Bus session with the
accessibility bus started; prints one line, exits 0 when all holds."""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

press_x, press_y, back_x, back_y = (int(a) for a in sys.argv[1:5])
# The longest that any one wait may take, in seconds: only a guard against a
# program that hangs, far beyond what a busy machine needs.
LIMIT = 120
start_name = "Erde, Mond und Sonne, die Sonne bei 90 Grad, Tidenhub: 174 mm"
after_name = "Erde, Mond und Sonne, die Sonne bei 0 Grad, Tidenhub: 917 mm"
problems = []
names_heard = []


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "equitide":
            return app
    return None


def walk(node, depth=0):
    yield node, depth
    for child in node:
        if child is not None:
            yield from walk(child, depth + 1)


def tree(app):
    return [(n.getRoleName(), n.name, d) for n, d in walk(app)]


app = None
deadline = time.monotonic() + LIMIT
while time.monotonic() < deadline:
    app = find_app()
    if app is not None and any(r == "frame" for r, _, _ in tree(app)):
        break
    GLib.usleep(100000)
if app is None:
    print("accessibility: no application 'equitide' on the accessibility bus")
    sys.exit(1)

nodes = tree(app)
frames = [name for role, name, _ in nodes if role == "frame"]
pictures = [name for role, name, _ in nodes if role == "image"]
if frames != ["Tidenhub: 174 mm"]:
    problems.append(f"frames {frames}, expected one named 'Tidenhub: 174 mm'")
if pictures != [start_name]:
    problems.append(f"pictures {pictures}, expected one named '{start_name}'")


wanted = {("frame", "Tidenhub: 917 mm"), ("image", after_name)}


def heard(event):
    names_heard.append((event.source.getRoleName(), event.source.name))
    if wanted <= set(names_heard):
        pyatspi.Registry.stop()


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


# The program learns of the listener in its own time, and announces nothing
# before: a press that goes unheard is followed by one back to the start and
# then by the press again, each time with twice as long a wait.
wait_s = 1.0


def press():
    since = len(names_heard)
    click(press_x, press_y)
    GLib.timeout_add(int(wait_s * 1000), heard_or_again, since)
    return False


def heard_or_again(since):
    global wait_s
    if any(name in wanted for name in names_heard[since:]):
        return False
    click(back_x, back_y)
    wait_s *= 2
    GLib.timeout_add(int(wait_s * 1000), press)
    return False


pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
GLib.idle_add(press)
GLib.timeout_add_seconds(LIMIT, pyatspi.Registry.stop)
pyatspi.Registry.start()

if ("frame", "Tidenhub: 917 mm") not in names_heard:
    problems.append(f"no name change of the frame to 'Tidenhub: 917 mm' heard; heard {names_heard}")
if ("image", after_name) not in names_heard:
    problems.append(f"no name change of the picture to '{after_name}' heard; heard {names_heard}")
if problems:
    print("accessibility: " + "; ".join(problems))
    print("accessibility: the tree: " + repr(nodes))
    sys.exit(1)
print("accessibility: passed: a frame and a picture named as they show, the new names announced after a press")
