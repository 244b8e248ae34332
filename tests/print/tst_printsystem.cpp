// The dive sheet printed end to end on a real print system: the private CUPS
// server of the test command, whose default queue writes what it receives to
// a PDF file, whose second queue refuses every job and whose third is stopped. Without that server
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

// How many jobs the server lists for `queue`: "all", or those "not-completed".
qsizetype jobsOf(const QString& queue, const char* which) {
    return printtest::run(QStringLiteral("lpstat"),
                          {QStringLiteral("-W"), QLatin1String(which), QStringLiteral("-o"), queue})
        .count('\n');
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
    // `cupsreject` leaves a queue) refuses the sheet when it is handed over;
    // a stopped one (AbissolStopped, left as `cupsdisable` leaves it) takes
    // it and holds it; a default printer named in PRINTER that the server
    // does not have leaves no default printer, and the sheet becomes a PDF
    // file in the logbook folder. Each time the print window says what became
    // of the sheet, then the viewer comes forward. The last case prints on
    // the accepting queue in the same run.
    void sheetThatDoesNotPrintIsSaid_data() {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("held"); // jobs the queue holds afterwards
        QTest::addColumn<QString>("pdf");
        QTest::newRow("refused") << "AbissolRefuses"
                                 << " La stampante AbissolRefuses non accetta stampe: scheda non stampata " << 0 << "";
        QTest::newRow("stopped") << "AbissolStopped"
                                 << " La stampante AbissolStopped e' ferma: la scheda sara' stampata quando ripartira' "
                                 << 1 << "";
        QTest::newRow("missing") << "AbissolMissing"
                                 << " La stampante AbissolMissing non esiste: la scheda e' nel file nonstampata.pdf "
                                 << 0 << "nonstampata.pdf";
    }
    void sheetThatDoesNotPrintIsSaid() {
        QFETCH(QString, queue);
        QFETCH(QString, message);
        QFETCH(int, held);
        QFETCH(QString, pdf);
        testing::WorkFolder folder;
        const QString mark = QStringLiteral("Fermo%1").arg(QCoreApplication::applicationPid());
        printtest::saveAndHandOff(QStringLiteral("nonstampata"), printtest::diveFields(mark));
        // The queue that would have the job: the named one, or else the server's default.
        const QString watched = pdf.isEmpty() ? queue : QStringLiteral("AbissolPDF");
        const qsizetype jobsBefore = jobsOf(watched, "all");
        qputenv("PRINTER", queue.toLocal8Bit()); // the default printer of this process
        const auto accepting = qScopeGuard([watched] {
            qunsetenv("PRINTER");
            printtest::run(QStringLiteral("cancel"), {QStringLiteral("-a"), QStringLiteral("-x"), watched});
        });
        QCOMPARE(QPrinterInfo::defaultPrinter().printerName(), pdf.isEmpty() ? queue : QString());

        printtest::RecordingNavigator nav;
        windows::PrinterSettings printer;
        ui::MessageRecorder messages;
        QList<QStringList> messagesAtShow;
        nav.onShow = [&] { messagesAtShow.append(messages.messages()); };
        windows::PrintWindow w(nav, printer);
        w.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QCOMPARE(messages.messages(), QStringList{message});
        QCOMPARE(nav.shown, QStringList{ui::window::DiveViewer});
        QCOMPARE(messagesAtShow, QList<QStringList>{{message}});
        QCOMPARE(QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files),
                 pdf.isEmpty() ? QStringList() : QStringList{pdf});
        if (!pdf.isEmpty()) {
            QCOMPARE(printtest::pdfPages(pdf), 1);
            QVERIFY(printtest::pdfText(pdf).contains(mark));
        }
        QCOMPARE(jobsOf(watched, "all") - jobsBefore, held);
        QCOMPARE(jobsOf(watched, "not-completed"), held);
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
