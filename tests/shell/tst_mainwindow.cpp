// The main window's open step: the sample profile drawn on the chart, and a
// start that survives whatever "napoli.num" holds.

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "drawops.h"
#include "recordingnavigator.h"
#include "shell/mainwindow.h"
#include "shell/registry.h"
#include "testfolder.h"
#include "ui/message.h"
#include "ui/palette.h"

using Kind = ui::DrawOp::Kind;

namespace {

QList<ui::DrawOp> circles(const ui::Form& w) { return testing::opsOf(w.surface(), Kind::Circle); }

QByteArray zonedLine(int count, double depth) {
    QByteArray line;
    for (int i = 0; i < count; ++i) {
        QByteArray t = QByteArray::number(depth);
        if (i + 1 < count) t = t.leftJustified(14, ' ');
        line += t;
    }
    return line + "\r\n";
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // A sample profile installed on this machine (a package, or a copy under
    // /usr/local) must not stand in for the missing one of a case: the
    // desktop's data folders are one empty folder.
    void initTestCase() {
        QVERIFY(m_noData.isValid());
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_noData.path()));
    }

    void start_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("samples");
        QTest::addColumn<double>("lastX");
        QTest::addColumn<QString>("name"); // napoli.num unless given
        QTest::newRow("thirty depths") << zonedLine(30, 12.5) << true << 30 << 9340.0 << QString();
        QTest::newRow("empty file") << QByteArray() << true << 0 << 340.0 << QString();
        QTest::newRow("missing file") << QByteArray() << false << 0 << 340.0 << QString();
        QTest::newRow("spaces only") << QByteArray(30, ' ') + "\r\n" << true << 0 << 340.0 << QString();
        QTest::newRow("a text stops the drawing") << QByteArray("5 10 abc 20\r\n") << true << 2 << 940.0 << QString();
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\x1a\"\r\n,,\x01", 9) << true << 0 << 340.0 << QString();
        // A sample profile copied from Windows, its name in capitals.
        QTest::newRow("NAPOLI.NUM") << zonedLine(30, 12.5) << true << 30 << 9340.0 << QStringLiteral("NAPOLI.NUM");
    }
    void start() {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        QFETCH(int, samples);
        QFETCH(double, lastX);
        QFETCH(QString, name);
        testing::WorkFolder folder;
        if (present) QVERIFY(testing::writeBytes(name.isEmpty() ? QStringLiteral("napoli.num") : name, content));
        ui::MessageRecorder messages;
        testing::RecordingNavigator nav;
        shell::MainWindow w(nav);
        w.open();
        const QList<ui::DrawOp> c = circles(w);
        // The filled red circle at the surface comes first, whatever follows.
        QVERIFY(!c.isEmpty());
        QCOMPARE(c.first().a, QPointF(340, 2500));
        QVERIFY(c.first().filled);
        QCOMPARE(c.first().fill, ui::paletteColor(ui::Palette::Red));
        QCOMPARE(c.size() - 1, samples);
        QCOMPARE(c.last().a.x(), lastX);
        QVERIFY(messages.messages().isEmpty());
        if (samples == 30) QCOMPARE(c.last().a.y(), 3125.0);
    }

    void chartIsDrawnOncePerCreation() {
        testing::WorkFolder folder;
        QVERIFY(testing::writeBytes(QStringLiteral("napoli.num"), zonedLine(30, 10)));
        shell::WindowRegistry r;
        shell::registerProgramWindows(r);
        r.show(ui::window::Main);
        const qsizetype drawn = r.window(ui::window::Main)->surface().ops().size();
        QFile::remove(QStringLiteral("napoli.num"));
        r.show(ui::window::Main);
        r.window(ui::window::Main)->repaint();
        QCOMPARE(r.window(ui::window::Main)->surface().ops().size(), drawn);
    }

    // Its controls' places are in tst_layouts.
    void titleAndIcon() {
        testing::RecordingNavigator nav;
        shell::MainWindow w(nav);
        QCOMPARE(w.windowTitle(), QStringLiteral("REGISTRO IMMERSIONI"));
        QVERIFY(!w.windowIcon().isNull());
    }

private:
    QTemporaryDir m_noData;
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
