#pragma once
// The windows' messages for a failure: what the program was doing when it
// came (saving, loading, deleting, printing a dive, saving a diver file) and
// the Italian message each window shows for it. The logbook says what failed
// and why (logbook/failure.h: the codes and their reasons); how a window puts
// it to the diver is said here, once for every window.

#include <QString>

#include "logbook/failure.h"

namespace windows {

// What the program was doing when a failure came.
enum class Action {
    SaveDive,      // the entry window's " &Salva"
    LoadDive,      // the viewer's " &Carica"
    DeleteDive,    // the viewer's "&Elimina"
    WriteHandOff,  // the viewer writing "filstamp" once a dive is loaded
    PrintDive,     // the print window reading the dive it prints
    SaveDiverFile, // an editor's "&Salva cambiamenti"
};

// What was being done, as the message tells it besides the failure.
struct Attempt {
    Action action;
    QString fileName = {};  // the file the message names when the failure names none
    bool replacing = false; // SaveDive: a dive of that name was there before
    // Unencodable, LineEndInText: how the message names the text that cannot be
    // stored ("Il campo Zona immersione" on the entry window, "MUTA" on an editor).
    QString text = {};
};

// The message the program shows for a failure of what it was doing: every
// window's message comes from here, each reason from the logbook's table
// (logbook::failureReason()).
// " Impossibile <verb> <file>: <reason> " unless the action has words of its
// own for the code (the viewer and the sheet ask to pick the file again for
// the classic failures, a dive name that cannot be one is said so, ...).
QString failureMessage(const logbook::Failure& failure, const Attempt& attempt);

} // namespace windows
