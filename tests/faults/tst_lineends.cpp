// A line end pasted into a text box: every box of the entry window and of both
// diver editors turns CR, LF, NUL and byte 26 into a space as they come in, so
// the box shows what will be stored and the saved dive reads back whole, its
// comment included.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "faultprogram.h"
#include "logbook/divefiles.h"
#include "testfolder.h"

namespace {

const QString Pasted =
    QStringLiteral("prima\r\nseconda") + QChar(0) + QStringLiteral("terza") + QChar(0x1a) + QStringLiteral("\nfine");
const QString Shown = QStringLiteral("prima  seconda terza  fine");

} // namespace

class LineEndsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { faults::prepare(); }

    void everyBoxKeepsOneLine_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("boxes"); // how many text boxes the window has
        QTest::newRow("entry window") << ui::window::DiveEntry << 42;
        QTest::newRow("equipment editor") << ui::window::EquipmentEditor << 9;
        QTest::newRow("personal-data editor") << ui::window::PersonalEditor << 14;
    }
    void everyBoxKeepsOneLine() {
        QFETCH(QString, window);
        QFETCH(int, boxes);
        testing::WorkFolder work;
        faults::Program p;
        ui::Form* form = p.show(window);
        QVERIFY(form);
        const QList<QLineEdit*> found = form->findChildren<QLineEdit*>();
        QCOMPARE(found.size(), boxes);
        for (QLineEdit* box : found) {
            const QString name = box->objectName();
            box->clear();
            QGuiApplication::clipboard()->setText(Pasted);
            box->setFocus();
            box->paste();
            QCOMPARE(box->text(), Shown);
            box->clear();
            box->insert(Pasted); // as typing and input methods put text in
            QVERIFY2(box->text() == Shown, qPrintable(name + QStringLiteral(": ") + box->text()));
        }
    }

    void pastedCommentSavesWhole() {
        testing::WorkFolder work;
        faults::Program p;
        p.show(ui::window::DiveEntry);
        auto* comment = p.box(ui::window::DiveEntry, QStringLiteral("consim"));
        QVERIFY(comment);
        QGuiApplication::clipboard()->setText(Pasted);
        comment->paste();
        p.setText(ui::window::DiveEntry, QStringLiteral("nomefile"), QStringLiteral("incollata"));
        p.newMessages();
        p.click(ui::window::DiveEntry, QStringLiteral("Command2"));
        QCOMPARE(p.newMessages(), QStringList());
        const QStringList read = logbook::readDiveData(QStringLiteral("incollata.dat"));
        QCOMPARE(read.value(10), Shown);
        QCOMPARE(testing::readBytes(QStringLiteral("incollata.dat")).count("\r\n"), 1);
    }
};

QTEST_MAIN(LineEndsTest)
#include "tst_lineends.moc"
