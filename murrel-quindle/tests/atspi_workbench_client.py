#!/usr/bin/python3
"""A screen reader's walk through the workbench over AT-SPI (pyatspi), then SIGTERM.

    atspi_workbench_client.py APP_NAME TREE_FILE -- PROGRAM ARGS...

Run on a session bus of its own (dbus-run-session). Turns accessibility on, starts the program
(its UI script only waits), and checks what a blind bassist hears: the startup dialog's extents
around its buttons and its focus on the first of them, then (after Try Groove) the header's key, tempo, timecode and chord as
labels, the focused timeline's playhead, the toast as a notification that shows, the chord lane as a list of regions
(no labels under the timeline that a reader would speak with it), buttons named from the catalogue, toggle buttons
with their pressed state, Solo and Mute named with their strip, a fader step told once, and the selected note through
the inspector, the deck's view tools in reading order and the menu bar by its role. It makes an edit, sends SIGTERM to the program and waits for it to end. Prints
one line per check ("ok ..." or "FAIL ...") and writes the tree it saw to TREE_FILE.
"""
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "test-support", "python"))
from atspi_session import check, failures, has, pump, wait_for, walk  # noqa: E402
import atspi_session  # noqa: E402

APP, TREE_OUT = sys.argv[1], sys.argv[2]
session = atspi_session.start(sys.argv[sys.argv.index("--") + 1:])
pyatspi, program = session.pyatspi, session.program


def nodes():
    return [n for _, n in walk(app)]


def find(role, name=None, prefix=None):
    for n in nodes():
        try:
            if n.getRoleName() != role:
                continue
            if name is not None and n.name != name:
                continue
            if prefix is not None and not n.name.startswith(prefix):
                continue
            return n
        except Exception:
            pass
    return None


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def dump():
    lines = []
    for depth, n in walk(app):
        try:
            states = sorted(pyatspi.stateToString(s) for s in n.getState().getStates())
            lines.append("%s%s %r [%s] %s" % ("  " * depth, n.getRoleName(), n.name, ", ".join(states), extents(n)))
        except Exception as ex:
            lines.append("%s<%s>" % ("  " * depth, ex))
    return lines


def act(acc):
    acc.queryAction().doAction(0)


# What a screen reader is told as it happens: a toast is a notification that shows.
shown_notifications = []


def on_showing(event):
    try:
        if event.detail1 and event.source.getRoleName() == "notification":
            shown_notifications.append(event.source.name)
    except Exception:
        pass


pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")

# Property changes as they come (name, description, value), with their source's name.
changes = []


def on_change(event):
    try:
        changes.append((event.type, event.source.name))
    except Exception:
        pass


for kind in ["accessible-description", "accessible-value"]:
    pyatspi.Registry.registerEventListener(on_change, "object:property-change:" + kind)

app = session.wait_for_app(APP, 180)
if not check(app is not None, "the application %r is on the desktop" % APP):
    program.kill()
    sys.exit(1)

# The startup dialog's extents hold what it draws, once its entrance is over.
groove = wait_for(lambda: find("push button", "Try Groove"), 60)
dialog = wait_for(lambda: find("dialog"), 60)
if check(groove is not None and dialog is not None, "the startup dialog with Try Groove"):
    def settled():
        a = extents(dialog)
        time.sleep(0.3)
        pump()
        return a == extents(dialog) and a
    d = wait_for(settled, 60)
    g = extents(groove)
    check(d and d[0] <= g[0] and d[1] <= g[1] and g[0] + g[2] <= d[0] + d[2] and g[1] + g[3] <= d[1] + d[3],
          "the dialog's extents %s hold its Try Groove button %s" % (d, g))
    # A keyboard user starts on the dialog's first action, and the screen reader says so.
    def focused_in_dialog():
        for n in nodes():
            if has(n, pyatspi.STATE_FOCUSED):
                return n
        return None
    first = wait_for(focused_in_dialog, 60)
    check(first is not None and first.name == "Open Audio" and first.getRoleName() == "push button",
          "the startup dialog opens with the focus on Open Audio: %r" % (first.name if first else None))
    act(groove)

caption = wait_for(lambda: find("label", "Midnight Pocket Groove"), 60)
check(caption is not None, "Try Groove loaded the demo")
check(wait_for(lambda: "Loaded Midnight Pocket Groove" in shown_notifications, 60),
      "the screen reader was told the toast as a notification: %s" % shown_notifications)
# The dialog gone, the focus is on the timeline, where the keyboard goes on.
def focused_timeline():
    t = find("panel", "Timeline")
    return t if t is not None and has(t, pyatspi.STATE_FOCUSED) else None
timeline = wait_for(focused_timeline, 60)
check(timeline is not None, "the focus went to the timeline when the startup dialog closed")
said = timeline.description if timeline is not None else None
check(said == "Playhead 00:00.0 \u00b7 Bar 1 \u00b7 Beat 1", "the focused timeline tells where the playhead stands: %r" % said)
wait_for(lambda: find("label", prefix="KEY & TEMPO:"), 60)
with open(TREE_OUT, "w") as f:
    f.write("\n".join(dump()) + "\n")

harmony = find("label", prefix="KEY & TEMPO:")
check(harmony is not None and "BPM" in harmony.name and "min" in harmony.name,
      "the header's key and tempo are a label: %r" % (harmony.name if harmony else None))
timecode = find("label", prefix="TIMECODE & LOOP:")
check(timecode is not None and "00:00.0" in timecode.name, "the timecode is a label: %r" % (timecode.name if timecode else None))
note = find("label", prefix="ACTIVE BASS:")
check(note is not None and "Em7" in note.name, "the current chord is read in the header: %r" % (note.name if note else None))

lane = wait_for(lambda: find("list", "Chord Regions"), 60)
items = [lane.getChildAtIndex(i) for i in range(lane.childCount)] if lane else []
regions = [i.name for i in items]
check(len(regions) >= 4 and regions[0] == "Em7, Bar 1" and any(r.endswith("Bar 2") for r in regions)
      and all(i.getRoleName() == "list item" for i in items),
      "the chord lane is a list of regions with name and bar: %s" % regions[:5])
# A screen reader announcing a focused panel reads every label of three words or more under
# it: the timeline must not hold the chord regions (or anything else long) as labels.
under_timeline = [n.name for _, n in walk(find("panel", "Timeline"))
                  if n.getRoleName() == "label" and len(n.name.split()) >= 3]
check(not under_timeline, "the focused timeline is announced without a run of labels: %s" % under_timeline[:3])

# The tree is read while the window keeps drawing: each look is retried for a moment.
for name in ["Zoom In", "Zoom Out", "Playback Speed 100%", "Chord Notation: Chord Names (Em7)"]:
    check(wait_for(lambda: find("push button", name), 60) is not None, "a button named %r" % name)
speed = find("push button", "Playback Speed 100%")
check(speed is not None and has(speed, pyatspi.STATE_EXPANDABLE) and not has(speed, pyatspi.STATE_EXPANDED),
      "the speed button tells that its popup can open and is shut")
check(wait_for(lambda: find("push button", prefix="Fit Whole Track ("), 60) is not None,
      "the zoom button is named 'Fit Whole Track (…)'")
for bare in ["+", "-", "C", "100%"]:
    check(find("push button", bare) is None, "no button is named %r" % bare)

follow = wait_for(lambda: find("toggle button", "Follow"), 60)
snap = wait_for(lambda: find("toggle button", "Snap"), 60)
loop = wait_for(lambda: find("toggle button", "Toggle Loop"), 60)
check(follow is not None and snap is not None and loop is not None, "Follow, Snap and Toggle Loop are toggle buttons")
if follow is not None and loop is not None:
    check(has(follow, pyatspi.STATE_PRESSED) and has(follow, pyatspi.STATE_CHECKED), "Follow (on) reads pressed")
    check(not has(loop, pyatspi.STATE_PRESSED) and not has(loop, pyatspi.STATE_SELECTED), "Toggle Loop (off) is not pressed")
    act(loop)
    check(wait_for(lambda: has(find("toggle button", "Toggle Loop"), pyatspi.STATE_PRESSED), 60), "its action turns it on: pressed")

for strip in ["Bass", "Backing", "Synth"]:
    for verb in ["Solo", "Mute"]:
        named = "%s %s" % (verb, strip)
        check(wait_for(lambda: find("toggle button", named), 60) is not None, "a toggle button named %r" % named)
check(find("push button", "Solo this stem") is None, "no button is named 'Solo this stem'")
# Each fader says what it sets and where it stands (the gain in percent).
for strip in ["Bass", "Backing", "Synth", "Master"]:
    fader = wait_for(lambda: find("slider", "%s Gain" % strip), 60)
    if check(fader is not None, "a slider named '%s Gain'" % strip):
        value = fader.queryValue()
        check(abs(value.currentValue - 100) < 0.01 and value.maximumValue == 200,
              "%s Gain reads %s of %s" % (strip, value.currentValue, value.maximumValue))
check(find("slider", "Bass") is None, "no fader is named by its strip alone")
# A step of a fader is one change a screen reader speaks, the value (read as its text, "90%"),
# not a description changing beside it as well.
master = find("slider", "Master Gain")
if master is not None:
    del changes[:]
    master.queryValue().currentValue = 90
    check(wait_for(lambda: ("object:property-change:accessible-value", "Master Gain") in changes, 60),
          "setting Master Gain to 90 is told as its value")
    pump(0.5)
    check(("object:property-change:accessible-description", "Master Gain") not in changes,
          "and only as its value: %s" % [c for c in changes if c[1] == "Master Gain"])
    check(wait_for(lambda: "valuetext:90%" in master.getAttributes(), 60),
          "it reads as '90%%': %s" % master.getAttributes())
check(wait_for(lambda: find("push button", "Reset Master Gain"), 60) is not None, "the master's reset says what it resets")
for canvas in ["Timeline", "Piano roll"]:
    check(wait_for(lambda: find("panel", canvas), 60) is not None, "the %s canvas is a named panel" % canvas)

# Browsing the tree meets the split panes in reading order, as Tab does: the timeline, its
# divider below it, the piano roll, the divider right of it, then the mixer.
def browse_order():
    order = []
    for n in nodes():
        try:
            order.append((n.getRoleName(), n.name))
        except Exception:
            pass
    return order
regions = [("panel", "Timeline"), ("slider", "Timeline Height"), ("panel", "Piano roll"), ("slider", "Mixer Width"),
           ("slider", "Bass Gain")]
browsed = browse_order()
at = [browsed.index(r) if r in browsed else -1 for r in regions]
check(-1 not in at and at == sorted(at), "browsing meets %s in that order: at %s" % ([r[1] for r in regions], at))
# The deck's view tools, placed from the right end, are met left to right as Tab meets them.
tools = [("toggle button", "Follow"), ("push button", "Zoom Out"), ("push button", "Zoom In"), ("push button", "Export")]
at = [browsed.index(r) if r in browsed else -1 for r in tools]
check(-1 not in at and at == sorted(at), "browsing meets %s in that order: at %s" % ([r[1] for r in tools], at))
# The menu bar is told by its role alone (its name was English under every language), and no
# picture is named by its icon.
bars = [n for n in nodes() if n.getRoleName() == "menu bar"]
check(len(bars) == 1 and bars[0].name == "", "one menu bar, told by its role: %s" % [b.name for b in bars])
check(not [n.name for n in nodes() if n.getRoleName() == "image" and n.name],
      "no image is named by its icon: %s" % [n.name for n in nodes() if n.getRoleName() == "image"])

# Each choice is a named group of radio buttons, each saying which mix or setting it gives.
presets = wait_for(lambda: find("panel", "Mix Preset"), 60)
if check(presets is not None, "the mix presets are a panel named 'Mix Preset'"):
    kids = [presets.getChildAtIndex(i) for i in range(presets.childCount)]
    names = [(k.getRoleName(), k.name) for k in kids]
    check(names == [("radio button", n) for n in ["Original Mix", "Mix Without Bass", "Backing with Synth", "Bass Alone",
                                                   "Synth Alone"]], "its radio buttons: %s" % names)
for group in ["Bass Tuning", "Quantize Grid"]:
    check(wait_for(lambda: find("panel", group), 60) is not None, "a choice named %r" % group)
# No two controls share a name (a screen reader could not tell them apart).
seen = {}
for n in nodes():
    try:
        role, name = n.getRoleName(), n.name
    except Exception:
        continue
    if name and role not in ("label", "frame", "filler"):
        seen[name] = seen.get(name, 0) + 1
shared = sorted(name for name, count in seen.items() if count > 1)
check(not shared, "every control's name is its own: %s" % shared)

# The UI script selects the first note; the inspector reads it.
inspected = wait_for(lambda: find("label", prefix="NOTE INSPECTOR:"), 60)
check(inspected is not None and "String" in inspected.name and "Fret" in inspected.name and "Bar 1" in inspected.name,
      "the selected note reads through the inspector: %r" % (inspected.name if inspected else None))

# An unsaved edit, then SIGTERM: the program ends at once without asking, and exits 0.
fret = wait_for(lambda: find("spin button", "Fret"), 60)
if check(fret is not None, "the inspector's fret field"):
    fret.queryValue().currentValue = 5
    check(wait_for(lambda: "Fret 5" in find("label", prefix="NOTE INSPECTOR:").name, 60), "setting the fret field to 5 moved the note")
    check(wait_for(lambda: find("label", "Midnight Pocket Groove \u2022"), 60) is not None, "the edit marks the session unsaved")
    # The undo tool's tip is the edit alone; heard, it says that it undoes it.
    undo = wait_for(lambda: find("push button", prefix="Undo: "), 60)
    check(undo is not None, "the undo button is named for what it undoes: %r" % (undo.name if undo else None))
with open(TREE_OUT, "a") as f:
    f.write("--- after\n" + "\n".join(dump()) + "\n")
pid = app.get_process_id()
sent = time.time()
os.kill(pid, signal.SIGTERM)
try:
    rc = program.wait(60)
    print("measured: the program ended %.2f s after SIGTERM" % (time.time() - sent), flush=True)
    check(rc == 0, "the program ended with exit code 0 after SIGTERM (got %s)" % rc)
except subprocess.TimeoutExpired:
    program.kill()
    check(False, "the program ended after SIGTERM")
sys.exit(1 if failures else 0)
