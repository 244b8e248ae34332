#pragma once
// The printed dive sheet: the page frame, the header box with the eleven
// texts of the dive, the signature and stamp boxes and the profile chart in
// the paper layout. The sheet is recorded on a surface in page twips (origin
// at the top-left corner of the printable area); printing renders that
// recording onto the printer in one go.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "logbook/value.h"

namespace ui {
class Surface;
}

namespace logbook {
class Failure;
}

namespace windows {

// The settings of the program's printer that the print options set when
// they are clicked and that every later print of the run uses.
struct PrinterSettings {
    int lineWidth = 1; // printer pixels, on every line, box, circle and point
    bool bold = false; // every text of the sheet
};

// The "Aspetto stampa" choice: none, "Bianco e nero" or "Colore".
enum class ColourScheme { None, BlackAndWhite, Colour };

// The two colours of the chart on paper: frame and grid, and the profile
// (sample circles and the segments between them).
struct ChartColours {
    QColor frame;
    QColor profile;
};
ChartColours chartColours(ColourScheme scheme);

// Records the whole sheet on `page` (plain twips): `fields` are the eleven
// texts of the data file in file order, `profile` the values of the profile
// file in file order. A profile value that is not a number throws
// Failure(TypeMismatch); what was recorded up to then is left on the surface
// for the caller to throw away.
void drawDiveSheet(ui::Surface& page, const QStringList& fields, const QList<logbook::Value>& profile,
                   const PrinterSettings& printer, ColourScheme scheme);

// The dive that "&Stampa" prints: the data file named in the hand-off file,
// its eleven texts and the values of its profile file.
struct DiveToPrint {
    QString dataFile;
    QStringList fields;
    QList<logbook::Value> profile;
};
// How wide the sheet's page is, in twips from the left edge of its printable
// area: the default printer's page, or the A4 page that stands in for it.
double sheetPageWidth();

// Reads "filstamp", the data file it names and that dive's profile file, in
// this order; every file is closed again. Keeps the profile values a page
// `pageWidth` twips wide shows. Throws the first Failure.
DiveToPrint readDiveToPrint(double pageWidth = sheetPageWidth());

// The message a failed print shows.
QString printFailureMessage(const logbook::Failure& failure);

// The file the sheet of `dataFile` goes to when the system has no default
// printer: its base name + ".pdf", in the working directory.
QString pdfNameFor(const QString& dataFile);

// Sends a recorded sheet to the system's default printer as one page, named
// `jobName` in the print queue. With no default printer the page is written
// to `pdfFile` instead. Returns the message to show: empty when the print
// system took the job (a queue that refuses jobs gets a message).
QString sendSheet(const ui::Surface& page, const QString& jobName, const QString& pdfFile);

// The whole print of "&Stampa": reads the dive, records its sheet and, only
// when all of it was read and drawn without failure, sends it. Returns the
// message to show: empty after a successful print.
QString printDiveSheet(const PrinterSettings& printer, ColourScheme scheme);

} // namespace windows
