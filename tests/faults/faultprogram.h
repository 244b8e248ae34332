#pragma once
// The program under hostile conditions: its windows made as main() makes them
// (a real registry with the program's eleven windows), driven through their
// controls by name, with every message box recorded; a logbook of good dives
// and diver files made through those windows; and a record of every file of
// the folder with a hash of its bytes, to tell afterwards that nothing was lost.

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include "shell/registry.h"
#include "testfolder.h"
#include "ui/controls.h"
#include "ui/message.h"

// Ends the calling test function when a helper has recorded a failure.
#define FAULTS_STOP_IF_FAILED() \
    do { \
        if (QTest::currentTestFailed()) return; \
    } while (false)

namespace faults {

// No print server answers in these tests, whatever the machine has: a dive
// sheet goes to a PDF file beside the dives, never to a real queue. The
// offscreen platform's complaint that it cannot raise windows, once per
// showing, is left out of the log.
inline void prepare() {
    static const QtMessageHandler next = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text == QLatin1String("This plugin does not support raise()")) return;
            if (next) next(type, context, text);
        });
    qputenv("CUPS_SERVER", QDir::temp().filePath(QStringLiteral("abissol-faults-no-print-server.sock")).toLocal8Bit());
    qputenv("CUPS_SERVERROOT", QDir::temp().filePath(QStringLiteral("abissol-faults-no-cups-config")).toLocal8Bit());
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
}

inline const QString Choose = QStringLiteral(" Scegli il file con il mouse ");

inline const QStringList DiveBoxes{"locim", "zonim", "datim", "marim", "visim", "temim",
                                   "arini", "arifi", "maxim", "sosim", "consim"};
inline const QStringList ShownBoxes{"locin", "zonin", "datin", "marin", "visin", "temin",
                                    "arin",  "ari",   "maxin", "sosin", "conin"};
inline const QStringList EquipmentBoxes{"aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai"};
inline const QStringList PersonalBoxes{"ba", "bb", "bc", "bd", "be", "bf", "bg",
                                       "bh", "bi", "bl", "bm", "bn", "bo", "bp"};
inline const QStringList PanelBoxes{"mut", "gav", "er1", "er2", "st1", "st2", "com", "mas", "pin",
                                    "nom", "cap", "num", "br1", "br2", "br3", "br4", "br5", "br6",
                                    "br7", "br8", "br9", "br10", "DATIPAR"};

// The eleven texts of a dive, in file order, with accents and a comma.
inline QStringList diveFields(const QString& site) {
    return {site, QStringLiteral("Golfo di Napoli"), QStringLiteral("12/06/2024"), QStringLiteral("calmo"),
            QStringLiteral("15"), QStringLiteral("22"), QStringLiteral("200"), QStringLiteral("50"),
            QStringLiteral("18.5"), QStringLiteral("S"), QStringLiteral("Cernia sotto il masso, poi murena e più su un polpo")};
}

// Thirty cells: down to `deepest` metres and back up, the last ones left empty.
inline QStringList diveCells(int deepest) {
    QStringList cells;
    for (int k = 0; k < 30; ++k) {
        const int up = qMin(k + 1, 22 - k);
        cells.append(up > 0 ? QString::number(qMin(deepest, 3 * up)) : QString());
    }
    cells[4] = QStringLiteral("16,5"); // a decimal comma, as users type it
    return cells;
}

inline const QStringList EquipmentTexts{"Muta umida 5 mm", "GAV taglia M", "Primo erogatore", "Polpo giallo",
                                        "Primo stadio a membrana", "Secondo primo stadio", "Computer da polso",
                                        "Maschera bassa", "Pinne lunghe"};
inline const QStringList PersonalTexts{"Gennaro Esposito", "3/5/1980", "Napoli 081 555 1234", "Open Water",
                                       "Advanced", "Rescue", "Nitrox", "Profondo", "Relitti", "Notturna",
                                       "Muta stagna", "Divemaster", "Istruttore", "Allergico alla penicillina"};

// The program's windows, as main() makes them, in the current working folder.
class Program {
public:
    Program() {
        shell::registerProgramWindows(m_registry);
        m_registry.show(ui::window::Main);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    shell::WindowRegistry& registry() { return m_registry; }

    // The window, shown (and created on its first showing) as the program shows it.
    ui::Form* show(const QString& window) {
        m_registry.show(window);
        ui::Form* w = m_registry.window(window);
        if (!w) QTest::qVerify(false, "window", qPrintable(QStringLiteral("no window %1").arg(window)), __FILE__, __LINE__);
        return w;
    }

    template <class T>
    T* control(const QString& window, const QString& name) {
        ui::Form* w = show(window);
        T* c = w ? w->control<T>(name) : nullptr;
        if (w && !c)
            QTest::qVerify(false, "control", qPrintable(QStringLiteral("no control %1 on %2").arg(name, window)),
                           __FILE__, __LINE__);
        return c;
    }

    bool click(const QString& window, const QString& button) {
        auto* b = control<QPushButton>(window, button);
        if (b) b->click();
        return b;
    }
    bool setText(const QString& window, const QString& box, const QString& text) {
        auto* b = control<QLineEdit>(window, box);
        if (b) b->setText(text);
        return b;
    }
    QString text(const QString& window, const QString& box) {
        auto* b = control<QLineEdit>(window, box);
        return b ? b->text() : QString();
    }

    // The messages shown since the last call.
    QStringList newMessages() {
        const QStringList all = m_messages.messages();
        const QStringList fresh = all.mid(m_seen);
        m_seen = all.size();
        return fresh;
    }

private:
    ui::MessageRecorder m_messages; // outlives the windows
    shell::WindowRegistry m_registry;
    qsizetype m_seen = 0;
};

// What the user does; each returns the messages shown meanwhile.

inline QStringList saveDive(Program& p, const QString& name, const QStringList& fields, const QStringList& cells) {
    for (int i = 0; i < DiveBoxes.size(); ++i)
        if (!p.setText(ui::window::DiveEntry, DiveBoxes[i], fields.value(i))) return {};
    for (int k = 0; k < 30; ++k)
        if (!p.setText(ui::window::DiveEntry, QStringLiteral("mt(%1)").arg(k), cells.value(k))) return {};
    if (!p.setText(ui::window::DiveEntry, QStringLiteral("nomefile"), name)) return {};
    p.newMessages();
    p.click(ui::window::DiveEntry, QStringLiteral("Command2"));
    return p.newMessages();
}

// Selects `dataFile` in the viewer's list; false (a recorded failure) when it is not listed.
inline bool select(Program& p, const QString& dataFile) {
    auto* list = p.control<ui::FileListBox>(ui::window::DiveViewer, QStringLiteral("nomefile"));
    if (!list) return false;
    const QList<QListWidgetItem*> found = list->findItems(dataFile, Qt::MatchExactly);
    if (found.isEmpty()) {
        QTest::qVerify(false, "select", qPrintable(QStringLiteral("%1 is not listed: %2").arg(dataFile, list->names().join(u' '))),
                       __FILE__, __LINE__);
        return false;
    }
    list->setCurrentItem(found.first());
    return true;
}

inline QStringList loadDive(Program& p, const QString& dataFile) {
    if (!select(p, dataFile)) return {};
    p.newMessages();
    p.click(ui::window::DiveViewer, QStringLiteral("Command2"));
    return p.newMessages();
}

inline QStringList deleteDive(Program& p, const QString& dataFile) {
    if (!select(p, dataFile)) return {};
    p.newMessages();
    p.click(ui::window::DiveViewer, QStringLiteral("Command4"));
    return p.newMessages();
}

// "&Stampa" on the viewer, then "&Stampa" on the print window.
inline QStringList print(Program& p) {
    p.newMessages();
    if (!p.click(ui::window::DiveViewer, QStringLiteral("Command3"))) return {};
    p.click(ui::window::Print, QStringLiteral("Command1"));
    return p.newMessages();
}

inline QStringList analyse(Program& p) {
    p.newMessages();
    p.click(ui::window::Analysis, QStringLiteral("Command2"));
    return p.newMessages();
}

inline QStringList openPanel(Program& p) {
    p.newMessages();
    p.show(ui::window::DiverPanel);
    return p.newMessages();
}

// Through the diver panel's buttons, as a user reaches the editors.
inline QStringList saveDiverFile(Program& p, const QString& editor, const QStringList& boxes, const QStringList& texts) {
    const QString button = editor == ui::window::EquipmentEditor ? QStringLiteral("Command3") : QStringLiteral("Command2");
    if (!p.click(ui::window::DiverPanel, button)) return {};
    for (int i = 0; i < boxes.size(); ++i)
        if (!p.setText(editor, boxes[i], texts.value(i))) return {};
    p.newMessages();
    p.click(editor, QStringLiteral("Command1"));
    return p.newMessages();
}
inline QStringList saveEquipment(Program& p, const QStringList& texts = EquipmentTexts) {
    return saveDiverFile(p, ui::window::EquipmentEditor, EquipmentBoxes, texts);
}
inline QStringList savePersonal(Program& p, const QStringList& texts = PersonalTexts) {
    return saveDiverFile(p, ui::window::PersonalEditor, PersonalBoxes, texts);
}

// A logbook made through the windows: the dives "uno" and "due", both diver
// files, "uno" loaded in the viewer (so "filstamp" names it) and a sample
// profile beside them. Nothing of it may show a message.
inline void makeLogbook() {
    Program p;
    QCOMPARE(saveDive(p, QStringLiteral("uno"), diveFields(QStringLiteral("Secca della Gaiola")), diveCells(24)), QStringList());
    QCOMPARE(saveDive(p, QStringLiteral("due"), diveFields(QStringLiteral("Scoglio di Virgilio")), diveCells(33)), QStringList());
    QCOMPARE(saveEquipment(p), QStringList());
    QCOMPARE(savePersonal(p), QStringList());
    QCOMPARE(loadDive(p, QStringLiteral("uno.dat")), QStringList());
    testing::writeBytes(QStringLiteral("napoli.num"), "3 6 9 12 15 18 15 12 9 6 3\r\n");
}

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

inline QStringList perform(Program& p, Action action) {
    switch (action) {
    case Action::Start:
        return p.newMessages();
    case Action::OpenViewer:
        p.newMessages();
        p.show(ui::window::DiveViewer);
        return p.newMessages();
    case Action::OpenPanel:
        return openPanel(p);
    case Action::SaveNewDive:
        return saveDive(p, QStringLiteral("tre"), diveFields(QStringLiteral("Punta Campanella")), diveCells(40));
    case Action::SaveOverDive:
        return saveDive(p, QStringLiteral("uno"), diveFields(QStringLiteral("Banco di Santa Croce")), diveCells(12));
    case Action::DeleteDive:
        return deleteDive(p, QStringLiteral("due.dat"));
    case Action::SaveEquipment:
        return saveEquipment(p, QStringList(9, QStringLiteral("nuova attrezzatura")));
    case Action::SavePersonal:
        return savePersonal(p, QStringList(14, QStringLiteral("nuovi dati")));
    case Action::LoadDive:
        return loadDive(p, QStringLiteral("due.dat"));
    case Action::Print:
        return print(p);
    case Action::Analyse:
        return analyse(p);
    }
    return {};
}

// Every entry of a folder, hidden ones and folders included, with the
// BLAKE2b hash of its bytes ("folder" for a folder).
using Snapshot = QMap<QString, QByteArray>;

inline Snapshot snapshot(const QString& folder = QStringLiteral(".")) {
    Snapshot s;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (info.isDir()) {
            s.insert(info.fileName(), "folder");
            continue;
        }
        QFile f(info.filePath());
        s.insert(info.fileName(), f.open(QIODevice::ReadOnly)
                                      ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Blake2b_256).toHex()
                                      : QByteArray("unreadable"));
    }
    return s;
}

inline Snapshot without(Snapshot s, const QStringList& names) {
    for (const QString& n : names) s.remove(n);
    return s;
}

// What differs between two snapshots, one line per entry; empty when equal.
inline QString differences(const Snapshot& before, const Snapshot& after) {
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            lines << QStringLiteral("%1 is gone").arg(it.key());
        else if (after.value(it.key()) != it.value())
            lines << QStringLiteral("%1 changed").arg(it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key())) lines << QStringLiteral("%1 appeared").arg(it.key());
    return lines.join(QStringLiteral("; "));
}

// The problems found, one after the other; empty when there are none.
inline QString joined(const QStringList& problems) {
    QStringList found = problems;
    found.removeAll(QString());
    return found.join(QStringLiteral(" | "));
}

// One message box with a readable text; when `mentions` is given the text
// names it (the file the failure concerns).
inline QString oneReadableMessage(const QStringList& shown, const QString& mentions = {}) {
    if (shown.size() != 1)
        return QStringLiteral("%1 messages instead of one: [%2]").arg(shown.size()).arg(shown.join(QStringLiteral("] [")));
    if (shown.first().trimmed().isEmpty()) return QStringLiteral("the message is blank");
    if (!mentions.isEmpty() && !shown.first().contains(mentions))
        return QStringLiteral("the message [%1] does not name %2").arg(shown.first(), mentions);
    return {};
}

} // namespace faults

Q_DECLARE_METATYPE(faults::Action)
