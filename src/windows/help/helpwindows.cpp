/*
 * Shows three fixed help texts, each in a window whose single button leads back to a set window. A
 * HelpPage holds all that differs between them: frame, font, starting point, lines, button and the
 * window to return to. The page functions supply these descriptions, and the create functions pair
 * each with a HelpWindow. The constructor makes the button and the text for screen readers; open()
 * then draws the lines and fits that text to them.
 */
#include "windows/help/helpwindows.h"

#include <QPushButton>

#include "ui/accessibility.h"

namespace windows {

namespace {

const QColor HelpBackground(192, 192, 192);

// The bold face the two larger help texts are written in.
const ui::FontSpec BoldHelpFont{QStringLiteral("MS Sans Serif"), 9.75, true};

// Border style and background are the same for the three windows; name, title, size and place
// vary.
ui::WindowSpec helpFrame(const QString& name, const QString& title, QSize client, QPoint place) {
    return {name, title, client, place, ui::BorderStyle::Sizable, HelpBackground};
}

} // namespace

const HelpPage& generalHelpPage() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. It copies BoldHelpFont, a constant set up at program start, so the first call
    // should not come from another file's static initialiser.
    static const HelpPage page{
        helpFrame(ui::window::GeneralHelp, QStringLiteral("Help Indicazioni generali."), {6525, 3630}, {1920, 1530}),
        BoldHelpFont,
        {0, 0},
        true,
        {
            QStringLiteral("                             ABISSOL BOOK A COSA SERVE ?"),
            QString(),
            QStringLiteral("    Il programma abissol book consente ai praticanti subacquei "),
            QStringLiteral("    di registrare e stampare i principali parametri e i grafici"),
            QStringLiteral("    relativi  alle  immersioni  effettuate,  leggendo  i  dati  "),
            QStringLiteral("    direttamente dai computer  o  facendo fede sulla propria"),
            QStringLiteral("    esperienza personale ,offrendo la possibilità di avere la "),
            QStringLiteral("    versione elettronica dei consueti libretti cartacei."),
        },
        QStringLiteral("&EXIT"),
        {2640, 3240, 1215, 255},
        ui::window::Main,
    };
    return page;
}

const HelpPage& diverHelpPage() {
    // The first line starts at the plotted point (10, 1), the later ones at the left edge. With
    // the flag false, that point is plotted before persistence is switched on. The button returns
    // to the diver panel, whose "?" button opens this page.
    static const HelpPage page{
        helpFrame(ui::window::DiverHelp, QStringLiteral("           Help cambio dati"), {3600, 3090}, {3030, 2085}),
        BoldHelpFont,
        {10, 1},
        false,
        {
            QStringLiteral("            Come cambiare dati "),
            QString(),
            QStringLiteral(" Volendo   personalizzare  i  form "),
            QStringLiteral(" del diver, basta selezionare  con"),
            QStringLiteral(" un click del mouse il    pulsante "),
            QStringLiteral(" relativo,scrivere i propri dati e "),
            QStringLiteral("      .............importante............."),
            QStringLiteral(" le   nuove  indicazioni  verranno"),
            QStringLiteral(" caricate solo dopo avere chiuso e "),
            QStringLiteral(" riavviato  di  nuovo il programma "),
            QStringLiteral("                  'abissol book'. "),
        },
        QStringLiteral("&Exit"),
        {1080, 2760, 1335, 255},
        ui::window::DiverPanel,
    };
    return page;
}

const HelpPage& entryHelpPage() {
    // The spaces inside the lines are part of the drawn text. The button returns to the dive entry
    // window, which opens this page from its Help button.
    static const HelpPage page{
        helpFrame(ui::window::EntryHelp, QStringLiteral("Help"), {3975, 2175}, {2760, 1965}),
        ui::FontSpec{}, // the window's own font
        {0, 0},
        false,
        {
            QStringLiteral("           Come operare in questo form "),
            QString(),
            QStringLiteral(" Inserisci nella  prima  parte tutti i dati che"),
            QStringLiteral(" caratterizzano l'immersione ."),
            QStringLiteral(" Prosegui poi inserendo il profilo di immersione"),
            QStringLiteral(" copiandolo  da  un  computer o facendo fede"),
            QStringLiteral(" sulla tua esperienza personale."),
            QStringLiteral(" Il programma inserira' da solo le estensioni ai"),
            QStringLiteral(" file generati."),
        },
        QStringLiteral(" &Exit"),
        {1440, 1800, 1095, 255},
        ui::window::DiveEntry,
    };
    return page;
}

HelpWindow::HelpWindow(const HelpPage& page, ui::Navigator& navigator) : ui::Form(page.frame, navigator), m_page(page) {
    // A screen reader reads the text, which is only drawn, from here, before the button.
    m_text = new ui::WrittenText(this);
    const ui::ControlSpec layout[] = {
        ui::button(QStringLiteral("Command1"), m_page.buttonCaption, m_page.buttonRect).to(Command1),
    };
    // Command1 is null until this call, so the connection has to follow it.
    build(layout);
    connect(Command1, &QPushButton::clicked, this, [this] { this->navigator().show(m_page.backTo); });
}

void HelpWindow::open() {
    ui::Surface& s = surface();
    // A window is created afresh for every open step; clearing keeps a repeated
    // call from writing the text twice.
    s.clear();
    // The font is set before the lines are written, so that they are drawn in it.
    s.setFont(m_page.font);
    // Just one of the two tests on persistentFirst succeeds, so persistence is switched on once.
    // The flag decides only whether the plotted point comes after or before that; the lines are
    // written with it on in either case.
    if (m_page.persistentFirst) s.setPersistent(true);
    s.plot(m_page.start, s.foreColor());
    if (!m_page.persistentFirst) s.setPersistent(true);
    // Every line starts where the last one left the cursor: the first at the
    // plotted point, the others at the left edge one line lower. An empty
    // line only moves the cursor down.
    for (const QString& line : m_page.lines) s.write(line);
    // Comes last, once all the lines have been written.
    m_text->fitToText();
}

// Each call makes a new window, while the page behind it is the same shared object every time.
ui::Form* createGeneralHelp(ui::Navigator& navigator) { return new HelpWindow(generalHelpPage(), navigator); }
ui::Form* createDiverHelp(ui::Navigator& navigator) { return new HelpWindow(diverHelpPage(), navigator); }
ui::Form* createEntryHelp(ui::Navigator& navigator) { return new HelpWindow(entryHelpPage(), navigator); }

} // namespace windows
