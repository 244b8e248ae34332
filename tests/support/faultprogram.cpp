/*
 * Drives the program through its windows as a user would, and checks what that did to its messages
 * and its folder. The action functions bring up a window, fill boxes or pick a file, empty the
 * message queue, click, and return the messages that came after. makeLogbook uses them to lay down
 * the files that perform's actions later overwrite, load or delete. snapshot and differences
 * compare a folder before and after. The checks that return a string share one convention: empty
 * means nothing is wrong.
 */
#include "faultprogram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "testfolder.h"
#include "ui/controls.h"
#include "ui/windownames.h"

namespace faults {

namespace win = ui::window;

void prepare() {
    // The static initialiser installs the handler once, however often prepare is called.
    // Installing it again would hand back this same handler as next, and it would then call itself
    // without end.
    static const QtMessageHandler next =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (text == QLatin1String("This plugin does not support raise()")) return;
            if (next) next(type, context, text);
        });
    // Points CUPS at a socket and a configuration folder under the temporary folder and drops the
    // default printer variables, so that printing does not depend on the printers set up on the
    // machine. The settings count only if they are made before CUPS reads them.
    qputenv("CUPS_SERVER", QDir::temp().filePath(QStringLiteral("abissol-faults-no-print-server.sock")).toLocal8Bit());
    qputenv("CUPS_SERVERROOT", QDir::temp().filePath(QStringLiteral("abissol-faults-no-cups-config")).toLocal8Bit());
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
}

// The order matters: saveDive pairs these values with DiveBoxes by position.
QStringList diveFields(const QString& site) {
    return {site,
            QStringLiteral("Golfo di Napoli"),
            QStringLiteral("12/06/2024"),
            QStringLiteral("calmo"),
            QStringLiteral("15"),
            QStringLiteral("22"),
            QStringLiteral("200"),
            QStringLiteral("50"),
            QStringLiteral("18.5"),
            QStringLiteral("S"),
            QStringLiteral("Cernia sotto il masso, poi murena e più su un polpo")};
}

QStringList diveCells(int deepest) {
    QStringList cells;
    for (int k = 0; k < 30; ++k) {
        // Climbs from 1 to 11 at k = 10 and 11, then falls to 1 at k = 21; from k = 22 on it is 0
        // or less and the cell stays empty. Times 3 and capped, diveCells(24) runs 3, 6, 9 up to
        // 24 at k = 7, holds it to k = 14 and comes back down. The peak is 33, so a larger deepest
        // changes nothing.
        const int up = qMin(k + 1, 22 - k);
        cells.append(up > 0 ? QString::number(qMin(deepest, 3 * up)) : QString());
    }
    // Replaces the computed value whatever deepest is: 15 for diveCells(24), but 12 for
    // diveCells(12), where this becomes the deepest cell.
    cells[4] = QStringLiteral("16,5"); // a decimal comma, as users type it
    return cells;
}

namespace {

// The window shown first, as a user brings it up before touching it.
bool setText(Program& p, const QString& window, const QString& box, const QString& text) {
    return p.show(window) && p.setText(window, box, text);
}
bool click(Program& p, const QString& window, const QString& button) {
    return p.show(window) && p.click(window, button);
}

} // namespace

QStringList saveDive(Program& p, const QString& name, const QStringList& fields, const QStringList& cells) {
    // value(i) gives an empty string past the end of the list, so a short list blanks the
    // remaining boxes instead of leaving old text in them.
    for (int i = 0; i < DiveBoxes.size(); ++i)
        if (!setText(p, win::DiveEntry, DiveBoxes[i], fields.value(i))) return {};
    for (int k = 0; k < 30; ++k)
        if (!setText(p, win::DiveEntry, QStringLiteral("mt(%1)").arg(k), cells.value(k))) return {};
    if (!setText(p, win::DiveEntry, QStringLiteral("nomefile"), name)) return {};
    // Throws away what filling the boxes brought up, so that the result holds only what the click
    // caused. An empty result can also mean that a box could not be filled; makeLogbook therefore
    // looks at p.missing() as well.
    p.newMessages();
    click(p, win::DiveEntry, QStringLiteral("Command2"));
    return p.newMessages();
}

bool select(Program& p, const QString& dataFile) {
    if (!p.show(win::DiveViewer)) return false;
    auto* list = p.control<ui::FileListBox>(win::DiveViewer, QStringLiteral("nomefile"));
    if (!list) return false;
    // The names are those with the extension: a dive saved as uno is looked up as uno.dat.
    const qsizetype row = list->names().indexOf(dataFile);
    if (row < 0) {
        p.note(QStringLiteral("%1 is not listed: %2").arg(dataFile, list->names().join(u' ')));
        return false;
    }
    list->setCurrentRow(int(row));
    return true;
}

QStringList loadDive(Program& p, const QString& dataFile) {
    if (!select(p, dataFile)) return {};
    // Emptied after select, so messages from showing the viewer or picking the row are not
    // counted.
    p.newMessages();
    click(p, win::DiveViewer, QStringLiteral("Command2"));
    return p.newMessages();
}

QStringList deleteDive(Program& p, const QString& dataFile) {
    if (!select(p, dataFile)) return {};
    p.newMessages();
    click(p, win::DiveViewer, QStringLiteral("Command4"));
    return p.newMessages();
}

QStringList print(Program& p) {
    // Emptied before the first click, so messages from opening the print window count too. No file
    // is selected here; the viewer is used as it stands.
    p.newMessages();
    if (!click(p, win::DiveViewer, QStringLiteral("Command3"))) return {};
    click(p, win::Print, QStringLiteral("Command1"));
    return p.newMessages();
}

QStringList analyse(Program& p) {
    p.newMessages();
    click(p, win::Analysis, QStringLiteral("Command2"));
    return p.newMessages();
}

QStringList openPanel(Program& p) {
    p.newMessages();
    p.show(win::DiverPanel);
    return p.newMessages();
}

QStringList saveDiverFile(Program& p, const QString& editor, const QStringList& boxes, const QStringList& texts) {
    // The editor is opened through its button on the panel, not shown directly at first, so the
    // panel's own code for that button runs before the boxes are filled.
    const QString button = editor == win::EquipmentEditor ? QStringLiteral("Command3") : QStringLiteral("Command2");
    if (!click(p, win::DiverPanel, button)) return {};
    for (int i = 0; i < boxes.size(); ++i)
        if (!setText(p, editor, boxes[i], texts.value(i))) return {};
    p.newMessages();
    click(p, editor, QStringLiteral("Command1"));
    return p.newMessages();
}
QStringList saveEquipment(Program& p, const QStringList& texts) {
    return saveDiverFile(p, win::EquipmentEditor, EquipmentBoxes, texts);
}
QStringList savePersonal(Program& p, const QStringList& texts) {
    return saveDiverFile(p, win::PersonalEditor, PersonalBoxes, texts);
}

QString makeLogbook() {
    Program p;
    QStringList problems;
    // While the logbook is being made no message is expected, so whatever a step shows is recorded
    // as a problem. The later steps still run, and one result reports them all.
    const auto quiet = [&](const QString& what, const QStringList& shown) {
        if (!shown.isEmpty()) problems << QStringLiteral("%1 showed: %2").arg(what, shown.join(u'|'));
    };
    quiet(QStringLiteral("saving uno"),
          saveDive(p, QStringLiteral("uno"), diveFields(QStringLiteral("Secca della Gaiola")), diveCells(24)));
    quiet(QStringLiteral("saving due"),
          saveDive(p, QStringLiteral("due"), diveFields(QStringLiteral("Scoglio di Virgilio")), diveCells(33)));
    quiet(QStringLiteral("saving the equipment"), saveEquipment(p));
    quiet(QStringLiteral("saving the personal data"), savePersonal(p));
    quiet(QStringLiteral("loading uno"), loadDive(p, QStringLiteral("uno.dat")));
    // A relative name, so the file lands in the current folder.
    if (!testing::writeBytes(QStringLiteral("napoli.num"), "3 6 9 12 15 18 15 12 9 6 3\r\n"))
        problems << QStringLiteral("napoli.num cannot be written");
    problems << p.missing();
    return joined(problems);
}

// Counts on the files of makeLogbook: uno is there to be saved over, due.dat to be loaded or
// deleted, while tre is a new name. Start empties nothing first, so it returns what has come up
// since the program was created.
QStringList perform(Program& p, Action action) {
    switch (action) {
    case Action::Start: return p.newMessages();
    case Action::OpenViewer:
        p.newMessages();
        p.show(win::DiveViewer);
        return p.newMessages();
    case Action::OpenPanel: return openPanel(p);
    case Action::SaveNewDive:
        return saveDive(p, QStringLiteral("tre"), diveFields(QStringLiteral("Punta Campanella")), diveCells(40));
    case Action::SaveOverDive:
        return saveDive(p, QStringLiteral("uno"), diveFields(QStringLiteral("Banco di Santa Croce")), diveCells(12));
    case Action::DeleteDive: return deleteDive(p, QStringLiteral("due.dat"));
    case Action::SaveEquipment: return saveEquipment(p, QStringList(9, QStringLiteral("nuova attrezzatura")));
    case Action::SavePersonal: return savePersonal(p, QStringList(14, QStringLiteral("nuovi dati")));
    case Action::LoadDive: return loadDive(p, QStringLiteral("due.dat"));
    case Action::Print: return print(p);
    case Action::Analyse: return analyse(p);
    }
    return {};
}

Snapshot snapshot(const QString& folder) {
    Snapshot s;
    const QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Folders are recorded by name only; a change inside one goes unseen. The two marker words
        // cannot be mistaken for a digest, which is 64 hex digits. A file unreadable both times
        // counts as unchanged.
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

// Works on its own copy, so the caller's snapshot stays whole; names that are not in it are
// ignored.
Snapshot without(Snapshot s, const QStringList& names) {
    for (const QString& n : names) s.remove(n);
    return s;
}

QString differences(const Snapshot& before, const Snapshot& after) {
    QStringList lines;
    // The first pass finds what went or changed, the second what is new. A renamed file therefore
    // gives two entries, such as "a is gone; b appeared".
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

QString joined(const QStringList& problems) {
    QStringList found = problems;
    // Lets callers append the result of a check without testing it first, since a passed check
    // adds only an empty string.
    found.removeAll(QString());
    return found.join(QStringLiteral(" | "));
}

QString oneReadableMessage(const QStringList& shown, const QString& mentions) {
    // The count comes first because first() needs a list that is not empty. An empty mentions
    // skips the last test; otherwise the match is case-sensitive.
    if (shown.size() != 1)
        return QStringLiteral("%1 messages instead of one: [%2]")
            .arg(shown.size())
            .arg(shown.join(QStringLiteral("] [")));
    if (shown.first().trimmed().isEmpty()) return QStringLiteral("the message is blank");
    if (!mentions.isEmpty() && !shown.first().contains(mentions))
        return QStringLiteral("the message [%1] does not name %2").arg(shown.first(), mentions);
    return {};
}

} // namespace faults
