#include "windows/print/divesheet.h"

#include <QFile>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include "chart/chart.h"
#include "logbook/divefiles.h"
#include "logbook/failure.h"
#include "logbook/fields.h"
#include "logbook/textfile.h"
#include "ui/palette.h"
#include "ui/printerpage.h"
#include "ui/surface.h"
#include "ui/twips.h"
#include "windows/common/messages.h"

namespace windows {

namespace {

const QString SheetFont = QStringLiteral("arial");
constexpr double HeaderPoints = 10;
constexpr double ChartPoints = 8;

// The printer's own resolution: line widths are counted in its pixels, so
// "Bozza", "Media" and "Alta" draw 0.08, 0.25 and 0.5 mm wide lines.
constexpr int PrinterDotsPerInch = 300;

// A row of the header: its y, the left column's label and field, the right
// column's label and field (none on the last row).
struct HeaderRow {
    int y;
    const char* leftLabel;
    logbook::DiveField leftField;
    const char* rightLabel;
    logbook::DiveField rightField;
};

using enum logbook::DiveField;
constexpr HeaderRow Header[] = {
    {230, " Data immersione       :", Date, " Temperatura acqua  :", Temperature},
    {530, " Località immersione  :", Site, " Aria bombola inizio  :", PressureStart},
    {830, " Zona   immersione     :", Zone, " Aria bombola fine     :", PressureEnd},
    {1130, " Mare calmo/agitato    :", Sea, " Max profondità mt    :", MaxDepth},
    {1430, " Visibilità in acqua mt :", Visibility, " Sosta sicurezza S/N  :", SafetyStop},
    {1730, " Commenti uscita        :", Comment, nullptr, {}},
};

// Every field is printed once: the two columns of the rows, the last row's
// right half left out.
constexpr std::array<logbook::DiveField, 2 * std::size(Header) - 1> printedFields() {
    std::array<logbook::DiveField, 2 * std::size(Header) - 1> all{};
    std::size_t n = 0;
    for (const HeaderRow& row : Header) {
        all[n++] = row.leftField;
        if (row.rightLabel) all[n++] = row.rightField;
    }
    return all;
}
static_assert(logbook::namesEachFieldOnce<logbook::DiveField>(printedFields(), [](logbook::DiveField f) { return f; }),
              "the sheet prints every dive field once");

constexpr double LeftColumnX = 1600;
constexpr double RightColumnX = 7270;

// A rectangle as four lines: top, right, bottom, left.
void frame(ui::Surface& page, QPointF topLeft, QPointF bottomRight) {
    const QColor ink = page.foreColor();
    const QPointF topRight(bottomRight.x(), topLeft.y());
    const QPointF bottomLeft(topLeft.x(), bottomRight.y());
    page.line(topLeft, topRight, ink);
    page.line(topRight, bottomRight, ink);
    page.line(bottomRight, bottomLeft, ink);
    page.line(bottomLeft, topLeft, ink);
}

// Every text of the page is placed by plotting a white point at its position,
// which moves the text cursor there. The pieces follow one another on the
// line; the last one ends it.
void writeAt(ui::Surface& page, QPointF at, std::initializer_list<QString> pieces) {
    page.plot(at, ui::paletteColor(ui::Palette::White));
    qsizetype left = qsizetype(pieces.size());
    for (const QString& piece : pieces) page.write(piece, --left == 0);
}

} // namespace

ChartColours chartColours(ColourScheme scheme) {
    using enum ui::Palette;
    if (scheme == ColourScheme::Colour) return {ui::paletteColor(Cyan), ui::paletteColor(Red)};
    return {ui::paletteColor(Black), ui::paletteColor(Black)};
}

void drawDiveSheet(ui::Surface& page, const QStringList& fields, const QList<logbook::Value>& profile,
                   const PrinterSettings& printer, ColourScheme scheme) {
    page.setLineWidth(printer.lineWidth);
    page.setFontBold(printer.bold);
    page.setFontSize(HeaderPoints);
    page.setFillStyle(ui::FillStyle::Solid);
    page.setFontName(SheetFont);
    const ChartColours colours = chartColours(scheme);

    frame(page, {830, 0}, {10955, 7312});
    frame(page, {1505, 112}, {10318, 2132});

    const QString indent(10, QLatin1Char(' '));
    const auto field = [&fields](logbook::DiveField f) { return logbook::text(fields, f); };
    for (const HeaderRow& row : Header) {
        writeAt(page, {LeftColumnX, double(row.y)}, {indent, QString::fromUtf8(row.leftLabel), field(row.leftField)});
        if (row.rightLabel)
            writeAt(page, {RightColumnX, double(row.y)}, {QString::fromUtf8(row.rightLabel), field(row.rightField)});
    }

    frame(page, {1500, 6600}, {5800, 7200});
    writeAt(page, {1600, 6900}, {QStringLiteral("Firma diver ")});
    frame(page, {6100, 6600}, {10300, 7200});
    writeAt(page, {6200, 6900}, {QStringLiteral("Certificato Diving ")});

    page.setFontSize(ChartPoints);
    chart::drawFrame(page, chart::paperLayout(), colours.frame);
    chart::Plotter plotter(page, chart::paperLayout(), colours.profile);
    for (const logbook::Value& depth : profile) plotter.add(depth);
}

namespace {
// The page a sheet goes to when the system has no default printer: A4 with
// the unprintable edges a printer has.
QPageLayout standInPage() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 36, 18, 36), QPageLayout::Point);
}
} // namespace

double sheetPageWidth() {
    const QPrinterInfo system = QPrinterInfo::defaultPrinter();
    const QPageLayout page = system.isNull() ? standInPage() : QPrinter(system, QPrinter::HighResolution).pageLayout();
    return page.paintRect(QPageLayout::Millimeter).width() / 25.4 * ui::TwipsPerInch;
}

DiveToPrint readDiveToPrint(double pageWidth) {
    DiveToPrint dive;
    dive.dataFile = logbook::readHandOff();
    dive.fields = logbook::readDiveData(dive.dataFile);
    logbook::InFile profile(logbook::profileFileFor(dive.dataFile));
    // Values past the page's right edge cannot be seen on the sheet; they
    // are still read and checked, but not kept.
    const qsizetype kept = chart::samplesWithin(chart::paperLayout(), pageWidth);
    while (!profile.atEnd()) {
        logbook::Value v = profile.readItem();
        if (dive.profile.size() < kept)
            dive.profile.append(std::move(v));
        else
            v.toNumber(); // a text fails here as it would on the sheet
    }
    return dive;
}

QString printFailureMessage(const logbook::Failure& failure) {
    return failureMessage(failure, {.action = Action::PrintDive, .fileName = QStringLiteral("i file dell'immersione")});
}

// A byte of the name that is not UTF-8 (logbook::nameFromNative()) becomes the stand-in character.
QString pdfNameFor(const QString& dataFile) {
    return logbook::shownName(QFileInfo(dataFile).completeBaseName()) + QStringLiteral(".pdf");
}

namespace {
// Qt's PDF writer does not report a write the disk refused: a complete file
// ends with its end-of-file mark.
bool isCompletePdf(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 16) return false;
    f.seek(f.size() - 16);
    return f.read(16).contains("%%EOF");
}

// The IPP status codes (RFC 8011) the check below tells apart: the last of the successful
// ones, and a queue that takes no jobs (as cupsreject leaves it).
constexpr int IppLastSuccess = 0x0007, IppNotAcceptingJobs = 0x0506;

// The libcups that Qt's print plugin has loaded, if it has: Qt's plugin hands the finished
// page to CUPS (cupsPrintFile) as the painter ends, on this thread, and reports success
// whatever CUPS answered, so what became of the job is asked of CUPS here. Its functions are
// looked up in the library already loaded, so the program itself loads no part of the print
// system at start. Printing through a plugin without CUPS leaves nothing to ask: every
// question then has no answer.
class LoadedCups {
public:
    LoadedCups() : m_library(::dlopen("libcups.so.2", RTLD_NOW | RTLD_NOLOAD)) {}
    ~LoadedCups() {
        if (m_library) ::dlclose(m_library);
    }
    LoadedCups(const LoadedCups&) = delete;
    LoadedCups& operator=(const LoadedCups&) = delete;

    // CUPS's answer to the last request of this thread, 0 (successful-ok) when there was
    // none. CUPS keeps its last answer per thread: right after the job, that job's.
    int lastAnswer() const {
        const auto lastError = function<int (*)()>("cupsLastError");
        return lastError ? lastError() : 0;
    }

    // The queue's printer-state (RFC 8011: 3 idle, 4 processing, 5 stopped), 0 when it cannot
    // be asked. A stopped queue (as cupsdisable leaves it) still takes jobs and holds them.
    int queueState(const QString& queue) const {
        const auto namedDest = function<Dest* (*)(void*, const char*, const char*)>("cupsGetNamedDest");
        const auto option = function<const char* (*)(const char*, int, Option*)>("cupsGetOption");
        const auto freeDests = function<void (*)(int, Dest*)>("cupsFreeDests");
        if (!namedDest || !option || !freeDests) return 0;
        // Qt names a queue's instance after a slash ("queue/instance").
        const QByteArray name = QFile::encodeName(queue.section(u'/', 0, 0));
        const QByteArray instance = QFile::encodeName(queue.section(u'/', 1));
        Dest* dest = namedDest(nullptr, name.constData(), instance.isEmpty() ? nullptr : instance.constData());
        if (!dest) return 0;
        const char* state = option("printer-state", dest->optionCount, dest->options);
        const int answer = state ? std::atoi(state) : 0;
        freeDests(1, dest);
        return answer;
    }

    // The queue this user's settings name as the default printer (LPDEST, PRINTER, the
    // lpoptions files), else the server's default; empty when there is none.
    QString namedDefault() const {
        const auto getDefault = function<const char* (*)()>("cupsGetDefault");
        const char* name = getDefault ? getDefault() : nullptr;
        return name ? QFile::decodeName(name) : QString();
    }

private:
    // cups_option_t and cups_dest_t, as libcups 2 lays them out.
    struct Option {
        char* name;
        char* value;
    };
    struct Dest {
        char* name;
        char* instance;
        int isDefault;
        int optionCount;
        Option* options;
    };

    template <class F> F function(const char* name) const {
        return m_library ? reinterpret_cast<F>(::dlsym(m_library, name)) : nullptr;
    }

    void* m_library;
};

constexpr int QueueStopped = 5;

} // namespace

QString sendSheet(const ui::Surface& page, const QString& jobName, const QString& pdfFile) {
    const QPrinterInfo system = QPrinterInfo::defaultPrinter();
    if (system.isNull()) {
        // No print system to send it to: the sheet becomes a PDF file on a
        // page like the one a printer offers (A4, its unprintable edges).
        // Written beside its place under a passing name and put in place only
        // once complete: a full disk leaves no empty sheet behind, nor
        // takes an earlier one away.
        const QString partial = pdfFile + QStringLiteral(".part");
        QPrinter pdf(QPrinter::HighResolution);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        pdf.setOutputFileName(partial);
        pdf.setResolution(PrinterDotsPerInch);
        pdf.setDocName(jobName);
        pdf.setPageLayout(standInPage());
        const bool written =
            ui::printSurface(pdf, page) && isCompletePdf(partial) &&
            std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(pdfFile).constData()) == 0;
        // A default named by the user's settings (PRINTER, LPDEST, lpoptions) that the server
        // does not have leaves the system without a default: the message names it.
        QString missing = LoadedCups().namedDefault();
        if (!missing.isEmpty() && !QPrinterInfo::printerInfo(missing).isNull()) missing.clear();
        if (!written) {
            QFile::remove(partial);
            if (!missing.isEmpty())
                return QStringLiteral(" La stampante %1 non esiste e impossibile scrivere il file %2 ")
                    .arg(missing, pdfFile);
            return QStringLiteral(" Nessuna stampante predefinita e impossibile scrivere il file %1 ").arg(pdfFile);
        }
        if (!missing.isEmpty())
            return QStringLiteral(" La stampante %1 non esiste: la scheda e' nel file %2 ").arg(missing, pdfFile);
        return QStringLiteral(" Nessuna stampante predefinita: la scheda e' nel file %1 ").arg(pdfFile);
    }

    QPrinter printer(system, QPrinter::HighResolution);
    printer.setResolution(PrinterDotsPerInch);
    printer.setDocName(jobName);
    if (!ui::printSurface(printer, page))
        return QStringLiteral(" La stampante %1 non risponde: scheda non stampata ").arg(system.printerName());
    const LoadedCups cups;
    // The job's answer first: asking the queue's state is a request of its own.
    const int answer = cups.lastAnswer();
    if (answer == IppNotAcceptingJobs)
        return QStringLiteral(" La stampante %1 non accetta stampe: scheda non stampata ").arg(system.printerName());
    if (answer > IppLastSuccess)
        return QStringLiteral(" La stampante %1 ha rifiutato la stampa: scheda non stampata ")
            .arg(system.printerName());
    if (cups.queueState(system.printerName()) == QueueStopped)
        return QStringLiteral(" La stampante %1 e' ferma: la scheda sara' stampata quando ripartira' ")
            .arg(system.printerName());
    return {};
}

QString printDiveSheet(const PrinterSettings& printer, ColourScheme scheme) {
    // The whole sheet is recorded first; a failure on the way throws the
    // recording away, so a half sheet never reaches the printer.
    const double pageWidth = sheetPageWidth();
    ui::Surface page;
    page.setVisibleWidth(pageWidth);
    QString dataFile;
    try {
        const DiveToPrint dive = readDiveToPrint(pageWidth);
        dataFile = dive.dataFile;
        drawDiveSheet(page, dive.fields, dive.profile, printer, scheme);
    } catch (const logbook::Failure& failure) {
        return printFailureMessage(failure);
    }
    return sendSheet(page, logbook::shownName(QFileInfo(dataFile).completeBaseName()), pdfNameFor(dataFile));
}

} // namespace windows
