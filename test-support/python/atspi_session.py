"""What the AT-SPI clients of the window tests share: checks that print a line each, waits
that keep the GLib loop turning, and the program started with accessibility on.

    session = atspi_session.start(PROGRAM)   # after: session.pyatspi, session.program
"""
import subprocess
import time

import dbus
from gi.repository import GLib

failures = []

# The exit code of a client whose program ended before it reached the desktop.
NOT_STARTED = 3


def check(ok, what):
    """Prints "ok WHAT" or "FAIL WHAT"; a failure is kept for the exit code."""
    print(("ok " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def pump(seconds=0.0):
    """Runs what the GLib loop has ready (events, replies), for `seconds` at least."""
    end = time.time() + seconds
    ctx = GLib.MainContext.default()
    while True:
        while ctx.iteration(False):
            pass
        if time.time() >= end:
            return
        time.sleep(0.01)


def wait_for(fn, seconds=45.0):
    """fn()'s first true value within `seconds`, or None; objects come and go between frames,
    so a look that raises is tried again."""
    end = time.time() + seconds
    while time.time() < end:
        pump()
        try:
            v = fn()
            if v:
                return v
        except Exception:
            pass
        time.sleep(0.05)
    return None


class Session:
    def __init__(self, pyatspi, program):
        self.pyatspi = pyatspi
        self.program = program

    def wait_for_app(self, name, seconds):
        """The application `name` once it is on the desktop; None when it is not within `seconds`
        or the program ended first (then prints why and exits with NOT_STARTED, so the test
        can start it again: a display server that lost its display to another's fails so)."""
        app = wait_for(lambda: self.find_app(name) or self.program.poll() is not None, seconds)
        if app is True:
            check(False, "the program ended (exit code %s) before it reached the desktop" % self.program.returncode)
            raise SystemExit(NOT_STARTED)
        return app

    def find_app(self, name):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == name:
                return a
        return None


def start(program):
    """Turns accessibility on (org.a11y.Status.IsEnabled, which starts the bus launcher), then
    starts `program` (an argument list, no shell)."""
    bus = dbus.SessionBus()
    status = dbus.Interface(bus.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.freedesktop.DBus.Properties")
    status.Set("org.a11y.Status", "IsEnabled", True)
    import pyatspi  # only once the bus is on
    return Session(pyatspi, subprocess.Popen(program))


def walk(root):
    """Every accessible below `root` as (depth, accessible), depth first."""
    out = []

    def visit(acc, depth):
        for i in range(acc.childCount):
            c = acc.getChildAtIndex(i)
            if c is None:
                continue
            out.append((depth, c))
            visit(c, depth + 1)

    visit(root, 0)
    return out


def has(acc, state):
    return acc.getState().contains(state)
