#pragma once
// The program under hostile conditions: its windows made as main() makes them
// (testing::Program), a logbook of good dives and diver files made through
// those windows, the things a user does, and a record of every file of the
// folder with a hash of its bytes, to tell afterwards that nothing was lost.

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "program.h"
#include "testfolder.h"

namespace faults {

using testing::Program;

// No print server answers in these tests, whatever the machine has: a dive
// sheet goes to a PDF file beside the dives, never to a real queue. The
// offscreen platform's complaint that it cannot raise windows, once per
// showing, is left out of the log.
void prepare();

inline const QString Choose = QStringLiteral(" Scegli il file con il mouse ");

inline const QStringList DiveBoxes{"locim", "zonim", "datim", "marim", "visim", "temim",
                                   "arini", "arifi", "maxim", "sosim", "consim"};
inline const QStringList ShownBoxes{"locin", "zonin", "datin", "marin", "visin", "temin",
                                    "arin",  "ari",   "maxin", "sosin", "conin"};
inline const QStringList EquipmentBoxes{"aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai"};
inline const QStringList PersonalBoxes{"ba", "bb", "bc", "bd", "be", "bf", "bg",
                                       "bh", "bi", "bl", "bm", "bn", "bo", "bp"};
inline const QStringList PanelBoxes{"mut", "gav", "er1", "er2", "st1", "st2",  "com",    "mas",
                                    "pin", "nom", "cap", "num", "br1", "br2",  "br3",    "br4",
                                    "br5", "br6", "br7", "br8", "br9", "br10", "DATIPAR"};

// The eleven texts of a dive, in file order, with accents and a comma.
QStringList diveFields(const QString& site);

// Thirty cells: down to `deepest` metres and back up, the last ones left empty.
QStringList diveCells(int deepest);

inline const QStringList EquipmentTexts{
    "Muta umida 5 mm",      "GAV taglia M",      "Primo erogatore", "Polpo giallo", "Primo stadio a membrana",
    "Secondo primo stadio", "Computer da polso", "Maschera bassa",  "Pinne lunghe"};
inline const QStringList PersonalTexts{"Gennaro Esposito",
                                       "3/5/1980",
                                       "Napoli 081 555 1234",
                                       "Open Water",
                                       "Advanced",
                                       "Rescue",
                                       "Nitrox",
                                       "Profondo",
                                       "Relitti",
                                       "Notturna",
                                       "Muta stagna",
                                       "Divemaster",
                                       "Istruttore",
                                       "Allergico alla penicillina"};

// What the user does; each returns the messages shown meanwhile. A control
// that is not there is noted in the program (Program::missing()).
QStringList saveDive(Program& p, const QString& name, const QStringList& fields, const QStringList& cells);
// Selects `dataFile` in the viewer's list; false (and noted) when it is not listed.
bool select(Program& p, const QString& dataFile);
QStringList loadDive(Program& p, const QString& dataFile);
QStringList deleteDive(Program& p, const QString& dataFile);
// "&Stampa" on the viewer, then "&Stampa" on the print window.
QStringList print(Program& p);
QStringList analyse(Program& p);
QStringList openPanel(Program& p);
// Through the diver panel's buttons, as a user reaches the editors.
QStringList saveDiverFile(Program& p, const QString& editor, const QStringList& boxes, const QStringList& texts);
QStringList saveEquipment(Program& p, const QStringList& texts = EquipmentTexts);
QStringList savePersonal(Program& p, const QStringList& texts = PersonalTexts);

// A logbook made through the windows: the dives "uno" and "due", both diver
// files, "uno" loaded in the viewer (so "filstamp" names it) and a sample
// profile beside them. Returns what went wrong (a message shown, a control
// missing, a file not written); empty when it is all there.
[[nodiscard]] QString makeLogbook();

// The things a user does, on the logbook of makeLogbook(): those that write
// to the folder and those that only read it.
enum class Action {
    Start, // the messages of the program's start
    SaveNewDive,
    SaveOverDive,
    DeleteDive,
    SaveEquipment,
    SavePersonal,
    LoadDive,
    Print,
    Analyse,
    OpenViewer,
    OpenPanel,
};

QStringList perform(Program& p, Action action);

// Every entry of a folder, hidden ones and folders included, with the
// BLAKE2b hash of its bytes ("folder" for a folder).
using Snapshot = QMap<QString, QByteArray>;

Snapshot snapshot(const QString& folder = QStringLiteral("."));
Snapshot without(Snapshot s, const QStringList& names);

// What differs between two snapshots, one line per entry; empty when equal.
QString differences(const Snapshot& before, const Snapshot& after);

// The problems found, one after the other; empty when there are none.
QString joined(const QStringList& problems);

// One message box with a readable text; when `mentions` is given the text
// names it (the file the failure concerns). Empty when it is so.
QString oneReadableMessage(const QStringList& shown, const QString& mentions = {});

} // namespace faults

Q_DECLARE_METATYPE(faults::Action)
