// The dive sheet printed end to end on a real print system: the private CUPS
// server of the test command, whose default queue writes what it receives to
// a PDF file and whose second queue refuses every job. Without that server
// (CUPS_SERVER and ABISSOL_TEST_PRINT_OUTPUT not set) the test is skipped.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

#include "printfixture.h"
#include "testfolder.h"
#include "ui/message.h"
#include "windows/print/printwindow.h"

namespace {

QString outputFile() { return QString::fromLocal8Bit(qgetenv("ABISSOL_TEST_PRINT_OUTPUT")); }

// The queue has finished a job when its file is a whole PDF; the job is ours
// when its text holds our mark (other jobs may come and go meanwhile).
bool printedWith(const QString& pdf, const QString& mark) {
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = f.readAll();
    if (!bytes.startsWith("%PDF") || !bytes.trimmed().endsWith("%%EOF")) return false;
    return printtest::pdfText(pdf).contains(mark);
}

} // namespace

class PrintSystemTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("CUPS_SERVER") || qEnvironmentVariableIsEmpty("ABISSOL_TEST_PRINT_OUTPUT"))
            QSKIP("no private print server (CUPS_SERVER, ABISSOL_TEST_PRINT_OUTPUT); scripts/test.sh starts one");
        QVERIFY2(!QPrinterInfo::defaultPrinter().isNull(), "the print server has no default queue");
    }

    // A queue that takes no jobs (the server's AbissolRefuses, left as
    // `cupsreject` leaves a queue) refuses the sheet when it is handed over:
    // the print window says so, then the viewer comes forward; no job is
    // queued and no file is written. The next case prints on the accepting
    // queue in the same run.
    void refusedJobIsAFailure() {
        testing::WorkFolder folder;
        printtest::saveAndHandOff(QStringLiteral("rifiutata"));
        qputenv("PRINTER", "AbissolRefuses"); // the default printer of this process
        const auto accepting = qScopeGuard([] { qunsetenv("PRINTER"); });
        QCOMPARE(QPrinterInfo::defaultPrinter().printerName(), QStringLiteral("AbissolRefuses"));

        printtest::RecordingNavigator nav;
        windows::PrinterSettings printer;
        ui::MessageRecorder messages;
        QList<QStringList> messagesAtShow;
        nav.onShow = [&] { messagesAtShow.append(messages.messages()); };
        windows::PrintWindow w(nav, printer);
        w.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        const QStringList refused{
            QStringLiteral(" La stampante AbissolRefuses non accetta stampe: scheda non stampata ")};
        QCOMPARE(messages.messages(), refused);
        QCOMPARE(nav.shown, QStringList{ui::window::DiveViewer});
        QCOMPARE(messagesAtShow, QList<QStringList>{refused});
        QCOMPARE(QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files), QStringList());
        QCOMPARE(printtest::run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"),
                                                           QStringLiteral("-o"), QStringLiteral("AbissolRefuses")}),
                 QByteArray());
    }

    // "Alta", "Grassetto", "Colore", then "&Stampa": one page on the default
    // printer with the whole sheet, 6-pixel lines from the top of the
    // printable area, bold "arial" embedded at 10 points, a coloured chart;
    // no message, no file in the working folder, the viewer comes forward.
    void printsTheSheet() {
        testing::WorkFolder folder;
        const QString mark = QStringLiteral("Scoglio%1x%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QDateTime::currentMSecsSinceEpoch() % 1000000);
        printtest::saveAndHandOff(QStringLiteral("stampata"), printtest::diveFields(mark));

        printtest::RecordingNavigator nav;
        windows::PrinterSettings printer;
        ui::MessageRecorder messages;
        windows::PrintWindow w(nav, printer);
        w.findChild<QRadioButton*>(QStringLiteral("alta"))->click();
        w.findChild<QRadioButton*>(QStringLiteral("grassetto"))->click();
        w.findChild<QRadioButton*>(QStringLiteral("col"))->click();
        w.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QCOMPARE(messages.messages(), QStringList());
        QCOMPARE(nav.shown, QStringList{ui::window::DiveViewer});
        QCOMPARE(QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files), QStringList());

        QTRY_VERIFY_WITH_TIMEOUT(printedWith(outputFile(), mark), 20000);
        // A copy, so that a later job cannot change the file under the checks.
        const QString pdf = folder.file(QStringLiteral("printed.pdf"));
        QVERIFY(QFile::copy(outputFile(), pdf));

        QCOMPARE(printtest::pdfPages(pdf), 1);
        const QString text = printtest::pdfText(pdf);
        for (const char* label : printtest::SheetLabels) QVERIFY2(text.contains(QString::fromUtf8(label)), label);
        for (const QString& field : printtest::diveFields(mark)) QVERIFY2(text.contains(field), qPrintable(field));

        QVERIFY2(printtest::embedsFont(pdf, printtest::sheetFontName(true)),
                 qPrintable(printtest::pdfFonts(pdf).join(QLatin1Char('\n'))));
        const QList<double> heights = printtest::wordHeights(pdf, QStringLiteral("Firma"));
        QCOMPARE(heights.size(), 1);
        QVERIFY2(heights.first() > 10.6 && heights.first() < 11.8, qPrintable(QString::number(heights.first())));

        // The page frame's top edge lies on the top of the printable area
        // that the queue offers; it is 6 printer pixels (300 dpi) thick.
        const QImage page = printtest::renderPage(pdf, 300, folder.file(QStringLiteral("page")));
        QVERIFY(!page.isNull());
        const printtest::DarkRun edge = printtest::firstDarkRun(page, page.width() / 2);
        QVERIFY2(edge.length == 6 || edge.length == 7, qPrintable(QString::number(edge.length)));
        QPrinter queue(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
        const double top = queue.pageLayout().paintRect(QPageLayout::Point).top() * 300 / 72;
        QVERIFY2(qAbs(edge.start + edge.length / 2.0 - top) <= 1.5,
                 qPrintable(QStringLiteral("edge at row %1, printable area from %2").arg(edge.start).arg(top)));
        QVERIFY(printtest::hasColour(page));
    }
};

QTEST_MAIN(PrintSystemTest)
#include "tst_printsystem.moc"
