#!/usr/bin/python3
# What a screen reader finds of the real program on the desktop's
# accessibility bus (AT-SPI), for tst_atspi: run inside dbus-run-session,
# with DISPLAY set and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
#
#   atspi_probe.py PROGRAM LOGBOOK-FOLDER
#
# Starts the program in the folder, reads its main window's controls, presses
# the pictures above "Nuova", "Mostra" and "Analizza" through their press
# action and reads the windows they open. Prints one JSON object on standard
# output: {"status": "ok", "windows": {title: [control, ...]}} where a control
# is {"role", "name", "actions", "labels"} (labels: the names of the controls
# it is labelled by); {"status": "skip", "reason": ...} when the bus does not
# answer, {"status": "fail", "reason": ...} when the program is not found on
# it as it should be.

import json
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError as e:
    print(json.dumps({"status": "skip", "reason": "no pyatspi (python3-pyatspi): %s" % e}))
    sys.exit(0)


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
    return {"role": acc.getRoleName(), "name": acc.name, "actions": actions, "labels": labels}


def controls(window):
    out = []
    for child in window:
        if child is None:
            continue
        out.append(control(child))
        out += controls(child)
    return out


def wait(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        found = condition()
        if found:
            return found
        time.sleep(0.05)
    return None


def main():
    program, folder = sys.argv[1], sys.argv[2]
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.childCount
    except Exception as e:  # the bus or its registry does not answer
        return {"status": "skip", "reason": "the accessibility bus does not answer: %s" % e}
    started = subprocess.Popen([program], cwd=folder)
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
            return wait(lambda: next((w for w in app if w is not None and w.name == name), None), 10)

        windows = {}
        main_window = window("REGISTRO IMMERSIONI")
        if main_window is None:
            return {"status": "fail", "reason": "no window REGISTRO IMMERSIONI", "windows": {}}
        windows[main_window.name] = controls(main_window)
        for picture, opens in (("Nuova", "PANNELLO REGISTRAZIONE DATI IMMERSIONE"),
                               ("Mostra", "Pannello visualizzazione immersioni registrate"),
                               ("Analizza", "Analisi immersioni")):
            button = next((c for c in main_window if c is not None and c.name == picture), None)
            if button is None:
                return {"status": "fail", "reason": "no control %s" % picture, "windows": windows}
            action = button.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if "Press" not in names:
                return {"status": "fail", "reason": "%s cannot be pressed" % picture, "windows": windows}
            action.doAction(names.index("Press"))
            opened = window(opens)
            if opened is None:
                return {"status": "fail", "reason": "pressing %s opened no window %s" % (picture, opens),
                        "windows": windows}
            windows[opened.name] = controls(opened)
        return {"status": "ok", "windows": windows}
    finally:
        started.terminate()
        try:
            started.wait(10)
        except subprocess.TimeoutExpired:
            started.kill()


print(json.dumps(main()))
