// The diver panel: its layout, its focus order, what it shows of the two diver
// files (also when they are missing, short or unreadable), and that it keeps
// what it read until it is created again.

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "logbook/diverfiles.h"
#include "program.h"
#include "testfolder.h"
#include "ui/controls.h"
#include "ui/message.h"
#include "widgets.h"
#include "windows/diver/diverpanel.h"

namespace {

// Listed in the order of the items in the equipment file, which differs from the Tab order: gav is
// second here but nearly last in focusOrder.
const QStringList EquipmentBoxes = {"mut", "gav", "er1", "er2", "st1", "st2", "com", "mas", "pin"};
const QStringList PersonalBoxes = {"nom", "cap", "num", "br1", "br2", "br3",  "br4",
                                   "br5", "br6", "br7", "br8", "br9", "br10", "DATIPAR"};

// One quoted record line as the editors write it (the texts hold no quotes).
QByteArray quoted(const QStringList& texts) { return '"' + texts.join(QStringLiteral("\",\"")).toLatin1() + "\"\r\n"; }

// Counts from 1, so numbered("p", 3) gives p1, p2, p3. Each text tells its own position, and an
// item shown in the wrong box is seen at once.
QStringList numbered(const QString& stem, int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out.append(stem + QString::number(i));
    return out;
}

// Only lengthens: {"Muta", "GAV"} with n = 9 gets seven empty strings, while a list that already
// has n or more entries comes back unchanged.
QStringList padded(QStringList texts, int n) {
    while (texts.size() < n) texts.append(QString());
    return texts;
}

// Reads the boxes in the order given, which is that of the file. The panel must be open, since
// box() gives null without it and the result is used unchecked.
QStringList shown(testing::Program& p, const QStringList& boxes) {
    QStringList out;
    for (const QString& name : boxes) out.append(p.box(ui::window::DiverPanel, name)->text());
    return out;
}

} // namespace

// The tests that prepare files write them before the panel is shown, because the panel reads them
// when it is created and not again later.
class DiverPanelTest : public QObject {
    Q_OBJECT
private slots:
    void showsWhatTheFilesHold_data() {
        QTest::addColumn<QByteArray>("equipmentFile"); // null: no file
        QTest::addColumn<QByteArray>("personalFile");
        QTest::addColumn<QStringList>("equipment");
        QTest::addColumn<QStringList>("personal");

        // Nine texts with the awkward cases among them: empty items in the middle, a comma and
        // outer spaces inside one item, and characters beyond ASCII.
        const QStringList gear = {"Muta 5 mm",        "",          " Jacket, taglia M ",   "Apeks XTX50", "",
                                  "Primo stadio n°2", "Suunto D5", "Maschera à due vetri", "Pinne"};
        const QStringList me = {"Mario Rossi",
                                "12/03/1970",
                                "Napoli / 081 555 123",
                                "Open Water",
                                "Advanced",
                                "Rescue",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "  note libere  "};
        QTest::newRow("both files") << quoted(gear) << quoted(me) << gear << me;
        // A null QByteArray means that no file is made, while QByteArray("") in the next row is
        // empty but not null and makes a file of zero length. Both must leave all 9 and 14 boxes
        // empty.
        QTest::newRow("fresh logbook") << QByteArray() << QByteArray() << padded({}, 9) << padded({}, 14);
        QTest::newRow("empty files") << QByteArray("") << QByteArray("") << padded({}, 9) << padded({}, 14);
        QTest::newRow("short files") << quoted({"Muta", "GAV"}) << quoted({"Mario Rossi"}) << padded({"Muta", "GAV"}, 9)
                                     << padded({"Mario Rossi"}, 14);
        QTest::newRow("longer lines: the first items")
            << quoted(numbered("p", 14)) << quoted(numbered("q", 20)) << numbered("p", 9) << numbered("q", 14);
    }
    void showsWhatTheFilesHold() {
        QFETCH(QByteArray, equipmentFile);
        QFETCH(QByteArray, personalFile);
        QFETCH(QStringList, equipment);
        QFETCH(QStringList, personal);
        testing::WorkFolder folder;
        // isNull() and not isEmpty(), or the row with empty files would make none and repeat the
        // fresh logbook.
        if (!equipmentFile.isNull()) QVERIFY(testing::writeBytes(logbook::EquipmentFile, equipmentFile));
        if (!personalFile.isNull()) QVERIFY(testing::writeBytes(logbook::PersonalFile, personalFile));
        // Taken before the window exists, so that a file made by merely opening the panel shows up
        // as a difference. It holds names only; the equipment file's content is compared
        // separately.
        const QStringList before = QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        testing::Program p;
        QVERIFY(p.show(ui::window::DiverPanel));
        QCOMPARE(shown(p, EquipmentBoxes), equipment);
        QCOMPARE(shown(p, PersonalBoxes), personal);
        QVERIFY(p.messages().isEmpty());
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before); // saves nothing
        QCOMPARE(testing::readBytes(logbook::EquipmentFile), equipmentFile.isNull() ? QByteArray() : equipmentFile);
    }

    void aFileThatCannotBeReadLeavesItsBoxesEmpty() {
        testing::WorkFolder folder;
        QVERIFY(QDir().mkdir(logbook::EquipmentFile)); // a folder where the file should be
        QVERIFY(testing::writeBytes(logbook::PersonalFile, quoted(numbered("n", 14))));
        testing::Program p;
        QVERIFY(p.show(ui::window::DiverPanel));
        QCOMPARE(shown(p, EquipmentBoxes), padded({}, 9));
        // The personal file is still shown in full: a failure on one file must not stop the
        // reading of the other.
        QCOMPARE(shown(p, PersonalBoxes), numbered("n", 14));
        // Unlike a failed save in the editors, a failed read brings up no message.
        QVERIFY(p.messages().isEmpty());
    }

    void aLongFieldShowsItsBeginning() {
        testing::WorkFolder folder;
        // 7 + 300 + 5 = 312 characters, with different words at the two ends so that a cut at
        // either would be noticed.
        const QString longText = QStringLiteral("Inizio ") + QString(300, QLatin1Char('x')) + QStringLiteral(" fine");
        QVERIFY(testing::writeBytes(logbook::PersonalFile, quoted(padded({longText}, 14))));
        testing::Program p;
        p.show(ui::window::DiverPanel);
        QLineEdit* nom = p.box(ui::window::DiverPanel, "nom");
        QCOMPARE(nom->text(), longText); // nothing cut
        // QLineEdit::setText leaves the cursor at the end, which would scroll a long text to its
        // last part, so the cursor has to be put back to 0 after filling.
        QCOMPARE(nom->cursorPosition(), 0);
    }

    // After a save the panel keeps what it read; closed through its title bar
    // and shown again, it reads the files again.
    void keepsItsValuesUntilCreatedAgain() {
        testing::WorkFolder folder;
        QVERIFY(testing::writeBytes(logbook::EquipmentFile, quoted(numbered("old", 9))));
        testing::Program p;
        p.show(ui::window::Main);
        p.show(ui::window::DiverPanel);
        // gav is the second equipment box, the counterpart of ab in the editor. The text typed
        // here must neither reach ab nor be lost while the panel lives.
        p.box(ui::window::DiverPanel, "gav")->setText(QStringLiteral("typed on the panel"));

        p.click(ui::window::DiverPanel, "Command3");
        QVERIFY(p.registry.window(ui::window::EquipmentEditor));
        // Box i gets the text for i + 1, so aa to ai hold new1 to new9, the same list that
        // numbered("new", 9) gives at the end.
        for (int i = 0; i < 9; ++i)
            p.box(ui::window::EquipmentEditor, QStringList{"aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai"}[i])
                ->setText(QStringLiteral("new%1").arg(i + 1));
        p.click(ui::window::EquipmentEditor, "Command1");
        QVERIFY(p.messages().isEmpty());
        p.click(ui::window::EquipmentEditor, "Command2");

        // The file now begins with new1, but the open panel still shows old1: neither the save nor
        // the editor's Exit makes it read again.
        QCOMPARE(shown(p, EquipmentBoxes).first(), QStringLiteral("old1"));
        QCOMPARE(p.box(ui::window::DiverPanel, "gav")->text(), QStringLiteral("typed on the panel"));
        QCOMPARE(p.box(ui::window::EquipmentEditor, "ab")->text(),
                 QStringLiteral("new2")); // the panel does not reach the editor

        p.closeByTitleBar(ui::window::DiverPanel);
        // The window must be gone from the registry and not just hidden, or the next show() would
        // bring the old values forward.
        QVERIFY(!p.registry.window(ui::window::DiverPanel));
        p.show(ui::window::DiverPanel);
        // gav now holds new2, so the text typed on the panel went with the old window.
        QCOMPARE(shown(p, EquipmentBoxes), numbered("new", 9));
    }

    // Where the buttons lead is in tst_navigation.
    void buttonCaptions_data() {
        QTest::addColumn<QString>("button");
        // The ampersand marks the shortcut letter, as the a in "Cambia &attrezzature", and text()
        // returns it with the caption, so the expected texts carry it too.
        QTest::addColumn<QString>("caption");
        QTest::newRow("?") << "Command4"
                           << "?";
        QTest::newRow("Cambia attrezzature") << "Command3"
                                             << "Cambia &attrezzature";
        QTest::newRow("EXIT") << "Command1"
                              << "&EXIT";
        QTest::newRow("Cambia dati personali") << "Command2"
                                               << "&Cambia dati personali";
    }
    void buttonCaptions() {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* panel = p.show(ui::window::DiverPanel);
        QCOMPARE(panel->findChild<QPushButton*>(button)->text(), caption);
    }

    // The controls' places and captions are in tst_layouts; the photo
    // frames are empty.
    void noPhotos() {
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(ui::window::DiverPanel);
        // findChildren searches at every depth, so a picture box inside a frame would be found as
        // well.
        QVERIFY(w->findChildren<ui::PictureBox*>().isEmpty());
    }

    void focusOrder() {
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(ui::window::DiverPanel);
        QCOMPARE(w->focusWidget(), w->findChild<QWidget*>("Command1"));
        // 27 stops: 9 equipment boxes, 14 personal boxes and 4 buttons. The walk begins at
        // Command1, which has the focus when the panel opens, and a control that drops out of the
        // chain or joins it breaks the comparison.
        const QStringList expected = {"Command1", "Command3", "mut", "Command2", "er1", "nom",     "br1",
                                      "br2",      "br3",      "br4", "br5",      "br6", "br7",     "br8",
                                      "br9",      "br10",     "er2", "st1",      "st2", "com",     "mas",
                                      "pin",      "cap",      "num", "DATIPAR",  "gav", "Command4"};
        QCOMPARE(testing::tabOrder(w->findChild<QWidget*>("Command1")), expected);
    }

    // The open step puts the text cursor at the origin with a point in the
    // window's foreground colour and keeps what is drawn.
    void openStepPlotsTheOrigin() {
        testing::WorkFolder folder;
        testing::Program p;
        ui::Form* w = p.show(ui::window::DiverPanel);
        // A reference into the window, valid only while that window lives. The last check relies
        // on the second show() keeping the same window.
        const ui::Surface& s = w->surface();
        QVERIFY(s.persistent());
        // Checked before first() is used, which needs a list that is not empty.
        QCOMPARE(s.ops().size(), 1);
        QCOMPARE(s.ops().first().kind, ui::DrawOp::Kind::Point);
        QCOMPARE(s.ops().first().a, QPointF(0, 0));
        // Compared with the surface's own colour and not a fixed one, so the test holds whatever
        // foreground the window has.
        QCOMPARE(s.ops().first().color, s.foreColor());
        QVERIFY(!s.ops().first().retained); // plotted before persistent drawing is on
        QCOMPARE(s.cursor(), QPointF(0, 0));
        p.show(ui::window::DiverPanel); // brought forward: the open step does not run again
        QCOMPARE(s.ops().size(), 1);
    }
};

// Makes the application object before the first window, then runs the slots of this class.
QTEST_MAIN(DiverPanelTest)
#include "tst_diverpanel.moc"
