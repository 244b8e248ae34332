// The print window on a system without a print server (its controls are in tst_layouts): its
// keyboard, the options that set the program's printer at the click and keep
// it for the run, "&Stampa" and "&Annulla" bringing the viewer forward, every
// failure with nothing printed, and the sheet written as a PDF file named
// after the dive, read back with poppler's tools.

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <functional>
#include <memory>

#include "printfixture.h"
#include "testfolder.h"
#include "ui/message.h"
#include "ui/surface.h"
#include "ui/twips.h"
#include "widgets.h"
#include "windows/print/printwindow.h"

using windows::PrinterSettings;
using windows::PrintWindow;

namespace {

// A print window with its own printer, and the messages it shows.
struct Print {
    printtest::RecordingNavigator nav;
    PrinterSettings printer;
    ui::MessageRecorder messages;
    PrintWindow w{nav, printer};
    // The messages already shown each time a window was brought forward.
    QList<QStringList> messagesAtShow;
    Print() {
        nav.onShow = [this] { messagesAtShow.append(messages.messages()); };
    }
    void stampa() { w.findChild<QPushButton*>(QStringLiteral("Command1"))->click(); }
};

QStringList pdfFilesHere() { return QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files | QDir::Dirs); }

// The thickness in pixels of the page frame's top edge on a 300-dpi picture
// of the page, taken across the middle of the page.
int topEdgeThickness(const QString& pdf) {
    const QImage page = printtest::renderPage(pdf, 300, QStringLiteral("page"));
    if (page.isNull()) return -1;
    return printtest::firstDarkRun(page, page.width() / 2).length;
}

const QString Choose = QStringLiteral(" Scegli il file con il mouse ");

} // namespace

class PrintWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // No print server answers here, whatever the machine has: the sheet
        // goes to a PDF file, and no test job ever reaches a real queue.
        qputenv("CUPS_SERVER", QDir::temp().filePath(QStringLiteral("abissol-no-print-server.sock")).toLocal8Bit());
        qputenv("CUPS_SERVERROOT", QDir::temp().filePath(QStringLiteral("abissol-no-cups-config")).toLocal8Bit());
        QVERIFY2(QPrinterInfo::defaultPrinter().isNull(), "a default printer is still visible");
    }

    // Nothing is selected at first; the focus is on "Grassetto" and goes
    // round the controls in their fixed order.
    void startsEmptyWithItsFocusOrder() {
        Print p;
        for (QRadioButton* b :
             {p.w.findChild<QRadioButton*>(QStringLiteral("bozza")),
              p.w.findChild<QRadioButton*>(QStringLiteral("media")),
              p.w.findChild<QRadioButton*>(QStringLiteral("alta")),
              p.w.findChild<QRadioButton*>(QStringLiteral("normale")),
              p.w.findChild<QRadioButton*>(QStringLiteral("grassetto")),
              p.w.findChild<QRadioButton*>(QStringLiteral("bew")), p.w.findChild<QRadioButton*>(QStringLiteral("col"))})
            QVERIFY2(!b->isChecked(), qPrintable(b->objectName()));
        p.w.show();
        QVERIFY(QTest::qWaitForWindowActive(&p.w));
        QCOMPARE(p.w.focusWidget(), p.w.findChild<QRadioButton*>(QStringLiteral("grassetto")));
        QVERIFY(!p.w.findChild<QRadioButton*>(QStringLiteral("grassetto"))->isChecked());

        // Qt lets Tab enter an exclusive group of options once (arrows move
        // inside it), so the buttons' place in the chain is what counts.
        const auto button = [](const QWidget* w) { return qobject_cast<const QAbstractButton*>(w) != nullptr; };
        QCOMPARE(testing::tabOrder(p.w.findChild<QRadioButton*>(QStringLiteral("grassetto")), button),
                 (QStringList{"grassetto", "Command1", "Command2", "alta", "media", "bozza", "normale", "bew", "col"}));
    }

    // Selecting a button clears the others of its own frame only.
    void groupsPerFrame() {
        Print p;
        p.w.findChild<QRadioButton*>(QStringLiteral("bozza"))->click();
        p.w.findChild<QRadioButton*>(QStringLiteral("grassetto"))->click();
        p.w.findChild<QRadioButton*>(QStringLiteral("col"))->click();
        p.w.findChild<QRadioButton*>(QStringLiteral("alta"))->click();
        QVERIFY(!p.w.findChild<QRadioButton*>(QStringLiteral("bozza"))->isChecked());
        QVERIFY(p.w.findChild<QRadioButton*>(QStringLiteral("alta"))->isChecked());
        QVERIFY(p.w.findChild<QRadioButton*>(QStringLiteral("grassetto"))->isChecked());
        QVERIFY(p.w.findChild<QRadioButton*>(QStringLiteral("col"))->isChecked());
        p.w.findChild<QRadioButton*>(QStringLiteral("normale"))->click();
        QVERIFY(!p.w.findChild<QRadioButton*>(QStringLiteral("grassetto"))->isChecked());
        QVERIFY(p.w.findChild<QRadioButton*>(QStringLiteral("alta"))->isChecked());
        QVERIFY(p.w.findChild<QRadioButton*>(QStringLiteral("col"))->isChecked());
    }

    // The quality and text buttons write into the printer at the click; the
    // colour buttons leave it alone and only their selection is read later.
    void clicksSetThePrinter_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("scheme");
        using S = windows::ColourScheme;
        QTest::newRow("nothing") << QStringList{} << 1 << false << int(S::None);
        QTest::newRow("Media") << QStringList{"media"} << 3 << false << int(S::None);
        QTest::newRow("Alta") << QStringList{"alta"} << 6 << false << int(S::None);
        QTest::newRow("Alta then Bozza") << QStringList{"alta", "bozza"} << 1 << false << int(S::None);
        QTest::newRow("Grassetto") << QStringList{"grassetto"} << 1 << true << int(S::None);
        QTest::newRow("Grassetto then Normale") << QStringList{"grassetto", "normale"} << 1 << false << int(S::None);
        QTest::newRow("Colore") << QStringList{"col"} << 1 << false << int(S::Colour);
        QTest::newRow("Colore then Bianco e nero") << QStringList{"col", "bew"} << 1 << false << int(S::BlackAndWhite);
        QTest::newRow("Media, Grassetto, Colore")
            << QStringList{"media", "grassetto", "col"} << 3 << true << int(S::Colour);
    }
    void clicksSetThePrinter() {
        QFETCH(QStringList, clicks);
        QFETCH(int, width);
        QFETCH(bool, bold);
        QFETCH(int, scheme);
        Print p;
        for (const QString& name : clicks) p.w.findChild<QRadioButton*>(name)->click();
        QCOMPARE(p.printer.lineWidth, width);
        QCOMPARE(p.printer.bold, bold);
        QCOMPARE(int(p.w.colourScheme()), scheme);
        QVERIFY(p.nav.shown.isEmpty());
        QVERIFY(p.messages.messages().isEmpty());
    }

    // "&Annulla" (it shows the viewer: tst_navigation) prints nothing and keeps the options.
    void annullaPrintsNothing() {
        testing::WorkFolder folder;
        printtest::saveAndHandOff(QStringLiteral("pippo"));
        Print p;
        p.w.findChild<QRadioButton*>(QStringLiteral("alta"))->click();
        p.w.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        QVERIFY(p.messages.messages().isEmpty());
        QVERIFY(pdfFilesHere().isEmpty());
        QCOMPARE(p.printer.lineWidth, 6);
        QVERIFY(p.w.findChild<QRadioButton*>(QStringLiteral("alta"))->isChecked());
    }

    void accessKeys() {
        testing::WorkFolder folder;
        Print p;
        p.w.show();
        QVERIFY(QTest::qWaitForWindowActive(&p.w));
        // An access key presses its button as a click would, shown pressed for a moment.
        QTest::keyClick(&p.w, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(p.nav.shown, QStringList{ui::window::DiveViewer});
        QVERIFY(p.messages.messages().isEmpty());
        QTest::keyClick(&p.w, Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(p.nav.shown, (QStringList{ui::window::DiveViewer, ui::window::DiveViewer}));
        QCOMPARE(p.messages.messages(), QStringList{Choose});
    }

    // Every failure shows its message, prints nothing, not even the part of
    // the sheet drawn before the failure, and then brings the viewer forward.
    void failuresPrintNothing_data() {
        QTest::addColumn<QString>("handOff");    // empty: no "filstamp"
        QTest::addColumn<QByteArray>("profile"); // "-": no profile file
        QTest::addColumn<QString>("message");
        QTest::newRow("never loaded") << QString() << QByteArray("5\r\n") << Choose;
        QTest::newRow("dive deleted since") << "altra.dat" << QByteArray("5\r\n") << Choose;
        QTest::newRow("data file short") << "corto.dat" << QByteArray("5\r\n") << Choose;
        QTest::newRow("profile file missing") << "pippo.dat" << QByteArray("-") << Choose;
        QTest::newRow("profile of blanks") << "pippo.dat" << QByteArray(420, ' ') + "\r\n" << Choose;
        QTest::newRow("profile value not a number")
            << "pippo.dat" << QByteArray("3             6             nove          12\r\n")
            << QStringLiteral(" Il profilo dell'immersione contiene un valore che non e' un numero: "
                              "scheda non stampata ");
    }
    void failuresPrintNothing() {
        QFETCH(QString, handOff);
        QFETCH(QByteArray, profile);
        QFETCH(QString, message);
        testing::WorkFolder folder;
        logbook::saveDive(QStringLiteral("pippo"), printtest::diveFields(), printtest::diveDepths());
        QVERIFY(testing::writeBytes(QStringLiteral("corto.dat"), "\"Secca\",\"Ischia\"\r\n"));
        QVERIFY(testing::writeBytes(QStringLiteral("corto.grf"), "5\r\n"));
        QFile::remove(QStringLiteral("pippo.grf"));
        if (profile != "-") QVERIFY(testing::writeBytes(QStringLiteral("pippo.grf"), profile));
        if (!handOff.isEmpty()) logbook::writeHandOff(handOff);

        Print p;
        p.w.findChild<QRadioButton*>(QStringLiteral("alta"))->click();
        p.w.findChild<QRadioButton*>(QStringLiteral("grassetto"))->click();
        p.stampa();
        QCOMPARE(p.messages.messages(), QStringList{message});
        QCOMPARE(p.nav.shown, QStringList{ui::window::DiveViewer});
        QCOMPARE(p.messagesAtShow, QList<QStringList>{QStringList{message}});
        QCOMPARE(pdfFilesHere(), QStringList());
        // A failed print leaves the printer's settings as they were.
        QCOMPARE(p.printer.lineWidth, 6);
        QVERIFY(p.printer.bold);
    }

    // Without a default printer the sheet becomes the dive's PDF file, one
    // page with every label and text of the dive, "arial" embedded at
    // 10 points; the message names the file, then the viewer comes forward.
    void noPrinterWritesThePdf() {
        testing::WorkFolder folder;
        printtest::saveAndHandOff(QStringLiteral("Secca grande"));
        Print p;
        p.stampa();
        const QString message =
            QStringLiteral(" Nessuna stampante predefinita: la scheda e' nel file Secca grande.pdf ");
        QCOMPARE(p.messages.messages(), QStringList{message});
        QCOMPARE(p.nav.shown, QStringList{ui::window::DiveViewer});
        QCOMPARE(p.messagesAtShow, QList<QStringList>{QStringList{message}});
        QCOMPARE(pdfFilesHere(), QStringList{"Secca grande.pdf"});

        const QString pdf = QStringLiteral("Secca grande.pdf");
        QCOMPARE(printtest::pdfPages(pdf), 1);
        const QString text = printtest::pdfText(pdf);
        for (const char* label : printtest::SheetLabels) QVERIFY2(text.contains(QString::fromUtf8(label)), label);
        QVERIFY2(text.contains(QStringLiteral("mt")), "mt");
        for (const QString& field : printtest::diveFields()) QVERIFY2(text.contains(field), qPrintable(field));

        QVERIFY2(printtest::embedsFont(pdf, printtest::sheetFontName(false)),
                 qPrintable(printtest::pdfFonts(pdf).join(QLatin1Char('\n'))));

        // A word box is the font's ascent and descent high: 1.12 times the
        // size for Liberation Sans and Arial alike (10 pt: 11.2 pt).
        const QList<double> header = printtest::wordHeights(pdf, QStringLiteral("Firma"));
        QCOMPARE(header.size(), 1);
        QVERIFY2(header.first() > 10.6 && header.first() < 11.8, qPrintable(QString::number(header.first())));
        const QList<double> chart = printtest::wordHeights(pdf, QStringLiteral("Time"));
        QCOMPARE(chart.size(), 1);
        QVERIFY2(chart.first() > 8.5 && chart.first() < 9.4, qPrintable(QString::number(chart.first())));
    }

    // A default printer that PRINTER names and the system does not have is
    // named (tst_printsystem: on a server with a default queue of its own).
    void pdfThatCannotBeWritten_data() {
        QTest::addColumn<QByteArray>("named"); // PRINTER
        QTest::addColumn<QString>("message");
        QTest::newRow("no printer") << QByteArray()
                                    << " Nessuna stampante predefinita e impossibile scrivere il file pippo.pdf ";
        QTest::newRow("a printer named that is not there")
            << QByteArray("Sparita") << " La stampante Sparita non esiste e impossibile scrivere il file pippo.pdf ";
    }
    void pdfThatCannotBeWritten() {
        QFETCH(QByteArray, named);
        QFETCH(QString, message);
        testing::WorkFolder folder;
        printtest::saveAndHandOff(QStringLiteral("pippo"));
        QVERIFY(QDir().mkdir(QStringLiteral("pippo.pdf")));
        if (!named.isEmpty()) qputenv("PRINTER", named);
        const auto unnamed = qScopeGuard([] { qunsetenv("PRINTER"); });
        Print p;
        p.stampa();
        QCOMPARE(p.messages.messages(), QStringList{message});
        QCOMPARE(p.nav.shown, QStringList{ui::window::DiveViewer});
    }

    // The dive printed is the one "filstamp" names at the press.
    void printsTheDiveLastLoaded() {
        testing::WorkFolder folder;
        printtest::saveAndHandOff(QStringLiteral("prima"), printtest::diveFields(QStringLiteral("Punta Pizzaco")));
        Print p;
        p.stampa();
        printtest::saveAndHandOff(QStringLiteral("seconda"), printtest::diveFields(QStringLiteral("Grotta Azzurra")));
        p.stampa();
        QCOMPARE(pdfFilesHere(), (QStringList{"prima.pdf", "seconda.pdf"}));
        QVERIFY(printtest::pdfText(QStringLiteral("prima.pdf")).contains(QStringLiteral("Punta Pizzaco")));
        const QString second = printtest::pdfText(QStringLiteral("seconda.pdf"));
        QVERIFY(second.contains(QStringLiteral("Grotta Azzurra")));
        QVERIFY(!second.contains(QStringLiteral("Punta Pizzaco")));
        QCOMPARE(p.nav.shown, (QStringList{ui::window::DiveViewer, ui::window::DiveViewer}));
    }

    // What the printed page shows for the options: the page frame's width in
    // printer pixels (300 dpi), bold text, a coloured chart.
    void optionsOnPaper_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("colour");
        QTest::newRow("straight away") << QStringList{} << 1 << false << false;
        QTest::newRow("Media, Colore") << QStringList{"media", "col"} << 3 << false << true;
        QTest::newRow("Alta, Grassetto, Colore then Bianco e nero")
            << QStringList{"alta", "grassetto", "col", "bew"} << 6 << true << false;
    }
    void optionsOnPaper() {
        QFETCH(QStringList, clicks);
        QFETCH(int, width);
        QFETCH(bool, bold);
        QFETCH(bool, colour);
        testing::WorkFolder folder;
        printtest::saveAndHandOff(QStringLiteral("pippo"));
        Print p;
        for (const QString& name : clicks) p.w.findChild<QRadioButton*>(name)->click();
        p.stampa();
        const QString pdf = QStringLiteral("pippo.pdf");
        QVERIFY(QFile::exists(pdf));
        const int thickness = topEdgeThickness(pdf);
        QVERIFY2(thickness == width || thickness == width + 1, qPrintable(QString::number(thickness)));
        const QStringList fonts = printtest::pdfFonts(pdf);
        QCOMPARE(fonts.size(), 1);
        QCOMPARE(fonts.first().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('+'), -1),
                 printtest::sheetFontName(bold));
        QCOMPARE(printtest::hasColour(QImage(QStringLiteral("page.png"))), colour);
    }

    // The program's printer keeps its settings for the run: after
    // "&Annulla", after a failed print and after the window was closed and
    // made anew (with none of its buttons selected).
    void settingsLastForTheRun() {
        testing::WorkFolder folder;
        windows::programPrinter() = {};
        ui::MessageRecorder messages;
        printtest::RecordingNavigator nav;
        {
            std::unique_ptr<ui::Form> first(windows::createPrintWindow(nav));
            auto* w = qobject_cast<PrintWindow*>(first.get());
            QVERIFY(w);
            QCOMPARE(&w->printer(), &windows::programPrinter());
            w->findChild<QRadioButton*>(QStringLiteral("alta"))->click();
            w->findChild<QRadioButton*>(QStringLiteral("grassetto"))->click();
            w->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
            w->findChild<QPushButton*>(QStringLiteral("Command1"))->click(); // no dive loaded yet: fails
            QCOMPARE(messages.messages(), QStringList{Choose});
        }
        std::unique_ptr<ui::Form> again(windows::createPrintWindow(nav));
        auto* w = qobject_cast<PrintWindow*>(again.get());
        QVERIFY(!w->findChild<QRadioButton*>(QStringLiteral("alta"))->isChecked() &&
                !w->findChild<QRadioButton*>(QStringLiteral("grassetto"))->isChecked());
        printtest::saveAndHandOff(QStringLiteral("pippo"));
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        QCOMPARE(nav.shown, (QStringList{ui::window::DiveViewer, ui::window::DiveViewer, ui::window::DiveViewer}));
        const int thickness = topEdgeThickness(QStringLiteral("pippo.pdf"));
        QVERIFY2(thickness == 6 || thickness == 7, qPrintable(QString::number(thickness)));
        QVERIFY(printtest::pdfFonts(QStringLiteral("pippo.pdf"))
                    .join(QLatin1Char('\n'))
                    .contains(printtest::sheetFontName(true)));
        windows::programPrinter() = {};
    }
};

QTEST_MAIN(PrintWindowTest)
#include "tst_printwindow.moc"
