#pragma once
// What the print tests share: a dive on disk ready to print, a navigator that
// records the windows shown, and readers of a printed PDF (poppler's tools).

#include <QColor>
#include <QFontInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <functional>

#include "logbook/divefiles.h"
#include "logbook/textfile.h"
#include "recordingnavigator.h"
#include "ui/navigator.h"
#include "ui/surface.h"

namespace printtest {

using RecordingNavigator = testing::RecordingNavigator;

// Eleven texts in file order: site, area, date, sea, visibility, water,
// tank at start, tank at end, maximum depth, safety stop, comments.
inline QStringList diveFields(const QString& site = QStringLiteral("Secca delle Formiche")) {
    return {site,
            QStringLiteral("Isola di Vivara"),
            QStringLiteral("14/07/2024"),
            QStringLiteral("calmo"),
            QStringLiteral("18"),
            QStringLiteral("23"),
            QStringLiteral("200"),
            QStringLiteral("60"),
            QStringLiteral("31.5"),
            QStringLiteral("S"),
            QStringLiteral("Murene e cernie sotto la parete")};
}

inline QStringList diveDepths(int count = 30) {
    QStringList cells;
    for (int i = 0; i < 30; ++i)
        cells.append(i < count ? QString::number(i < 10 ? 3 * (i + 1) : qMax(0, 30 - (i - 10) * 2)) : QString());
    return cells;
}

// The texts every printed sheet shows whatever the dive: the eleven labels,
// the signature and stamp boxes and the chart's "Time" (UTF-8).
inline constexpr const char* SheetLabels[] = {"Data immersione :",        "Località immersione :",
                                              "Zona immersione :",        "Mare calmo/agitato :",
                                              "Visibilità in acqua mt :", "Commenti uscita :",
                                              "Temperatura acqua :",      "Aria bombola inizio :",
                                              "Aria bombola fine :",      "Max profondità mt :",
                                              "Sosta sicurezza S/N :",    "Firma diver",
                                              "Certificato Diving",       "Time"};

// Saves the dive and names it in "filstamp", as a load in the viewer does.
inline void saveAndHandOff(const QString& diveName, const QStringList& fields = diveFields(),
                           const QStringList& cells = diveDepths()) {
    logbook::saveDive(diveName, fields, cells);
    logbook::writeHandOff(logbook::dataFileName(diveName));
}

// Runs a tool and returns what it wrote on its standard output; empty when it
// could not run or failed.
inline QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) return {};
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

inline int pdfPages(const QString& pdf) {
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of the page, runs of blanks made one space.
inline QString pdfText(const QString& pdf) {
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}))
        .simplified();
}

// pdffonts' table rows: name, type, encoding, emb, sub, uni, object id.
inline QStringList pdfFonts(const QString& pdf) {
    QStringList rows = QString::fromUtf8(run(QStringLiteral("pdffonts"), {pdf})).split(QLatin1Char('\n'));
    rows.removeIf([](const QString& r) {
        return r.startsWith(QLatin1String("name ")) || r.startsWith(QLatin1String("---")) || r.trimmed().isEmpty();
    });
    return rows;
}

// True when one of the PDF's fonts is `name` (a subset's "ABCDEF+" before it)
// and is embedded.
inline bool embedsFont(const QString& pdf, const QString& name) {
    for (const QString& row : pdfFonts(pdf)) {
        const QStringList cols = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cols.first().section(QLatin1Char('+'), -1) == name && cols.contains(QStringLiteral("yes"))) return true;
    }
    return false;
}

// The heights in points of the word boxes that pdftotext finds for `word`.
inline QList<double> wordHeights(const QString& pdf, const QString& word) {
    const QString xml =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    const QRegularExpression box(
        QStringLiteral("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<double> heights;
    for (auto it = box.globalMatch(xml); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(3) == word) heights.append(m.captured(2).toDouble() - m.captured(1).toDouble());
    }
    return heights;
}

// The page as a picture at `dpi`, lines drawn without smoothing so that a
// line n pixels wide covers n (or, off the pixel grid, n + 1) rows.
inline QImage renderPage(const QString& pdf, int dpi, const QString& pngRoot) {
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-aaVector"),
                                     QStringLiteral("no"), QStringLiteral("-r"), QString::number(dpi), pdf, pngRoot});
    return QImage(pngRoot + QStringLiteral(".png"));
}

inline bool isDark(QRgb c) { return qGray(c) < 128; }

// Going down column x from the top of the picture, the first dark run met
// (the top edge of the page frame): its first row and its thickness in
// pixels (0 if there is none).
struct DarkRun {
    int start = 0;
    int length = 0;
};
inline DarkRun firstDarkRun(const QImage& page, int x) {
    int y = 0;
    while (y < page.height() && !isDark(page.pixel(x, y))) ++y;
    const int start = y;
    while (y < page.height() && isDark(page.pixel(x, y))) ++y;
    return {start, y - start};
}

// True when some pixel of the page is clearly coloured, not grey.
inline bool hasColour(const QImage& page) {
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) {
            const QColor c = page.pixelColor(x, y);
            if (qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue())) > 60) return true;
        }
    return false;
}

// The font the sheet's "arial" resolves to, as PDF files name it.
inline QString sheetFontName(bool bold) {
    ui::FontSpec wanted{QStringLiteral("arial"), 10, bold};
    QString name = QFontInfo(ui::twipFont(wanted)).family().remove(QLatin1Char(' '));
    return bold ? name + QStringLiteral("-Bold") : name;
}

} // namespace printtest
