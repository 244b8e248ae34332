// A dive from the keyboard to the chart: typed and saved on the entry window,
// listed, loaded and deleted on the viewer, the windows reached through the
// registry as the program reaches them.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shell/registry.h"
#include "testfolder.h"
#include "ui/controls.h"
#include "ui/message.h"

// Runs one dive through both windows in a single test, where each stage needs the files or window
// state left by the one before. The entry window's save produces the files that the viewer lists,
// charts and finally deletes. The windows share nothing here but the registry and those files, so
// a mismatch in field order, depth format or file naming between the two sides shows up as a
// failed comparison.
class EntryToViewerTest : public QObject {
    Q_OBJECT
private slots:
    void typeSaveViewDelete() {
        testing::WorkFolder folder;
        ui::MessageRecorder messages;
        shell::WindowRegistry r;
        shell::registerProgramWindows(r);
        r.show(ui::window::Main);
        r.show(ui::window::DiveEntry);
        ui::Form* entry = r.window(ui::window::DiveEntry);
        // QVERIFY returns from the test on failure, so the lookups below never run on a null
        // window.
        QVERIFY(entry);

        const char* const boxes[] = {"locim", "zonim", "datim", "marim", "visim", "temim",
                                     "arini", "arifi", "maxim", "sosim", "consim"};
        // Each text carries its box's name, so two fields swapped on saving or loading cannot
        // compare equal.
        QStringList typed;
        for (const char* b : boxes) {
            const QString text = QStringLiteral("t ") + QLatin1String(b);
            QTest::keyClicks(entry->findChild<QLineEdit*>(QLatin1String(b)), text);
            typed.append(text);
        }
        const QStringList cells{"3", "9", "15,5", "21", "18", "12", "6"};
        for (int k = 0; k < cells.size(); ++k)
            QTest::keyClicks(entry->findChild<QLineEdit*>(QStringLiteral("mt(%1)").arg(k)), cells[k]);
        QTest::keyClicks(entry->findChild<QLineEdit*>(QStringLiteral("nomefile")), QStringLiteral("Punta Imperatore"));
        entry->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        QVERIFY(messages.messages().isEmpty());

        entry->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        r.show(ui::window::DiveViewer);
        ui::Form* viewer = r.window(ui::window::DiveViewer);
        QVERIFY(viewer);
        auto* list = viewer->findChild<ui::FileListBox*>(QStringLiteral("nomefile"));
        QCOMPARE(list->names(), QStringList{QStringLiteral("Punta Imperatore.dat")});
        list->setCurrentRow(0);
        viewer->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        QVERIFY(messages.messages().isEmpty());

        const char* const shown[] = {"locin", "zonin", "datin", "marin", "visin", "temin",
                                     "arin",  "ari",   "maxin", "sosin", "conin"};
        // Boxes are paired by position, not name: entry "marim" and viewer "marin" both sit at
        // index 3, so the two arrays must keep the same order.
        for (int i = 0; i < 11; ++i) QCOMPARE(viewer->findChild<QLineEdit*>(QLatin1String(shown[i]))->text(), typed[i]);
        QList<QPointF> dots;
        // Each sample leaves one circle. The expected centres start at x = 640 and step by 300,
        // with y = 2500 + 50 per metre: 15,5 gives 3275.
        for (const ui::DrawOp& op : viewer->surface().ops())
            if (op.kind == ui::DrawOp::Kind::Circle) dots.append(op.a);
        // The comma depth is one sample at 15.5 m: every later one keeps its minute.
        QCOMPARE(dots,
                 (QList<QPointF>{
                     {640, 2650}, {940, 2950}, {1240, 3275}, {1540, 3550}, {1840, 3400}, {2140, 3100}, {2440, 2800}}));
        QCOMPARE(testing::readBytes(QStringLiteral("filstamp")), QByteArray("\"Punta Imperatore.dat\"\r\n"));

        // The entry window kept its texts behind the others.
        r.show(ui::window::DiveEntry);
        QCOMPARE(r.window(ui::window::DiveEntry), entry);
        QCOMPARE(entry->findChild<QLineEdit*>(QStringLiteral("locim"))->text(), typed[0]);

        r.show(ui::window::DiveViewer);
        // Deleting acts on the selected row, so the dive is picked again first.
        list->setCurrentRow(0);
        viewer->findChild<QPushButton*>(QStringLiteral("Command4"))->click();
        QVERIFY(messages.messages().isEmpty());
        QVERIFY(list->names().isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("Punta Imperatore.dat")));
        QVERIFY(!QFile::exists(QStringLiteral("Punta Imperatore.grf")));
    }
};

QTEST_MAIN(EntryToViewerTest)
#include "tst_entrytoviewer.moc"
