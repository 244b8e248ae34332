// The dive entry window driven through its controls (their places are in tst_layouts): the keyboard,
// the exact bytes of a saved dive, clearing, and every way a save can fail.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "identity.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "recordingnavigator.h"
#include "testfolder.h"
#include "ui/message.h"
#include "ui/twips.h"
#include "widgets.h"
#include "windows/entry/entrywindow.h"

using windows::DiveEntryWindow;

namespace {

using RecordingNavigator = testing::RecordingNavigator;

// A window with its navigator, created in the current working folder.
struct Entry {
    // The navigator must stay declared above the window: members are built in declaration order
    // and destroyed in reverse, so the reference the window receives is valid for the window's
    // whole life.
    RecordingNavigator nav;
    DiveEntryWindow w{nav};
    Entry() { w.open(); }
    QLineEdit* box(const QString& name) const { return w.findChild<QLineEdit*>(name); }
    // Replaces the text of a box instead of adding to it. A name that matches no box gives a null
    // pointer here, so callers must pass one of the names in allBoxNames().
    void type(const QString& name, const QString& text) const {
        QLineEdit* b = box(name);
        b->clear();
        // QTest types only ASCII keys; other letters go in as a paste would.
        bool ascii = true;
        // One letter outside ASCII sends the whole text through insert(): "19°" goes in as one
        // piece, while "200" is typed key by key.
        for (QChar c : text) ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(b, text);
        else
            b->insert(text);
    }
    // Clicks the button rather than calling a method of the window, so a button that is no longer
    // connected makes the save tests fail too.
    void save() const { w.findChild<QPushButton*>(QStringLiteral("Command2"))->click(); }
};

// The order matters: saveWritesBothFiles pairs these names by index with the items it expects in
// the data file, allBoxNames() uses them as the start of the tab order, and layout() counts on
// "sosim" being at index 9.
const char* const FieldBoxes[] = {"locim", "zonim", "datim", "marim", "visim", "temim",
                                  "arini", "arifi", "maxim", "sosim", "consim"};

// Gives 11 fields, 30 depth cells and the file name, 42 names in all, in the order in which Tab is
// expected to visit them.
QStringList allBoxNames() {
    QStringList names;
    for (const char* f : FieldBoxes) names.append(QLatin1String(f));
    for (int k = 0; k < 30; ++k) names.append(QStringLiteral("mt(%1)").arg(k));
    names.append(QStringLiteral("nomefile"));
    return names;
}

// Folders are listed along with files, so a folder standing where a dive file should go shows up
// in the comparison. Sorting by name keeps the expected lists stable. The list is that of the
// current folder, so a test needs its WorkFolder before calling this.
QStringList filesHere() { return QDir().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

// The unit for building expected profile lines: a cell is 14 characters wide, so an empty one is
// spaces(14) and a cell holding "6" is followed by spaces(13).
QByteArray spaces(int n) { return QByteArray(n, ' '); }

// The values a profile file reads back as, one item at a time.
QStringList readBack(const QString& file) {
    // Each item becomes a tagged string, so that a type change is caught as well as a value
    // change: "n:5" is the number 5, "t:5m" is a text, and "e" is an item that is neither.
    QStringList out;
    logbook::InFile in(file);
    while (!in.atEnd()) {
        const logbook::Value v = in.readItem();
        out.append(v.isNumber() ? QStringLiteral("n:") + v.toText()
                   : v.isText() ? QStringLiteral("t:") + v.toText()
                                : QStringLiteral("e"));
    }
    return out;
}

} // namespace

// Each slot builds its own window, and the slots that save also work in their own WorkFolder, so
// no test depends on what another left behind. The folder is declared before the window and
// therefore outlives it. A slot ending in _data supplies the rows for the slot of the same name
// without that ending, which runs once per row.
class EntryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void layout() {
        Entry e;
        QCOMPARE(e.w.objectName(), ui::window::DiveEntry);
        // The total is checked as well as the names: 11 + 30 + 1 = 42, so a box added without a
        // name in allBoxNames() is noticed.
        QCOMPARE(e.w.findChildren<QLineEdit*>().size(), 42);
        for (const QString& name : allBoxNames()) {
            QVERIFY2(e.box(name), qPrintable(name));
            QVERIFY(e.box(name)->text().isEmpty());
        }
        // The window reads the boxes of those names: the eighth cell, a field.
        e.type(QStringLiteral("mt(7)"), QStringLiteral("24"));
        // Cell names count from 0, so "mt(7)" has to come back at index 7 of profileTexts().
        QCOMPARE(e.w.profileTexts().at(7), QStringLiteral("24"));
        e.type(QStringLiteral("sosim"), QStringLiteral("S"));
        QCOMPARE(e.w.fieldTexts().at(9), QStringLiteral("S"));
        e.w.clearAll();
    }

    void heading() {
        Entry e;
        QLabel* heading = nullptr;
        // The heading is looked up by its place, given in twips and converted to pixels as a whole
        // rectangle. A label that is moved or resized leaves the pointer null, and the check after
        // the loop stops the test before the pointer is used.
        for (QLabel* l : e.w.findChildren<QLabel*>())
            if (l->geometry() == ui::toPixels(QRect(120, 3360, 9375, 255))) heading = l;
        QVERIFY(heading);
        // The 56 blanks in front are part of the label's text, so trimming the caption would fail
        // here.
        QCOMPARE(heading->text(), QString(56, QLatin1Char(' ')) + QStringLiteral("Caricamento profilo immersione"));
        QCOMPARE(heading->palette().color(QPalette::Window), QColor(0, 0, 255));
        QCOMPARE(heading->palette().color(QPalette::WindowText), QColor(255, 255, 0));
        // 11 captions, the heading, 4 row titles, 30 minutes, the name's caption.
        QCOMPARE(e.w.findChildren<QLabel*>().size(), 47);
    }

    void tabOrder() {
        Entry e;
        QStringList expected = allBoxNames();
        // After the boxes the buttons come in the order 2, 1, 3, 4, which is not the order of
        // their numbers.
        expected << "Command2"
                 << "Command1"
                 << "Command3"
                 << "Command4";
        QCOMPARE(testing::tabOrder(e.box(QStringLiteral("locim"))), expected);
    }

    void accessKeys() {
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        Entry e;
        QCOMPARE(e.w.findChild<QPushButton*>(QStringLiteral("Command2"))->shortcut(),
                 QKeySequence(Qt::ALT | Qt::Key_S));
        QCOMPARE(e.w.findChild<QPushButton*>(QStringLiteral("Command4"))->shortcut(),
                 QKeySequence(Qt::ALT | Qt::Key_P));
        QCOMPARE(e.w.findChild<QPushButton*>(QStringLiteral("Command1"))->shortcut(),
                 QKeySequence(Qt::ALT | Qt::Key_E));
        // This button has no access key, and the check makes sure it does not gain one unnoticed.
        QVERIFY(e.w.findChild<QPushButton*>(QStringLiteral("Command3"))->shortcut().isEmpty());

        e.w.show();
        // Shortcuts reach only an active window, so the key presses below would be lost if they
        // were sent before this wait ends.
        QVERIFY(QTest::qWaitForWindowActive(&e.w));
        e.type(QStringLiteral("nomefile"), QStringLiteral("tasti"));
        // An access key presses its button as a click would, shown pressed for a moment.
        QTest::keyClick(&e.w, Qt::Key_S, Qt::AltModifier);
        // The press takes effect a moment after the key, so the result is polled for. The profile
        // is awaited first; once it exists, the data file is expected to be there already, without
        // a second wait.
        QTRY_VERIFY(QFile::exists(QStringLiteral("tasti.grf")));
        QVERIFY(QFile::exists(QStringLiteral("tasti.dat")));
        QTest::keyClick(&e.w, Qt::Key_P, Qt::AltModifier);
        // Waiting for the name box to empty shows that Alt+P has cleared the window before the
        // next key is sent.
        QTRY_VERIFY(e.w.findChild<QLineEdit*>(QStringLiteral("nomefile"))->text().isEmpty());
        QTest::keyClick(&e.w, Qt::Key_E, Qt::AltModifier);
        // Comparing the whole list proves that leaving led to the main window once, and that
        // neither saving nor clearing had asked for another window.
        QTRY_COMPARE(e.nav.shown, QStringList{ui::window::Main});
        QVERIFY(messages.messages().isEmpty());
    }

    void saveWritesBothFiles() {
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        Entry e;
        // Listed in the order of FieldBoxes. The texts are chosen to be awkward: blanks at both
        // ends and a comma inside the quotes, a number with a point, and letters beyond ASCII.
        const QStringList texts{QStringLiteral("Secca della Formica"),
                                QStringLiteral(" Ischia, lato nord "),
                                QStringLiteral("12/06/2023"),
                                QStringLiteral("calmo"),
                                QStringLiteral("15"),
                                QStringLiteral("19°"),
                                QStringLiteral("200"),
                                QStringLiteral("50"),
                                QStringLiteral("18.5"),
                                QStringLiteral("S"),
                                QStringLiteral("Così bella: 5 € di zavorra")};
        for (int i = 0; i < 11; ++i) e.type(QLatin1String(FieldBoxes[i]), texts[i]);
        e.type(QStringLiteral("mt(0)"), QStringLiteral("3"));
        e.type(QStringLiteral("mt(1)"), QStringLiteral("6"));
        e.type(QStringLiteral("mt(2)"), QStringLiteral("12.5"));
        // Thirteen digits leave a single blank before the next cell, the narrowest gap tried here.
        // Cell 3 is left empty on purpose, so a blank cell between two filled ones is covered too.
        e.type(QStringLiteral("mt(4)"), QStringLiteral("1234567890123"));
        e.type(QStringLiteral("mt(29)"), QStringLiteral("2"));
        e.type(QStringLiteral("nomefile"), QStringLiteral("Formica 1"));
        e.save();

        QVERIFY(messages.messages().isEmpty());
        // The bytes are compared because the encoding matters: in Windows-1252 the degree sign is
        // B0, the accented i is EC and the euro sign is 80, one byte each. In UTF-8 they would
        // take two or three.
        QCOMPARE(testing::readBytes(QStringLiteral("Formica 1.dat")),
                 QByteArray("\"Secca della Formica\",\" Ischia, lato nord \",\"12/06/2023\",\"calmo\",\"15\","
                            "\"19\xb0\",\"200\",\"50\",\"18.5\",\"S\",\"Cos\xec bella: 5 \x80 di zavorra\"\r\n"));
        // Adds up cell by cell: 3, 6 and 12.5 each padded to 14, cell 3 as 14 blanks, the 13
        // digits plus one blank, cells 5 to 28 as 24 times 14 blanks, then the last cell without
        // padding and the line end.
        QCOMPARE(testing::readBytes(QStringLiteral("Formica 1.grf")), "3" + spaces(13) + "6" + spaces(13) + "12.5" +
                                                                          spaces(10) + spaces(14) + "1234567890123" +
                                                                          spaces(1) + spaces(24 * 14) + "2\r\n");
        // The list must hold these two names and nothing else, so a working file left behind under
        // a visible name would fail the test.
        QCOMPARE(filesHere(), (QStringList{QStringLiteral("Formica 1.dat"), QStringLiteral("Formica 1.grf")}));
        // The boxes keep their texts, ready for another name.
        QCOMPARE(e.w.fieldTexts(), texts);
        QCOMPARE(e.w.findChild<QLineEdit*>(QStringLiteral("nomefile"))->text(), QStringLiteral("Formica 1"));
    }

    void emptyDiveWritesBlankLines() {
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        Entry e;
        // The name is the one box a save insists on; fields and depths may all be empty, and an
        // empty field is still written as a pair of quotes so that the data line keeps its 11
        // items.
        e.type(QStringLiteral("nomefile"), QStringLiteral("vuota"));
        e.save();
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(testing::readBytes(QStringLiteral("vuota.dat")),
                 QByteArray("\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
        // Thirty empty zones: 29 of 14 spaces, the last empty, then the line end.
        QCOMPARE(testing::readBytes(QStringLiteral("vuota.grf")), spaces(406) + "\r\n");
    }

    void emptyName_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "locim"
                               << "Punta Campanella";
        // Two things are wrong in this row, and only the missing name may be reported. It fixes
        // the order of the checks: the name is looked at before the texts.
        QTest::newRow("and a text that cannot be stored") << "consim" << QString::fromUtf8("東京");
    }
    void emptyName() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        Entry e;
        e.type(field, text);
        e.type(QStringLiteral("mt(0)"), QStringLiteral("10"));
        e.save();
        QCOMPARE(messages.messages(), QStringList{QStringLiteral(" Manca il nome del file ")});
        QVERIFY(filesHere().isEmpty());
        // A refused save must leave the typed text alone, even one that could not have been
        // stored.
        QCOMPARE(e.box(field)->text(), text);
    }

    void clearEmptiesAllBoxes() {
        Entry e;
        // Every box gets a text of its own, so none can pass as cleared merely because it was
        // empty from the start.
        for (const QString& name : allBoxNames()) e.box(name)->setText(QStringLiteral("x ") + name);
        e.w.findChild<QPushButton*>(QStringLiteral("Command4"))->click();
        for (const QString& name : allBoxNames()) QVERIFY2(e.box(name)->text().isEmpty(), qPrintable(name));
        // Clearing stays in the window: the navigator must not have been asked to show anything.
        QVERIFY(e.nav.shown.isEmpty());
    }

    void secondSaveReplacesBothFiles() {
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        Entry e;
        // The first dive is made longer than the second in both files, so that bytes of the old
        // one left after the new end would show in the comparisons below.
        for (const char* f : FieldBoxes) e.type(QLatin1String(f), QStringLiteral("una prima versione lunga"));
        for (int k = 0; k < 30; ++k)
            e.w.findChild<QLineEdit*>(QStringLiteral("mt(%1)").arg(k))->setText(QStringLiteral("%1").arg(k + 10));
        e.type(QStringLiteral("nomefile"), QStringLiteral("doppia"));
        e.save();
        // With two digits in the last cell the line has 29 * 14 + 2 characters and the line end,
        // 410 bytes in all, against the 408 of the second save.
        QVERIFY(testing::readBytes(QStringLiteral("doppia.grf")).size() > 406);

        // Clearing empties the name box too, which is why the same name is typed again before the
        // second save.
        e.w.findChild<QPushButton*>(QStringLiteral("Command4"))->click();
        e.type(QStringLiteral("locim"), QStringLiteral("B"));
        e.type(QStringLiteral("mt(0)"), QStringLiteral("7"));
        e.type(QStringLiteral("nomefile"), QStringLiteral("doppia"));
        e.save();
        QVERIFY(messages.messages().isEmpty());
        QCOMPARE(testing::readBytes(QStringLiteral("doppia.dat")),
                 QByteArray("\"B\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"));
        // The 7 and 13 blanks fill the first cell, 28 blank cells follow, and the last is empty:
        // 406 characters before the line end.
        QCOMPARE(testing::readBytes(QStringLiteral("doppia.grf")), "7" + spaces(13 + 28 * 14) + "\r\n");
        QCOMPARE(filesHere(), (QStringList{QStringLiteral("doppia.dat"), QStringLiteral("doppia.grf")}));
    }

    // A depth typed with a decimal comma is saved with a point; nothing else changes.
    void decimalComma_data() {
        // The columns hold the text typed in the first cell, the text expected in the file, and
        // the items a reader then gets from the whole line. The closing "n:9" in each row is the
        // second cell, which has to survive whatever the first one holds.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("values");
        // Left as typed, the comma would split the depth into two items, 12 and 5, and push every
        // later minute one place along.
        QTest::newRow("12,5") << "12,5"
                              << "12.5" << QStringList{"n:12.5", "n:9"};
        QTest::newRow("negative") << "-3,0"
                                  << "-3.0" << QStringList{"n:-3", "n:9"};
        QTest::newRow("spaces around") << " 7,25 "
                                       << " 7.25 " << QStringList{"n:7.25", "n:9"};
        QTest::newRow("plus sign") << "+4,5"
                                   << "+4.5" << QStringList{"n:4.5", "n:9"};
        // Digits on one side of the comma are enough: ",5" and "12," are both mended, and read
        // back as 0.5 and 12.
        QTest::newRow("no integer part") << ",5"
                                         << ".5" << QStringList{"n:0.5", "n:9"};
        QTest::newRow("no fraction") << "12,"
                                     << "12." << QStringList{"n:12", "n:9"};
        QTest::newRow("point already") << "12.5"
                                       << "12.5" << QStringList{"n:12.5", "n:9"};
        // With no digit at all there is no number to mend. The comma stays and is read as a
        // separator after an empty item.
        QTest::newRow("lone comma") << ","
                                    << "," << QStringList{"e", "n:9"};
        // From here on the rows hold texts that are not one number with one comma. They are saved
        // unchanged, and the values column records how many items they break into: three here,
        // before the 9.
        QTest::newRow("two commas") << "1,2,3"
                                    << "1,2,3" << QStringList{"n:1", "n:2", "n:3", "n:9"};
        // The point is already in use, so the comma is not turned into a second one; the reader
        // gets 1 and then 5.
        QTest::newRow("thousands and comma") << "1.000,5"
                                             << "1.000,5" << QStringList{"n:1", "n:5", "n:9"};
        // A blank inside a cell separates items just as a comma does, so this one cell is read as
        // two numbers.
        QTest::newRow("space inside") << "12 5"
                                      << "12 5" << QStringList{"n:12", "n:5", "n:9"};
        QTest::newRow("unit after") << "7,5m"
                                    << "7,5m" << QStringList{"n:7", "t:5m", "n:9"};
        QTest::newRow("letters") << "ab,5"
                                 << "ab,5" << QStringList{"t:ab", "n:5", "n:9"};
        // A sign alone does not make a number. Here the comma ends the text "-" and adds no empty
        // item, unlike the lone comma above.
        QTest::newRow("sign only") << "-,"
                                   << "-," << QStringList{"t:-", "n:9"};
    }
    void decimalComma() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QFETCH(QStringList, values);
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        Entry e;
        e.type(QStringLiteral("mt(0)"), typed);
        // A known value in the next cell shows whether the first one has shifted or swallowed what
        // follows it.
        e.type(QStringLiteral("mt(1)"), QStringLiteral("9"));
        e.type(QStringLiteral("nomefile"), QStringLiteral("virgola"));
        e.save();
        QVERIFY(messages.messages().isEmpty());
        const QByteArray line = testing::readBytes(QStringLiteral("virgola.grf"));
        // The first 14 bytes are the whole first cell, so both the saved text and its padding are
        // checked; "12.5" must be followed by 10 blanks.
        QCOMPARE(line.left(14), saved.toLatin1().leftJustified(14, ' '));
        QCOMPARE(line.mid(14, 1), QByteArray("9"));
        // Reading the file through the logbook's own reader ties the bytes to their meaning:
        // "-3.0" is right in the file and comes back as the number -3.
        QCOMPARE(readBack(QStringLiteral("virgola.grf")), values);
        QCOMPARE(e.w.findChild<QLineEdit*>(QStringLiteral("mt(%1)").arg(0))->text(),
                 typed); // the box shows what was typed
    }

    // A comma inside a descriptive field is kept: only depths are mended.
    void commaInFieldsKept() {
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        Entry e;
        e.type(QStringLiteral("maxim"), QStringLiteral("18,5"));
        e.type(QStringLiteral("nomefile"), QStringLiteral("campi"));
        e.save();
        // The quotes are part of the searched bytes, so the field must be exactly 18,5 and not
        // merely contain it.
        QVERIFY(testing::readBytes(QStringLiteral("campi.dat")).contains("\"18,5\""));
    }

    void failedSave_data() {
        QTest::addColumn<QString>("name");
        // The folder column names a folder to create beforehand, in the place of one of the two
        // files; empty means none. The after column is what the work folder must hold once the
        // save has failed.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("a folder in the name") << "manca/immersione"
                                              << ""
                                              << " Il nome dell'immersione non puo' contenere il carattere /: "
                                                 "l'immersione va nella cartella del registro "
                                              << QStringList{};
        QTest::newRow("a folder where the data file goes")
            << "cartella"
            << "cartella.dat"
            << " Impossibile registrare cartella.dat: c'e' una cartella con questo nome "
            << QStringList{"cartella.dat"};
        // Nothing of the dive is written: no data file without its profile.
        QTest::newRow("a folder where the profile goes")
            << "cartella"
            << "cartella.grf"
            << " Impossibile registrare cartella.grf: c'e' una cartella con questo nome "
            << QStringList{"cartella.grf"};
    }
    void failedSave() {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        testing::WorkFolder work;
        // The obstacle has to exist before the save, and a failed mkdir stops the row at once
        // instead of letting the save succeed and confuse the result.
        if (!folder.isEmpty()) QVERIFY(QDir().mkdir(folder));
        ui::MessageRecorder messages;
        Entry e;
        e.type(QStringLiteral("locim"), QStringLiteral("Capo Miseno"));
        e.type(QStringLiteral("mt(0)"), QStringLiteral("12"));
        e.type(QStringLiteral("nomefile"), name);
        e.save();
        QCOMPARE(messages.messages(), QStringList{message});
        // When only the profile is blocked, the data file could have been written; finding just
        // the folder shows that the save leaves no half of a dive.
        QCOMPARE(filesHere(), after);
        // The typed texts remain, so the user can change the name and save again without entering
        // the dive a second time.
        QCOMPARE(e.w.findChild<QLineEdit*>(QStringLiteral("locim"))->text(), QStringLiteral("Capo Miseno"));
        QCOMPARE(e.w.findChild<QLineEdit*>(QStringLiteral("nomefile"))->text(), name);
    }

    void readOnlyFolder() {
        if (testing::ranAsOrdinaryUser()) return; // root writes into read-only folders
        testing::WorkFolder work;
        // Without the write right no file can be created in the folder, while the right to enter
        // it still lets the test list what is there.
        QVERIFY(QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::ExeOwner));
        ui::MessageRecorder messages;
        Entry e;
        e.type(QStringLiteral("nomefile"), QStringLiteral("sola"));
        e.save();
        // The write right is given back before any comparison, because a failing QCOMPARE returns
        // from the slot at once and would leave the folder read-only.
        QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(messages.messages(), QStringList{QStringLiteral(" Impossibile registrare sola.dat: accesso negato ")});
        QVERIFY(filesHere().isEmpty());
    }

    // A text Windows-1252 cannot store is named, and nothing is written.
    void unstorableText_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("message");
        QTest::newRow("site") << "locim"
                              << " Il campo Localita' immersione contiene un carattere che non si puo' registrare ";
        QTest::newRow("comments") << "consim"
                                  << " Il campo Commenti immersione contiene un carattere che non si puo' registrare ";
        // Cells are three minutes apart and the first stands for minute 3, so cell k is minute 3 *
        // (k + 1): "mt(3)" is minute 12 and "mt(29)" is minute 90.
        QTest::newRow("minute 12") << "mt(3)"
                                   << " La profondita' del minuto 12 contiene un carattere che non si puo' registrare ";
        QTest::newRow("minute 90") << "mt(29)"
                                   << " La profondita' del minuto 90 contiene un carattere che non si puo' registrare ";
        QTest::newRow("name") << "nomefile"
                              << " Il nome del file contiene un carattere che non si puo' registrare ";
    }
    void unstorableText() {
        QFETCH(QString, box);
        QFETCH(QString, message);
        testing::WorkFolder work;
        ui::MessageRecorder messages;
        Entry e;
        // A good name goes in first, so that the text under test is the only thing wrong. In the
        // "name" row the next line overwrites it.
        e.type(QStringLiteral("nomefile"), QStringLiteral("sicura"));
        // The middle sign exists in Windows-1252, the first letter and the last do not, so a
        // single storable character must not let the text through.
        e.box(box)->setText(QString::fromUtf8("Şile ½ 東"));
        e.save();
        QCOMPARE(messages.messages(), QStringList{message});
        QVERIFY(filesHere().isEmpty());
    }

    // A name the dive files cannot have is refused with what is wrong with it, and nothing
    // is written anywhere; the longest name that always saves saves twice.
    void refusedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // The limit is counted in UTF-8 bytes, not in letters: 245 times "a" is one too many, and
        // 123 accented letters take 246 bytes although they are far fewer than 244 characters.
        const QString tooLong = QStringLiteral(" Il nome dell'immersione e' troppo lungo: al massimo 244 caratteri "
                                               "(una lettera accentata ne conta due) ");
        QTest::newRow("a date with slashes") << "12/06/2024"
                                             << " Il nome dell'immersione non puo' contenere il carattere /: "
                                                "l'immersione va nella cartella del registro ";
        // This name would lead two folders up, which is why the slot also looks at the parent
        // folder after saving.
        QTest::newRow("out of the folder") << "../../fuori"
                                           << " Il nome dell'immersione non puo' contenere il carattere /: "
                                              "l'immersione va nella cartella del registro ";
        QTest::newRow("a backslash") << "12\\06"
                                     << " Il nome dell'immersione non puo' contenere il carattere \\: l'immersione va "
                                        "nella cartella del registro ";
        QTest::newRow("a dot first") << ".nascosta"
                                     << " Il nome dell'immersione non puo' cominciare con un punto ";
        QTest::newRow("one too long") << QString(245, u'a') << tooLong;
        // An empty message stands for a save that must succeed, here with a name exactly at the
        // limit.
        QTest::newRow("the longest, twice") << QString(244, u'a') << QString();
        QTest::newRow("too long, accented") << QString(123, QChar(0xE0)) << tooLong;
        // The accent is a character of its own after the "e". The name is accepted, and the files
        // are expected under the composed form, with one accented letter.
        QTest::newRow("an accent typed apart") << QStringLiteral("perche") + QChar(0x0300) << QString();
    }
    void refusedNames() {
        QFETCH(QString, name);
        QFETCH(QString, message);
        testing::WorkFolder work;
        // Working one level down leaves a parent folder that belongs to the test, where a file
        // written outside the current folder can be seen.
        QVERIFY(QDir().mkdir(QStringLiteral("sotto")));
        QVERIFY(QDir::setCurrent(QStringLiteral("sotto")));
        ui::MessageRecorder messages;
        Entry e;
        e.type(QStringLiteral("locim"), QStringLiteral("Capo Miseno"));
        e.box(QStringLiteral("nomefile"))->setText(name);
        e.save();
        // The second save finds the files of the first in place, so an accepted name is tried both
        // for a new dive and for a replacement. A refused name must be refused again, hence two
        // messages.
        e.save();
        // Composing changes only the row with the separate accent; the other names come out as
        // they were.
        const QString composed = name.normalized(QString::NormalizationForm_C);
        const QStringList shown = message.isEmpty() ? QStringList() : QStringList{message, message};
        const QStringList written =
            message.isEmpty() ? QStringList{composed + ".dat", composed + ".grf"} : QStringList();
        QCOMPARE(messages.messages(), shown);
        QCOMPARE(filesHere(), written);
        // The parent must still hold nothing but the subfolder.
        QCOMPARE(QDir(QStringLiteral("..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("sotto")});
    }

    // What stands in place of a dive file is named for what it is; saving over a dive that
    // fails says that the dive there before is intact.
    void notAFileInPlace() {
        testing::WorkFolder work;
        // Opening a pipe for writing normally waits until someone reads from it, so a save that
        // did not look at the kind of entry first could hang here instead of failing.
        QVERIFY(::mkfifo("tubo.dat", 0600) == 0);
        ui::MessageRecorder messages;
        Entry e;
        e.type(QStringLiteral("nomefile"), QStringLiteral("tubo"));
        e.save();
        QCOMPARE(messages.messages(),
                 QStringList{QStringLiteral(" Impossibile registrare tubo.dat: c'e' una pipe con questo nome ")});
        // Pipes are listed only with QDir::System, so filesHere() would not show this one. The
        // list also proves that no profile was written next to it.
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("tubo.dat")});
    }
    // Saving over a dive says the old one is intact after every failure but a failed sync of
    // the folder once the new dive was in place.
    void messagesOfAFailedSaveOver_data() {
        QTest::addColumn<int>("code");
        // Tells whether a dive of that name was there before the save; only then can the message
        // say anything about the earlier one.
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<QString>("message");
        QTest::newRow("disk full, over a dive")
            << int(logbook::DiskFull) << true
            << " Impossibile registrare x.grf: il disco e' pieno; l'immersione non e' stata registrata, "
               "quella di prima e' intatta ";
        QTest::newRow("the disk fails, over a dive")
            << int(logbook::DeviceIO) << true
            << " Impossibile registrare x.grf: errore del disco; l'immersione non e' stata registrata, "
               "quella di prima e' intatta ";
        // The same failure as in the first row, but with no earlier dive, so the message ends
        // after the cause.
        QTest::newRow("disk full, a new dive")
            << int(logbook::DiskFull) << false << " Impossibile registrare x.grf: il disco e' pieno ";
        QTest::newRow("another program changes the logbook, over a dive")
            << int(logbook::LogbookBusy) << true
            << " Impossibile registrare x.grf: il registro e' occupato da un altro programma; l'immersione non e' "
               "stata registrata, quella di prima e' intatta ";
        QTest::newRow("another program changes the logbook, a new dive")
            << int(logbook::LogbookBusy) << false
            << " Impossibile registrare x.grf: il registro e' occupato da un altro programma ";
        // The new dive is already in place when this failure comes, so even with replacing set the
        // message must not say that the old one is intact.
        QTest::newRow("the sync fails") << int(logbook::SyncFailed) << true
                                        << " Impossibile registrare x.grf: il disco non ha confermato la scrittura ";
        // Here too the usual ending would be false: the earlier data file could not be put back,
        // and the message says so in its place.
        QTest::newRow("the old data file cannot come back")
            << int(logbook::RestoreFailed) << true
            << " Impossibile registrare x.grf: il profilo non si e' potuto scrivere e il file dei dati di prima "
               "non si e' potuto rimettere ";
    }
    void messagesOfAFailedSaveOver() {
        QFETCH(int, code);
        QFETCH(bool, replacing);
        QFETCH(QString, message);
        // The message is built directly from a failure code, with no window and no disk involved,
        // since a full or failing disk is hard to bring about in a test.
        QCOMPARE(DiveEntryWindow::failureMessage(logbook::Failure(code, QStringLiteral("x.grf")), QStringLiteral("x"),
                                                 replacing),
                 message);
    }

    void failedSaveOverADive() {
        testing::WorkFolder work;
        ui::MessageRecorder messages;
        Entry e;
        e.type(QStringLiteral("locim"), QStringLiteral("Prima"));
        e.type(QStringLiteral("nomefile"), QStringLiteral("doppia"));
        e.save();
        const QByteArray old = testing::readBytes(QStringLiteral("doppia.dat"));
        // The profile has to go first, as a folder cannot be created under a name still in use.
        // What remains is the old data file with an obstacle beside it, so the second save can
        // fail only on the profile.
        QVERIFY(QFile::remove(QStringLiteral("doppia.grf")));
        QVERIFY(QDir().mkdir(QStringLiteral("doppia.grf")));
        e.type(QStringLiteral("locim"), QStringLiteral("Seconda"));
        e.save();
        // The data file alone is enough for the save to count as one over an earlier dive: the
        // same obstacle without it, in failedSave, gives the message without the second half.
        QCOMPARE(messages.messages(),
                 QStringList{QStringLiteral(" Impossibile registrare doppia.grf: c'e' una cartella con questo nome; "
                                            "l'immersione non e' stata registrata, quella di prima e' intatta ")});
        // The place of the site differs between the two saves, "Prima" and "Seconda", so equal
        // bytes mean that the old data was kept or put back.
        QCOMPARE(testing::readBytes(QStringLiteral("doppia.dat")), old);
    }

    // "Help" and "&Exit" (where they lead is in tst_navigation) keep what was typed and write nothing.
    void leavingKeepsTheTexts() {
        testing::WorkFolder work;
        Entry e;
        e.type(QStringLiteral("locim"), QStringLiteral("Baia"));
        e.w.findChild<QPushButton*>(QStringLiteral("Command3"))->click();
        // The navigator is the recording one, so the window is still there after Exit and its
        // boxes can be read.
        e.w.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QVERIFY(filesHere().isEmpty());
        QCOMPARE(e.w.findChild<QLineEdit*>(QStringLiteral("locim"))->text(), QStringLiteral("Baia"));
        QVERIFY(e.w.surface().ops().isEmpty());
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the slots. The .moc file must
// be included below because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(EntryWindowTest)
#include "tst_entrywindow.moc"
