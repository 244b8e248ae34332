#pragma once
// Form10, the print window: the print quality (line width), the text weight
// and the colour scheme of the dive sheet, "&Stampa" to print the dive last
// loaded in the viewer and "&Annulla" to go back to it.

#include "ui/form.h"
#include "windows/print/divesheet.h"

class QPushButton;
class QRadioButton;

namespace windows {

// The program's printer. Its line width and text weight are written by the
// print window's option clicks and last for the whole run: also after
// "&Annulla", after a failed print, and after the print window was closed and
// opened again (which clears its option buttons, not the printer).
PrinterSettings& programPrinter();

class PrintWindow : public ui::Form {
    Q_OBJECT
public:
    // `printer` is the printer the options set and the sheet is printed
    // with; the program has one, programPrinter().
    explicit PrintWindow(ui::Navigator& navigator, PrinterSettings& printer = programPrinter());

    PrinterSettings& printer() const { return m_printer; }
    // The "Aspetto stampa" selection at this moment.
    ColourScheme colourScheme() const;

    // "&Stampa": prints the dive sheet, shows the failure message if any,
    // then brings the viewer forward in every case.
    void print();

private:
    PrinterSettings& m_printer;
    QRadioButton* bozza = nullptr;
    QRadioButton* media = nullptr;
    QRadioButton* alta = nullptr;
    QRadioButton* normale = nullptr;
    QRadioButton* grassetto = nullptr;
    QRadioButton* bew = nullptr;
    QRadioButton* col = nullptr;
    QPushButton* Command1 = nullptr; // "&Stampa"
    QPushButton* Command2 = nullptr; // "&Annulla"
};

ui::Form* createPrintWindow(ui::Navigator& navigator);

} // namespace windows
