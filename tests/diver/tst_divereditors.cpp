// The equipment editor Form3 and the personal-data editor Form4: they start
// empty, write every box in box order over the whole file, keep what was typed
// while they live, and report a save that fails, leaving the old file.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "identity.h"
#include "logbook/diverfiles.h"
#include "logbook/failure.h"
#include "program.h"
#include "testfolder.h"
#include "ui/message.h"
#include "widgets.h"
#include "windows/diver/divereditors.h"

namespace {

// The position in this list is the position in the saved record: aa is written first and ai ninth.
// Tests also index into it by number and take its first and last entries, so a reordering changes
// what they check.
const QStringList EquipmentBoxes = {"aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai"};
// Fourteen names for fourteen items. The letters jump from bi to bl, so index 9 is bl and index 13
// is bp; a position cannot be worked out from the letter alone.
const QStringList PersonalBoxes = {"ba", "bb", "bc", "bd", "be", "bf", "bg", "bh", "bi", "bl", "bm", "bn", "bo", "bp"};

// A name other than EquipmentEditor falls to the Form4 list. fileOf makes the same two-way choice,
// and the two must stay in step or a test would compare one editor's boxes with the other's file.
QStringList boxesOf(const QString& editor) {
    return editor == ui::window::EquipmentEditor ? EquipmentBoxes : PersonalBoxes;
}
QString fileOf(const QString& editor) {
    return editor == ui::window::EquipmentEditor ? logbook::EquipmentFile : logbook::PersonalFile;
}

// Fills boxes from the first on and leaves the rest as they were: three texts for Form3 set aa, ab
// and ac only. The editor must already be open, because box() gives null for a window that is not
// there, and texts must not be longer than the editor's box list. setText replaces the content at
// once, with no key events.
void type(testing::Program& p, const QString& editor, const QStringList& texts) {
    const QStringList boxes = boxesOf(editor);
    for (int i = 0; i < texts.size(); ++i) p.box(editor, boxes[i])->setText(texts[i]);
}

// Hidden entries are listed too, so a temporary file whose name begins with a dot would also show
// up. QDir() is the working directory, so the result means something only while a WorkFolder is
// alive.
QStringList entries() { return QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

} // namespace

// Qt Test runs each private slot as a test, and one with a partner ending in _data once for every
// row of it. No state passes between runs: a test that touches files makes its own WorkFolder, and
// one that opens windows makes its own Program.
class DiverEditorsTest : public QObject {
    Q_OBJECT
private slots:
    // The values streamed into a row must match the column types in order, which is why the
    // expected line is wrapped in QByteArray. A row may give fewer texts than the editor has
    // boxes, but its bytes still hold an item for each box.
    void saveWritesEveryBoxInBoxOrder_data() {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("bytes");
        // The line end stands in an ordinary literal next to the raw one, because a raw string
        // would keep the backslashes as characters instead of turning them into CR and LF.
        QTest::newRow("Form3 all empty") << ui::window::EquipmentEditor << QStringList()
                                         << QByteArray(R"("","","","","","","","","")"
                                                       "\r\n");
        QTest::newRow("Form4 all empty") << ui::window::PersonalEditor << QStringList()
                                         << QByteArray(R"("","","","","","","","","","","","","","")"
                                                       "\r\n");
        // The comma inside the first text must stay within its quotes and not split the item, and
        // the spaces at both ends must survive. The sixth box is empty and still takes its place
        // as a pair of quotes.
        QTest::newRow("Form3 full, a comma and outer spaces")
            << ui::window::EquipmentEditor << QStringList{" Muta 5 mm, cappuccio ",
                                                          "GAV",
                                                          "Apeks",
                                                          "Octopus",
                                                          "DIN",
                                                          "",
                                                          "Suunto",
                                                          "Maschera",
                                                          "Pinne  "}
            << QByteArray("\" Muta 5 mm, cappuccio \",\"GAV\",\"Apeks\",\"Octopus\",\"DIN\",\"\","
                          "\"Suunto\",\"Maschera\",\"Pinne  \"\r\n");
        // Only the first three boxes are set, two of them to nothing, so Erogatore must land in
        // the third item and the six boxes after it must still be written.
        QTest::newRow("Form3 only some boxes") << ui::window::EquipmentEditor << QStringList{"", "", "Erogatore"}
                                               << QByteArray(R"("","","Erogatore","","","","","","")"
                                                             "\r\n");
        // The à becomes the single byte E0, as Windows-1252 has it, where UTF-8 would take two
        // bytes. The space after the escape also ends it; a hex digit there would be read as part
        // of the number.
        QTest::newRow("Form4 full, accents")
            << ui::window::PersonalEditor
            << QStringList{"Mario Rossi", "1/1/1970", "Città / 081", "b4",  "b5",  "b6",  "b7",
                           "b8",          "b9",       "b10",         "b11", "b12", "b13", "  nota, libera "}
            << QByteArray("\"Mario Rossi\",\"1/1/1970\",\"Citt\xe0 / 081\",\"b4\",\"b5\",\"b6\","
                          "\"b7\",\"b8\",\"b9\",\"b10\",\"b11\",\"b12\",\"b13\",\"  nota, libera \"\r\n");
    }
    void saveWritesEveryBoxInBoxOrder() {
        QFETCH(QString, editor);
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, bytes);
        // Declared before the Program, so it is destroyed after it: the windows go first, then the
        // working directory is set back and the folder removed.
        testing::WorkFolder folder;
        // What the file held before is replaced whole.
        QVERIFY(testing::writeBytes(fileOf(editor), QByteArray(500, 'x') + "\r\n\"second\",\"line\"\r\n"));
        testing::Program p;
        // show() returns null when the registry has no such window, and the calls below use the
        // window without checking.
        QVERIFY(p.show(editor));
        type(p, editor, texts);
        p.click(editor, "Command1");
        QVERIFY(p.messages().isEmpty());
        // The old content is 500 + 2 + 15 + 2 = 519 bytes, longer than any line expected here, so
        // a save that wrote over the start without cutting the file would leave a tail and fail.
        QCOMPARE(testing::readBytes(fileOf(editor)), bytes);
        QCOMPARE(entries(), QStringList{fileOf(editor)});

        // Read back, every text comes back whole, the empty ones empty.
        QStringList expected = texts;
        while (expected.size() < boxesOf(editor).size()) expected.append(QString());
        // The boxes without a text were padded with null strings above. A null QString equals an
        // empty one, so the comparison holds whichever of the two the reader returns.
        QCOMPARE(editor == ui::window::EquipmentEditor ? logbook::readEquipment() : logbook::readPersonal(), expected);
        // Saving changes no box and leaves the editor open; a second save writes the same line.
        QCOMPARE(p.box(editor, boxesOf(editor).first())->text(), expected.first());
        p.click(editor, "Command1");
        // Equal bytes after the second click show that a save replaces the line; one that appended
        // would double the file.
        QCOMPARE(testing::readBytes(fileOf(editor)), bytes);
        QVERIFY(p.registry.window(editor)->isVisible());
    }

    void emptySaveSizes() {
        testing::WorkFolder folder;
        testing::Program p;
        p.show(ui::window::EquipmentEditor);
        p.show(ui::window::PersonalEditor);
        p.click(ui::window::EquipmentEditor, "Command1");
        p.click(ui::window::PersonalEditor, "Command1");
        // Nine pairs of quotes are 18 bytes, the eight commas between them make 26, and CR LF
        // makes 28.
        QCOMPARE(QFileInfo(logbook::EquipmentFile).size(), 28);
        // Fourteen pairs of quotes are 28 bytes, thirteen commas make 41, and CR LF makes 43.
        QCOMPARE(QFileInfo(logbook::PersonalFile).size(), 43);
    }

    // The editors never read the files: they start empty, and what is typed
    // stays while the window lives, saved or not.
    void boxesStartEmptyAndKeepWhatIsTyped_data() {
        QTest::addColumn<QString>("editor");
        QTest::newRow("EquipmentEditor") << ui::window::EquipmentEditor;
        QTest::newRow("PersonalEditor") << ui::window::PersonalEditor;
    }
    void boxesStartEmptyAndKeepWhatIsTyped() {
        QFETCH(QString, editor);
        testing::WorkFolder folder;
        // Fourteen filled items are enough for either editor, so if one did load its file, every
        // box would get a letter and the emptiness check would fail at the first.
        const QByteArray held =
            "\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\",\"l\",\"m\",\"n\"\r\n";
        QVERIFY(testing::writeBytes(fileOf(editor), held));
        testing::Program p;
        p.show(ui::window::DiverPanel);
        // The editor is opened with the panel's own button, Command3 for equipment and Command2
        // for personal data, so the test also shows that the panel passes none of its values on.
        p.click(ui::window::DiverPanel, editor == ui::window::EquipmentEditor ? "Command3" : "Command2");
        ui::Form* w = p.registry.window(editor);
        QVERIFY(w);
        for (const QString& name : boxesOf(editor)) QVERIFY(p.box(editor, name)->text().isEmpty());
        // focusWidget() gives the child that holds the focus within this window even when the
        // window itself is not the active one, so the check does not depend on the desktop.
        QCOMPARE(w->focusWidget(), w->findChild<QWidget*>(boxesOf(editor).first()));

        p.box(editor, boxesOf(editor).last())->setText(QStringLiteral("non salvato"));
        p.click(editor, "Command2"); // "&Exit": back to the panel, the editor stays
        // Comparing pointers proves that it is the same window and not a new one under the same
        // name.
        QCOMPARE(p.registry.window(editor), w);
        QVERIFY(w->isVisible());
        QCOMPARE(testing::readBytes(fileOf(editor)), held);
        p.show(editor);
        QCOMPARE(p.registry.window(editor), w);
        QCOMPARE(p.box(editor, boxesOf(editor).last())->text(), QStringLiteral("non salvato"));

        // This also delivers the pending deletion, so the next show() has to build a new window.
        // From here on w points to a destroyed object and must not be used.
        p.closeByTitleBar(editor);
        p.show(editor);
        QVERIFY(p.box(editor, boxesOf(editor).last())->text().isEmpty());
        QCOMPARE(testing::readBytes(fileOf(editor)), held);
        QVERIFY(p.messages().isEmpty());
    }

    // A text Windows-1252 cannot store: the save stops with a message naming
    // the field, and the file keeps its old bytes.
    void unstorableTextKeepsTheOldFile_data() {
        QTest::addColumn<QString>("editor");
        // An index into boxesOf(editor), counted from 0: 5 is af on Form3, and on Form4 9 is bl
        // and 13 is bp. The message must name the caption of that same box.
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("Form3 af") << ui::window::EquipmentEditor << 5 << QStringLiteral("Ω stadio")
                                  << QStringLiteral(" Impossibile salvare i dati: il campo 1° STADIO n°2 contiene un "
                                                    "carattere che non si puo' registrare ");
        QTest::newRow("Form3 aa")
            << ui::window::EquipmentEditor << 0 << QStringLiteral("Muta \u4e2d")
            << QStringLiteral(
                   " Impossibile salvare i dati: il campo MUTA contiene un carattere che non si puo' registrare ");
        // This character lies beyond U+FFFF, so the QString holds it as two UTF-16 units, unlike
        // the characters in the other rows.
        QTest::newRow("Form4 bp") << ui::window::PersonalEditor << 13 << QStringLiteral("nota \U0001F600")
                                  << QStringLiteral(" Impossibile salvare i dati: il campo DATI PARTICOLARI contiene "
                                                    "un carattere che non si puo' registrare ");
        QTest::newRow("Form4 bl") << ui::window::PersonalEditor << 9 << QStringLiteral("\u2200")
                                  << QStringLiteral(" Impossibile salvare i dati: il campo 7° BREVETTO contiene un "
                                                    "carattere che non si puo' registrare ");
    }
    void unstorableTextKeepsTheOldFile() {
        QFETCH(QString, editor);
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        testing::WorkFolder folder;
        const QByteArray old = "\"old\"\r\n";
        QVERIFY(testing::writeBytes(fileOf(editor), old));
        testing::Program p;
        p.show(editor);
        // A storable text goes into the first box before the bad one is set. The order matters for
        // the row Form3 aa, where both go into box 0 and the bad text has to come last.
        type(p, editor, {QStringLiteral("fine")});
        p.box(editor, boxesOf(editor)[box])->setText(text);
        p.click(editor, "Command1");
        // Comparing the whole list also checks that the failure is reported once only.
        QCOMPARE(p.messages(), QStringList{message});
        QCOMPARE(testing::readBytes(fileOf(editor)), old);
        QCOMPARE(entries(), QStringList{fileOf(editor)});            // no temporary file left
        QCOMPARE(p.box(editor, boxesOf(editor)[box])->text(), text); // the window stays as it was
    }

    void aFolderInPlaceOfTheFile() {
        testing::WorkFolder folder;
        // The folder takes the very name that the save wants to write, so the save cannot succeed
        // whatever the rights of the user.
        QVERIFY(QDir().mkdir(logbook::EquipmentFile));
        testing::Program p;
        p.show(ui::window::EquipmentEditor);
        p.click(ui::window::EquipmentEditor, "Command1");
        // Checked first because last() must not be called on an empty list.
        QCOMPARE(p.messages().size(), 1);
        QCOMPARE(p.messages().last(),
                 QStringLiteral(" Impossibile salvare attrezza.dot: c'e' una cartella con questo nome "));
        // The literal above spells the file name out; this ties it to the constant that the save
        // uses.
        QVERIFY(p.messages().last().contains(logbook::EquipmentFile));
        QVERIFY(QFileInfo(logbook::EquipmentFile).isDir());
        QCOMPARE(entries(), QStringList{logbook::EquipmentFile});
    }

    void readOnlyFolder() {
        if (testing::ranAsOrdinaryUser()) return; // root writes into read-only folders
        testing::WorkFolder folder;
        const QByteArray old = "\"old\"\r\n";
        QVERIFY(testing::writeBytes(logbook::PersonalFile, old));
        // A file that can be written is saved over in place: this one cannot.
        QFile::setPermissions(logbook::PersonalFile, QFile::ReadOwner);
        // Without write permission on the folder no entry can be created, renamed or removed in
        // it, which shuts out a save through a new file as well as one in place.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        // Declared after the folder, so it runs before the folder is removed, which needs the
        // write permission back. It also runs when a failed check or the skip leaves the function
        // early.
        const auto restore = qScopeGuard(
            [&] { QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        {
            // Tries the permission out, since some users and systems ignore it. The inner block
            // closes the probe before the save begins.
            QFile probe(QStringLiteral("probe"));
            if (probe.open(QIODevice::WriteOnly)) {
                probe.remove();
                QSKIP("this user can write into read-only folders");
            }
        }
        testing::Program p;
        p.show(ui::window::PersonalEditor);
        type(p, ui::window::PersonalEditor, {QStringLiteral("nuovo")});
        p.click(ui::window::PersonalEditor, "Command1");
        QCOMPARE(p.messages(), QStringList{QStringLiteral(" Impossibile salvare datiper.dot: accesso negato ")});
        QCOMPARE(testing::readBytes(logbook::PersonalFile), old);
    }

    // The first five codes have a phrase of their own. Code 52 stands for those without one, where
    // the message falls back to the number itself.
    void failureMessages_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("61") << 61 << " Impossibile salvare attrezza.dot: il disco e' pieno ";
        QTest::newRow("57") << 57 << " Impossibile salvare attrezza.dot: errore del disco ";
        QTest::newRow("75") << 75 << " Impossibile salvare attrezza.dot: c'e' una cartella con questo nome ";
        QTest::newRow("76") << 76 << " Impossibile salvare attrezza.dot: la cartella non esiste ";
        QTest::newRow("other") << 64 << " Impossibile salvare attrezza.dot: nome di file non valido ";
        QTest::newRow("no phrase of its own") << 52 << " Impossibile salvare attrezza.dot: errore 52 ";
    }
    void failureMessages() {
        QFETCH(int, code);
        QFETCH(QString, message);
        // The message is built straight from a Failure, so conditions such as a full disk need not
        // be brought about. The list holds the box captions, which these codes do not use.
        QCOMPARE(windows::saveFailureMessage(logbook::Failure(code, logbook::EquipmentFile), {"MUTA"}), message);
    }

    // What the failure itself tells: which text holds a line end, what stands in place of the file.
    void failureMessagesWithDetail_data() {
        QTest::addColumn<int>("code");
        // The meaning of this number depends on the code: for LineEndInText it is an index into
        // the captions, so 0 gives MUTA, and for NotAFile it is the FileKind that was found. The
        // casts to int match the column type.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("a line end in a text")
            << int(logbook::LineEndInText) << 0
            << " Impossibile salvare i dati: il campo MUTA contiene un a capo che non si puo' registrare ";
        QTest::newRow("a pipe in place of the file")
            << int(logbook::NotAFile) << int(logbook::FileKind::Pipe)
            << " Impossibile salvare attrezza.dot: c'e' una pipe con questo nome ";
        QTest::newRow("a device in place of the file")
            << int(logbook::NotAFile) << int(logbook::FileKind::CharacterDevice)
            << " Impossibile salvare attrezza.dot: c'e' un dispositivo con questo nome ";
    }
    void failureMessagesWithDetail() {
        QFETCH(int, code);
        QFETCH(int, field);
        QFETCH(QString, message);
        QCOMPARE(windows::saveFailureMessage(logbook::Failure(code, logbook::EquipmentFile, field), {"MUTA"}), message);
    }

    // The controls' places and captions are in tst_layouts.
    void tabOrder_data() {
        QTest::addColumn<QString>("editor");
        QTest::newRow("EquipmentEditor") << ui::window::EquipmentEditor;
        QTest::newRow("PersonalEditor") << ui::window::PersonalEditor;
    }
    void tabOrder() {
        QFETCH(QString, editor);
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(editor);
        const QStringList order = boxesOf(editor) + QStringList{"Command1", "Command2"};
        // The walk goes once round the focus chain from the first box, so an extra Tab stop fails
        // as surely as a wrong order. The testing:: prefix is needed, because the plain name would
        // find this slot.
        QCOMPARE(testing::tabOrder(w->findChild<QWidget*>(boxesOf(editor).first())), order);
    }
};

// Supplies main() with the application object that widgets need before the first one is created.
QTEST_MAIN(DiverEditorsTest)
#include "tst_divereditors.moc"
