#!/usr/bin/python3
# What a screen reader finds of the real program on the desktop's
# accessibility bus (AT-SPI), for tst_atspi: run inside dbus-run-session,
# with DISPLAY set and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
#
#   atspi_probe.py PROGRAM LOGBOOK-FOLDER
#
# Starts the program in the folder (which holds at least two dives), reads its
# main window's controls and which of them has the focus, then, through the
# controls' own actions as a screen reader uses them: opens the three help
# windows ("Help" on the main window, "?" on the diver panel, "Help" on the
# entry window), the entry window ("Nuova"), the viewer ("Mostra") with the
# first dive of its list selected (its toggle action) and loaded (" Carica"), and the analysis window
# ("Analizza") after a run ("Analizza" on it), and reads each window it
# opened. Prints one JSON object on standard output:
# {"status": "ok", "focused": name, "windows": {title: [control, ...]}} where
# a control is {"role", "name", "description", "actions", "labels", "lines"}
# (labels: the names of the controls it is labelled by; lines: the lines of
# its text, read line by line, for a control that is not an editable text);
# {"status": "skip", "reason": ...} when the bus does not answer,
# {"status": "fail", "reason": ...} when the program is not found on it as it
# should be.

import json
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError as e:
    print(json.dumps({"status": "skip", "reason": "no pyatspi (python3-pyatspi): %s" % e}))
    sys.exit(0)


class Failed(Exception):
    pass


def lines_of(acc):
    # A text a screen reader reads line by line: each line from its first
    # character on, up to the next line's (the line feed dropped).
    try:
        text = acc.queryText()
    except NotImplementedError:
        return None
    count = text.characterCount
    out, offset = [], 0
    while offset < count:
        line, start, end = text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)
        if end <= offset:
            break
        out.append(line.rstrip("\n"))
        offset = end
    if count and text.getText(count - 1, count) == "\n":
        out.append("")
    return out


def control(acc):
    actions = []
    try:
        action = acc.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    labels = []
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    out = {"role": acc.getRoleName(), "name": acc.name, "description": acc.description, "actions": actions,
           "labels": labels}
    if acc.getRoleName() not in ("text", "push button", "list", "list item"):
        lines = lines_of(acc)
        if lines is not None:
            out["lines"] = lines
    return out


def controls(window):
    out = []
    for child in window:
        if child is None:
            continue
        out.append(control(child))
        out += controls(child)
    return out


def descendants(acc):
    for child in acc:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def wait(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        found = condition()
        if found:
            return found
        time.sleep(0.05)
    return None


def press(window, name):
    button = next((c for c in descendants(window) if c.name.strip() == name and "Press" in
                   [c.queryAction().getName(i) for i in range(c.queryAction().nActions)]), None)
    if button is None:
        raise Failed("no control %s to press on %s" % (name, window.name))
    action = button.queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Press"))


def loaded(window):
    # A press takes effect a moment later: waits a while at most for the window's chart to
    # be described (where it never is, the test says so).
    def done():
        chart = next((c for c in descendants(window) if c.getRoleName() == "chart"), None)
        return chart is not None and chart.description
    wait(done, 5)


def main():
    program, folder = sys.argv[1], sys.argv[2]
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.childCount
    except Exception as e:  # the bus or its registry does not answer
        return {"status": "skip", "reason": "the accessibility bus does not answer: %s" % e}
    started = subprocess.Popen([program], cwd=folder)
    windows = {}
    try:
        def application():
            for app in desktop:
                try:
                    if app is not None and app.get_process_id() == started.pid and app.childCount > 0:
                        return app
                except Exception:
                    pass
            return None

        app = wait(application, 20)
        if app is None:
            state = "ended with %s" % started.returncode if started.poll() is not None else "runs"
            return {"status": "fail", "reason": "the program (it %s) did not appear on the accessibility bus" % state,
                    "windows": {}}

        def window(name):
            found = wait(lambda: next((w for w in app if w is not None and w.name == name), None), 10)
            if found is None:
                raise Failed("no window %r" % name)
            return found

        def read(w):
            windows[w.name] = controls(w)

        main_window = window("REGISTRO IMMERSIONI")
        read(main_window)

        def focused():
            return next((c.name for c in descendants(main_window)
                         if c.getState().contains(pyatspi.STATE_FOCUSED)), None)

        focus = wait(focused, 5)

        press(main_window, "Help")
        read(window("Help Indicazioni generali."))
        press(main_window, "Diver")
        press(window("PANNELLO DATI DIVER"), "?")
        read(window("           Help cambio dati"))
        press(main_window, "Nuova")
        entry = window("PANNELLO REGISTRAZIONE DATI IMMERSIONE")
        read(entry)
        press(entry, "Help")
        read(window("Help"))

        press(main_window, "Mostra")
        viewer = window("Pannello visualizzazione immersioni registrate")
        # A list item is selected by its toggle action.
        dive = next((c for c in descendants(viewer) if c.getRoleName() == "list item"), None)
        if dive is None:
            raise Failed("no dive in the viewer's list")
        action = dive.queryAction()
        action.doAction([action.getName(i) for i in range(action.nActions)].index("Toggle"))
        wait(lambda: dive.getState().contains(pyatspi.STATE_SELECTED), 5)
        press(viewer, "Carica")
        loaded(viewer)
        read(viewer)

        press(main_window, "Analizza")
        analysis = window("Analisi immersioni")
        press(analysis, "Analizza")
        loaded(analysis)
        read(analysis)
        return {"status": "ok", "focused": focus, "windows": windows}
    except Failed as e:
        return {"status": "fail", "reason": str(e), "windows": windows}
    finally:
        started.terminate()
        try:
            started.wait(10)
        except subprocess.TimeoutExpired:
            started.kill()


print(json.dumps(main()))
