#!/usr/bin/python3
"""Walks the running client through the desktop's accessibility bus (AT-SPI), screen by screen.

Started by accessibility.sh once the client's window is up. It signs in, moves between the screens
with AT-SPI actions (and xdotool for typing), prints the tree of every screen to the log and fails
on what a screen-reader user would miss.

The rule for every object that is showing and visible:
  - Focusable objects are controls: they need a role that says what they are (not a filler, panel,
    frame, unknown or redundant object) and a non-empty name. A drop-down named by the value it
    shows has no name of its own: the user hears the value without knowing what it is for.
  - Informative objects need a non-empty name: labels with text (their text is their name),
    graphics, progress bars, headings and alerts. A graphic inside a named control (the icon on a
    button) is that control's face and is covered by its name.
  - Windows (the main window, dialogs, popup menus) need a name: it says where the user is.
  - Everything else, fillers, panels, frames, scroll panes and viewports without text, is
    structure and is allowed without a name.
On the signed-in frame the reading order (depth-first order of the window's children) starts with
the header, then the tab bar, then the page. A wrong password must be announced: on this Qt the
bridge has no announcement event, so the error line must be an alert that comes to show (see
Walker.expect_announced).
"""

import argparse
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib  # noqa: E402
import pyatspi  # noqa: E402

APP_NAME = "Orvane Lumetra"

STRUCTURAL = {
    pyatspi.ROLE_FILLER,
    pyatspi.ROLE_PANEL,
    pyatspi.ROLE_SCROLL_PANE,
    pyatspi.ROLE_VIEWPORT,
    pyatspi.ROLE_UNKNOWN,
    pyatspi.ROLE_INVALID,
    pyatspi.ROLE_REDUNDANT_OBJECT,
}
CONTAINERS = STRUCTURAL | {pyatspi.ROLE_FRAME}
INFORMATIVE = {
    pyatspi.ROLE_IMAGE,
    pyatspi.ROLE_PROGRESS_BAR,
    pyatspi.ROLE_HEADING,
    pyatspi.ROLE_ALERT,
    pyatspi.ROLE_NOTIFICATION,
}
# What a screen reader announces on arriving: its name says what the user is in.
WINDOWS = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW, pyatspi.ROLE_POPUP_MENU, pyatspi.ROLE_ALERT}
TEXT_ROLES = {pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC, pyatspi.ROLE_TEXT, pyatspi.ROLE_PARAGRAPH}

# Objects allowed to fail the rule, as (screen, role as the bus names it, name), each with the reason
# beside it. None are: every object on the walked screens passes.
KNOWN_FAILURES = set()


class WalkFailure(Exception):
    pass


def pump(seconds=0.0):
    """Lets GLib deliver the bus's events and answers for a moment."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_until(what, predicate, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        pump()
        try:
            value = predicate()
        except GLib.Error:
            # An object can go between listing and asking; the next poll sees the new tree.
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise WalkFailure("timed out waiting for " + what)
        time.sleep(0.1)


def has(obj, state):
    try:
        return obj.getState().contains(state)
    except GLib.Error:
        return False


def shown(obj):
    return has(obj, pyatspi.STATE_SHOWING) and has(obj, pyatspi.STATE_VISIBLE)


def children(obj):
    try:
        count = obj.childCount
    except GLib.Error:
        return []
    out = []
    for index in range(count):
        try:
            child = obj.getChildAtIndex(index)
        except GLib.Error:
            child = None
        if child is not None:
            out.append(child)
    return out


def walk(obj, depth=0):
    """Depth-first, showing and visible objects only: a hidden subtree is not on the screen."""
    yield depth, obj
    for child in children(obj):
        if shown(child):
            yield from walk(child, depth + 1)


def text_of(obj):
    try:
        text = obj.queryText()
        return text.getText(0, text.characterCount)
    except (NotImplementedError, GLib.Error):
        return ""


def state_names(obj):
    wanted = [
        (pyatspi.STATE_FOCUSABLE, "focusable"),
        (pyatspi.STATE_FOCUSED, "focused"),
        (pyatspi.STATE_SELECTED, "selected"),
        (pyatspi.STATE_CHECKED, "checked"),
        (pyatspi.STATE_ENABLED, "enabled"),
        (pyatspi.STATE_EDITABLE, "editable"),
        (pyatspi.STATE_BUSY, "busy"),
        (pyatspi.STATE_MODAL, "modal"),
    ]
    return [label for state, label in wanted if has(obj, state)]


def describe(obj):
    try:
        description = obj.description
    except GLib.Error:
        description = ""
    line = "%s %r" % (obj.getRoleName(), obj.name)
    if description:
        line += " description=%r" % description
    try:
        value = obj.queryValue()
        line += " value=%s" % value.currentValue
    except (NotImplementedError, GLib.Error):
        pass
    return line + " [" + " ".join(state_names(obj)) + "]"


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for candidate in children(desktop):
        try:
            if candidate.name == APP_NAME:
                return candidate
        except GLib.Error:
            continue
    return None


def top_levels():
    application = app()
    return [w for w in children(application) if shown(w)] if application else []


def main_window():
    for window in top_levels():
        if window.getRole() == pyatspi.ROLE_FRAME:
            return window
    return None


def find(root, role=None, name=None, predicate=None):
    for _, obj in walk(root):
        if role is not None and obj.getRole() != role:
            continue
        if name is not None and obj.name != name:
            continue
        if predicate is not None and not predicate(obj):
            continue
        return obj
    return None


def find_everywhere(role=None, name=None, predicate=None):
    for window in top_levels():
        found = find(window, role, name, predicate)
        if found is not None:
            return found
    return None


def control(role, name, timeout=20.0, predicate=None):
    """The shown object of that role and name (any name when None) in any of the application's
    windows, once it is there. A predicate picks instead of both, which then only describe it."""
    if predicate:
        return wait_until(name, lambda: find_everywhere(None, None, predicate), timeout)
    return wait_until(
        "%s %r" % (pyatspi.Atspi.role_get_name(role), name), lambda: find_everywhere(role, name), timeout
    )


def act(obj, wanted):
    action = obj.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for name in wanted:
        if name in names:
            action.doAction(names.index(name))
            pump(0.0)
            return
    raise WalkFailure("%s has no action among %s (it has %s)" % (describe(obj), wanted, names))


def focus(obj):
    obj.queryComponent().grabFocus()
    wait_until("focus on " + describe(obj), lambda: has(obj, pyatspi.STATE_FOCUSED), 10)


def activate_window():
    """Without a window manager nobody hands the activation back to the main window when a dialog
    or popup closes, and Qt gives the focus only within the active window."""
    window = os.environ["WALK_WINDOW"]
    if subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True).returncode != 0:
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)


def closed_dialog(what):
    key("Escape")
    wait_until(what + " to close", lambda: not window_named(pyatspi.ROLE_DIALOG, None)())
    activate_window()


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "15", "--", text], check=True)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "30", *keys], check=True)


def choices(obj):
    """The texts of a drop-down's items, from its list (hidden while closed)."""
    return {(item.name or "").strip() for child in children(obj) for item in children(child)}


def judge(root, screen, allowed):
    """The objects under root that break the rule, as lines for the log."""
    faults = []
    if root.getRole() in WINDOWS and not (root.name or "").strip():
        faults.append("%s: a window without a name: %s" % (screen, describe(root)))

    def visit(obj, named_control):
        role = obj.getRole()
        name = (obj.name or "").strip()
        focusable = has(obj, pyatspi.STATE_FOCUSABLE)
        problem = None
        if focusable:
            if role in CONTAINERS:
                problem = "a focusable object without a control's role"
            elif not name:
                problem = "a focusable object without a name"
            elif role == pyatspi.ROLE_COMBO_BOX and name in choices(obj):
                problem = "a drop-down named by its value"
        elif role in TEXT_ROLES and text_of(obj).strip() and not name:
            problem = "a text without a name"
        elif role in INFORMATIVE and not name:
            if not (role == pyatspi.ROLE_IMAGE and named_control):
                problem = "an informative object without a name"
        if problem:
            key_ = (screen, obj.getRoleName(), obj.name or "")
            if key_ in allowed:
                print("  known: %s: %s" % (problem, describe(obj)))
            else:
                faults.append("%s: %s: %s" % (screen, problem, describe(obj)))
        covered = named_control or (focusable and bool(name))
        for child in children(obj):
            if shown(child):
                visit(child, covered)

    visit(root, False)
    return faults


class Walker:
    def __init__(self, args):
        self.args = args
        self.faults = []
        self.events = []
        os.makedirs(args.trees, exist_ok=True)
        self.listen()

    def dump(self, screen, roots):
        lines = []
        for root in roots:
            for depth, obj in walk(root):
                lines.append("  " * depth + describe(obj))
        text = "\n".join(lines) + "\n"
        print("=== %s ===" % screen)
        print(text, end="")
        with open(os.path.join(self.args.trees, screen + ".txt"), "w") as out:
            out.write(text)

    def screen(self, screen, roots=None):
        roots = roots or top_levels()
        self.dump(screen, roots)
        for root in roots:
            self.faults.extend(judge(root, screen, KNOWN_FAILURES))

    def listen(self):
        def record(event):
            try:
                role = event.source.getRole()
                name = event.source.name
            except GLib.Error:
                role, name = None, ""
            # Only the type, the source and the flag: the data of a text event would be what was
            # typed, a password too.
            self.events.append((event.type, role, name, event.detail1))

        self.listener = record
        self.focused = []

        self.hidden_text = {"events": 0, "plain": 0}

        def typed(event):
            try:
                if event.source.getRole() != pyatspi.ROLE_PASSWORD_TEXT:
                    return
            except GLib.Error:
                return
            # Counted, never kept: the data is what the field got.
            self.hidden_text["events"] += 1
            if any(ch != "\u2022" for ch in str(event.any_data or "")):
                self.hidden_text["plain"] += 1

        self.typed_listener = typed
        pyatspi.Registry.registerEventListener(typed, "object:text-changed")

        def focused(event):
            if event.detail1 == 1:
                self.focused.append(event.source)

        self.focus_listener = focused
        pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
        for kind in ("object:state-changed:showing", "object:property-change:accessible-name", "object:announcement"):
            pyatspi.Registry.registerEventListener(record, kind)

    def expect_announced(self, sentence):
        """Qt 6.4's bridge has no announcement event and drops QAccessible::Alert; what reaches the
        bus is an object of the alert role coming to show (or renamed while shown) with the sentence.
        A bridge with announcements sends object:announcement instead; either will do."""

        def announced():
            for kind, role, name, detail in self.events:
                if sentence not in (name or ""):
                    continue
                if kind.startswith("object:announcement"):
                    return True
                if role in (pyatspi.ROLE_ALERT, pyatspi.ROLE_NOTIFICATION) and (
                    (kind == "object:state-changed:showing" and detail == 1)
                    or kind == "object:property-change:accessible-name"
                ):
                    return True
            return False

        try:
            wait_until("an alert saying %r" % sentence, announced, 20)
        except WalkFailure:
            seen = [e for e in self.events if sentence in (e[2] or "")]
            raise WalkFailure("%r was not announced; events about it: %s" % (sentence, seen))

    def expect_password_masked(self, typed):
        wait_until("the password field's text events", lambda: self.hidden_text["events"] >= typed, 20)
        if self.hidden_text["plain"]:
            raise WalkFailure("%d text events of the password field carried the typed characters"
                              % self.hidden_text["plain"])

    def expect_reading_order(self, screen):
        regions = region_order(main_window())
        print("reading order of %s: %s" % (screen, " > ".join(regions)))
        if regions != ["header", "tabs", "page"]:
            self.faults.append("%s: the reading order is %s, not header > tabs > page" % (screen, " > ".join(regions)))

    def report(self):
        if self.faults:
            print("\n%d objects or screens fail:" % len(self.faults))
            for line in self.faults:
                print("  " + line)
            raise WalkFailure("%d accessibility faults (listed above)" % len(self.faults))


def signature(roots):
    out = []
    for root in roots:
        for depth, obj in walk(root):
            out.append((depth, obj.getRole(), obj.name, has(obj, pyatspi.STATE_BUSY)))
    return out


def settled(roots_of, timeout=20.0):
    """Waits until nothing is busy and the tree stays the same between two looks."""
    last = [None]

    def still():
        roots = roots_of()
        now = signature(roots)
        if any(busy for *_, busy in now) or any(
            role == pyatspi.ROLE_PROGRESS_BAR and name.startswith("Loading") for _, role, name, _ in now
        ):
            last[0] = None
            return False
        same = now == last[0]
        last[0] = now
        if not same:
            pump(0.3)
        return same and roots

    return wait_until("the screen to settle", still, timeout)


def press(obj):
    """Presses a control as a screen-reader user does: its action, else focus and the space bar."""
    try:
        act(obj, ("Press", "press", "click"))
        return
    except (WalkFailure, NotImplementedError):
        pass
    focus(obj)
    key("space")


def is_card(obj):
    """A card of a list that acts as one button: a focusable frame, or read as a list item."""
    return obj.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_LIST_ITEM) and has(obj, pyatspi.STATE_FOCUSABLE)


def window_named(role, name):
    return lambda: next((w for w in top_levels() if w.getRole() == role and (name is None or w.name == name)), None)


def region_order(frame):
    """The regions of the signed-in frame in the order a screen reader meets its named or focusable
    objects: the header is the container named "Header", the tabs the band named "Sections" or
    the page tab list, the page all else."""
    regions = []

    def visit(obj, region):
        role = obj.getRole()
        if region is None and obj.name == "Header" and role in CONTAINERS:
            region = "header"
        elif region is None and (role == pyatspi.ROLE_PAGE_TAB_LIST or (obj.name == "Sections" and role in CONTAINERS)):
            region = "tabs"
        if obj is not frame and (has(obj, pyatspi.STATE_FOCUSABLE) or (obj.name or "").strip()):
            here = region or "page"
            if not regions or regions[-1] != here:
                regions.append(here)
        for child in children(obj):
            if shown(child):
                visit(child, region)

    visit(frame, None)
    return regions


def sign_in(walker, args):
    walker.screen("signin-organisation", settled(top_levels))
    focus(control(pyatspi.ROLE_TEXT, "Organisation code"))
    type_text(args.organisation)
    press(control(pyatspi.ROLE_PUSH_BUTTON, "Continue"))
    control(pyatspi.ROLE_PUSH_BUTTON, "Sign in")
    walker.screen("signin-password", settled(top_levels))

    focus(control(pyatspi.ROLE_TEXT, "Client email"))
    type_text(args.email)
    focus(control(pyatspi.ROLE_PASSWORD_TEXT, "Password"))
    wrong = "wrong-" + args.password
    type_text(wrong)
    walker.expect_password_masked(len(wrong))
    walker.events.clear()
    press(control(pyatspi.ROLE_PUSH_BUTTON, "Sign in"))
    walker.expect_announced("Invalid credentials")
    walker.screen("signin-error", settled(top_levels))

    # The failed attempt emptied the password field.
    focus(control(pyatspi.ROLE_PASSWORD_TEXT, "Password"))
    type_text(args.password)
    press(control(pyatspi.ROLE_PUSH_BUTTON, "Sign in"))
    wait_until("the signed-in frame", lambda: find(main_window(), pyatspi.ROLE_PAGE_TAB_LIST), 30)


def choose_tab(tab):
    press(control(pyatspi.ROLE_PAGE_TAB, tab))
    # Qt names the tab list after its current tab.
    control(pyatspi.ROLE_PAGE_TAB_LIST, tab)
    return settled(top_levels)


def back_to(role, name):
    press(control(pyatspi.ROLE_PUSH_BUTTON, "Back"))
    control(role, name)


def open_dialog(walker, button, screen, title=None):
    press(control(pyatspi.ROLE_PUSH_BUTTON, button))
    dialog = wait_until(screen, window_named(pyatspi.ROLE_DIALOG, title))
    walker.screen(screen, settled(lambda: [dialog]))
    closed_dialog(screen)


def walk_tabs(walker):
    for tab, screen in [
        ("Dashboard", "dashboard"),
        ("Recent Activity", "recent-activity"),
        ("Organisations", "organisations"),
        ("Projects", "projects"),
    ]:
        walker.screen(screen, choose_tab(tab))
        walker.expect_reading_order(screen)


def walk_project(walker):
    """A project page from the Projects tab and what opens from it."""
    card = control(None, "a project card", predicate=lambda o: is_card(o) and o.name)
    press(card)
    control(pyatspi.ROLE_PUSH_BUTTON, "Edit project")
    walker.screen("project-page", settled(top_levels))
    open_dialog(walker, "Update service status", "service-status", "Update service status")
    open_dialog(walker, "Notify", "composer")

    press(control(pyatspi.ROLE_PUSH_BUTTON, "Edit project"))
    control(pyatspi.ROLE_PUSH_BUTTON, "Save project")
    walker.screen("project-editor", settled(top_levels))
    press(control(pyatspi.ROLE_PUSH_BUTTON, "Manage staff access"))
    control(pyatspi.ROLE_PUSH_BUTTON, "Save access")
    walker.screen("staff-access", settled(top_levels))
    back_to(pyatspi.ROLE_PUSH_BUTTON, "Save project")
    back_to(pyatspi.ROLE_PUSH_BUTTON, "Edit project")
    back_to(pyatspi.ROLE_PAGE_TAB_LIST, None)


def walk_organisation(walker):
    """The host organisation's editor, its users with the user dialog and its platform settings."""
    choose_tab("Organisations")
    press(control(None, "the host organisation's card", predicate=lambda o: is_card(o) and o.name == APP_NAME))
    control(pyatspi.ROLE_PUSH_BUTTON, "Save organisation")
    walker.screen("organisation-editor", settled(top_levels))
    press(control(pyatspi.ROLE_PAGE_TAB, "Users"))
    control(pyatspi.ROLE_PUSH_BUTTON, "Add user")
    walker.screen("organisation-users", settled(top_levels))
    open_dialog(walker, "Add user", "user-dialog")
    press(control(pyatspi.ROLE_PAGE_TAB, "Orvane Settings"))
    control(pyatspi.ROLE_PUSH_BUTTON, "Save Orvane Settings")
    walker.screen("settings-page", settled(top_levels))
    back_to(pyatspi.ROLE_PAGE_TAB_LIST, None)


def walk_header(walker):
    """The inbox behind the bell and the user menu, whose name says whose it is."""
    press(control(pyatspi.ROLE_PUSH_BUTTON, "Notifications"))
    panel = wait_until("the inbox panel", window_named(pyatspi.ROLE_DIALOG, "Notifications"))
    walker.screen("inbox-panel", settled(lambda: [panel]))
    key("Escape")
    wait_until("the inbox panel to close", lambda: not window_named(pyatspi.ROLE_DIALOG, "Notifications")())
    activate_window()

    press(control(pyatspi.ROLE_PUSH_BUTTON, "the user menu, named with the user's name",
                  predicate=lambda o: o.getRole() == pyatspi.ROLE_PUSH_BUTTON and o.name.startswith("User menu, ")))
    # A popup is no child of the application on the bus: the menu is found from its item that
    # takes the focus.
    walker.focused.clear()
    key("Down")
    item = wait_until(
        "an item of the user menu in focus",
        lambda: next((o for o in walker.focused if o.getRole() == pyatspi.ROLE_MENU_ITEM), None),
    )
    walker.screen("user-menu", settled(lambda: [item.parent]))
    key("Escape")


def walk_client(args):
    walker = Walker(args)
    wait_until("the application in the registry", main_window, 30)
    sign_in(walker, args)
    walk_tabs(walker)
    walk_project(walker)
    walk_organisation(walker)
    walk_header(walker)
    walker.report()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--trees", required=True)
    parser.add_argument("--organisation", default="orvane.lumetra")
    args = parser.parse_args()
    args.email = os.environ["WALK_EMAIL"]
    args.password = os.environ["WALK_PASSWORD"]
    try:
        walk_client(args)
    except WalkFailure as failure:
        print("FAIL:", failure, file=sys.stderr)
        print("=== the screen at the failure ===")
        for root in top_levels():
            for depth, obj in walk(root):
                print("  " * depth + describe(obj))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

