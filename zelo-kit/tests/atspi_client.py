#!/usr/bin/python3
"""An assistive client's walk through the kit's access scene over AT-SPI (pyatspi).

    atspi_client.py APP_NAME TREE_FILE -- PROGRAM ARGS...

Run on a session bus of its own (dbus-run-session). Turns accessibility on
(org.a11y.Status.IsEnabled, which starts the bus launcher), starts the program, waits for
the application named APP_NAME to appear on the desktop, then checks what a screen reader
would read and do: roles, names, states, extents, actions, focus events, a slider value, a
text field, a menu. Prints one line per check ("ok ..." or "FAIL ...") and writes the tree
it saw to TREE_FILE; ends by activating the scene's Quit button and waits for the program.
Exits non-zero when a check failed or the program did not end well.
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "test-support", "python"))
from atspi_session import check, failures, has, wait_for  # noqa: E402
import atspi_session  # noqa: E402

APP, TREE_OUT = sys.argv[1], sys.argv[2]
session = atspi_session.start(sys.argv[sys.argv.index("--") + 1:])
pyatspi, program = session.pyatspi, session.program

events = []


def on_event(e):
    try:
        events.append((e.type, e.source.name if e.source else "", e.detail1))
    except Exception:
        pass


pyatspi.Registry.registerEventListener(on_event, "focus:", "object:state-changed:focused", "object:state-changed:checked")


app = session.wait_for_app(APP, 180)
if not check(app is not None, "the application %r is on the desktop" % APP):
    program.kill()
    sys.exit(1)
check(app.getRoleName() == "application", "its root is an application")
check(app.get_toolkit_name() == "ui-toolkit", "toolkit name ui-toolkit")


def walk():
    return atspi_session.walk(app)


def dump(nodes):
    lines = []
    for depth, n in nodes:
        try:
            states = sorted(pyatspi.stateToString(s) for s in n.getState().getStates())
            e = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            lines.append("%s%s %r [%s] (%d,%d %dx%d)" % ("  " * depth, n.getRoleName(), n.name, ", ".join(states), e.x, e.y,
                                                         e.width, e.height))
        except Exception as ex:
            lines.append("%s<%s>" % ("  " * depth, ex))
    return lines


def find(role, name):
    for _, n in walk():
        try:
            if n.getRoleName() == role and n.name == name:
                return n
        except Exception:
            pass
    return None


tree = wait_for(lambda: [n for n in walk()] if find("push button", "Count") else None, 60) or []
with open(TREE_OUT, "w") as f:
    f.write("\n".join(dump(tree)) + "\n")
frame = app.getChildAtIndex(0)
check(frame.getRoleName() == "frame" and frame.name == APP, "the window is a frame named like the application")
for role, name in [("push button", "Count"), ("push button", "Quit"), ("check box", "Loop"), ("radio button", "1/8"),
                   ("menu item", "File"), ("combo box", None), ("slider", "Bass"), ("entry", None), ("label", "Clicked 0 times")]:
    found = any(n.getRoleName() == role and (name is None or n.name == name) for _, n in tree)
    check(found, "found %s %r" % (role, name))

count = find("push button", "Count")
fe = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
ce = count.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
check(ce.width > 20 and ce.height > 10 and fe.x <= ce.x and ce.x + ce.width <= fe.x + fe.width and fe.y <= ce.y,
      "Count's extents (%d,%d %dx%d) lie inside the window's (%d,%d %dx%d)" % (ce.x, ce.y, ce.width, ce.height, fe.x, fe.y,
                                                                                fe.width, fe.height))
check(has(count, pyatspi.STATE_ENABLED) and has(count, pyatspi.STATE_FOCUSABLE) and has(count, pyatspi.STATE_SHOWING),
      "Count is enabled, focusable and showing")
check(has(find("radio button", "1/8"), pyatspi.STATE_CHECKED), "the current segment is checked")
check(count.queryAction().getName(0) == "click", "Count's action is click")

# An action clicks the button: the label next to it counts.
count.queryAction().doAction(0)
check(wait_for(lambda: find("label", "Clicked 1 time")) is not None, "doAction on Count clicked it (the label reads 'Clicked 1 time')")

# A toggle's action switches it, with a state-changed event.
loop = find("check box", "Loop")
check(not has(loop, pyatspi.STATE_CHECKED), "Loop starts off")
loop.queryAction().doAction(0)
check(wait_for(lambda: has(find("check box", "Loop"), pyatspi.STATE_CHECKED)), "doAction on Loop turned it on")
check(wait_for(lambda: any(t.startswith("object:state-changed:checked") and n == "Loop" and d == 1 for t, n, d in events)),
      "a checked state-changed event arrived for Loop")

# Focus moves arrive as events.
count.queryComponent().grabFocus()
check(wait_for(lambda: has(find("push button", "Count"), pyatspi.STATE_FOCUSED)), "grabFocus focused Count")
check(wait_for(lambda: any(t.startswith("object:state-changed:focused") and n == "Count" and d == 1 for t, n, d in events)),
      "a focused state-changed event arrived for Count")

# The fader is a slider in percent: read it, set it.
fader = find("slider", "Bass").queryValue()
check(abs(fader.currentValue - 100) < 0.01 and abs(fader.maximumValue - 150) < 0.01 and fader.minimumValue == 0,
      "the Bass fader reads 100 of 0..150 (got %s of %s..%s)" % (fader.currentValue, fader.minimumValue, fader.maximumValue))
fader.currentValue = 75
check(wait_for(lambda: abs(find("slider", "Bass").queryValue().currentValue - 75) < 0.01), "setting the fader to 75 moved it")

# The search field: empty text, its caret at 0, editable.
entry = next(n for _, n in walk() if n.getRoleName() == "entry")
text = entry.queryText()
check(text.getText(0, -1) == "" and text.caretOffset == 0 and has(entry, pyatspi.STATE_EDITABLE),
      "the search field is an empty editable text with the caret at 0")

# The File menu opens from its action; a row's action chooses it.
find("menu item", "File").queryAction().doAction(0)
export = wait_for(lambda: find("menu item", "Export tab"))
check(export is not None, "doAction on File opened the menu with 'Export tab'")
if export is not None:
    check(has(find("menu item", "File"), pyatspi.STATE_EXPANDED), "File reports expanded while open")
    follow = find("check menu item", "Follow playhead")
    check(follow is not None and has(follow, pyatspi.STATE_CHECKED), "'Follow playhead' is a checked check menu item")
    export.queryAction().doAction(0)
    check(wait_for(lambda: find("menu item", "Export tab") is None), "choosing 'Export tab' closed the menu")

with open(TREE_OUT, "a") as f:
    f.write("--- after\n" + "\n".join(dump(walk())) + "\n")
find("push button", "Quit").queryAction().doAction(0)
try:
    check(program.wait(60) == 0, "the program ended well after Quit")
except subprocess.TimeoutExpired:
    program.kill()
    check(False, "the program ended after Quit")
sys.exit(1 if failures else 0)
