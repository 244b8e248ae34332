#pragma once
// The three help windows: Form5 (what the logbook is for), Form8 (how to change the
// diver's data) and form9 (how to fill in the dive entry window). Each writes its fixed
// text onto its surface when it is created and has one button back to the window it
// serves; a screen reader reads the text line by line.

#include <QPointF>
#include <QStringList>

#include "ui/form.h"
#include "ui/surface.h"

class QPushButton;
namespace ui {
class WrittenText;
}

namespace windows {

// What tells one help window from another.
struct HelpPage {
    ui::WindowSpec frame;
    ui::FontSpec font;    // the font the text is written in
    QPointF start;        // where the first line begins, in twips
    bool persistentFirst; // persistent drawing switched on before the cursor is placed
    QStringList lines;    // written one per line, exactly as they stand
    QString buttonCaption;
    QRect buttonRect; // twips
    QString backTo;   // the window the button shows
};

class HelpWindow : public ui::Form {
    Q_OBJECT
public:
    HelpWindow(const HelpPage& page, ui::Navigator& navigator);
    // Writes the text, once per creation of the window.
    void open() override;

private:
    HelpPage m_page;
    QPushButton* Command1 = nullptr;
    ui::WrittenText* m_text = nullptr; // the lines, for a screen reader
};

const HelpPage& generalHelpPage(); // Form5
const HelpPage& diverHelpPage();   // Form8
const HelpPage& entryHelpPage();   // form9

ui::Form* createGeneralHelp(ui::Navigator& navigator);
ui::Form* createDiverHelp(ui::Navigator& navigator);
ui::Form* createEntryHelp(ui::Navigator& navigator);

} // namespace windows
