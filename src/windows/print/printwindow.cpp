#include "windows/print/printwindow.h"

#include <QPushButton>
#include <QRadioButton>

#include "ui/message.h"

namespace windows {

namespace {

using ui::ControlSpec;

const ui::WindowSpec Form10Frame{ui::window::Print, QStringLiteral("Printer Control"), {5040, 3240},
                                 {2010, 2160},      ui::BorderStyle::FixedSingle,      QColor(224, 224, 224)};

const QColor Back(224, 224, 224);

ui::FrameRow frame(const QString& name, const QString& caption, QRect rect) {
    return ui::frame(name, caption, rect, Back);
}

// A frame's heading: a label lying over the frame's top edge.
ui::LabelRow heading(const QString& name, const QString& caption, QRect rect, const QString& parent) {
    return ui::label(name, caption, rect, Back).in(parent);
}

ui::OptionRow option(const QString& name, const QString& caption, QRect rect, const QString& parent) {
    return ui::option(name, caption, rect, parent, Back);
}

ui::ButtonRow button(const QString& name, const QString& caption, QRect rect) {
    return ui::button(name, caption, rect, Back);
}

} // namespace

PrinterSettings& programPrinter() {
    static PrinterSettings printer;
    return printer;
}

PrintWindow::PrintWindow(ui::Navigator& navigator, PrinterSettings& printer)
    : ui::Form(Form10Frame, navigator), m_printer(printer) {
    // Each frame makes its option buttons one group. The headings of the
    // first two frames are labels lying over the frame's top edge.
    const ControlSpec layout[] = {
        frame("Frame1", "", {120, 120, 2175, 1575}),
        heading("Label1", " Qualità Stampa", {240, 0, 1455, 255}, "Frame1").naming({"Frame1"}),
        option("bozza", "Bozza", {120, 360, 1695, 255}, "Frame1").to(bozza),
        option("media", "Media", {120, 720, 1695, 255}, "Frame1").to(media),
        option("alta", "Alta", {120, 1080, 1695, 255}, "Frame1").to(alta),
        frame("Frame2", "", {2760, 120, 2175, 1575}),
        heading("Label2", "    Qualità testo", {240, 0, 1695, 255}, "Frame2").naming({"Frame2"}),
        option("normale", "Normale", {240, 600, 1575, 255}, "Frame2").to(normale),
        option("grassetto", "Grassetto", {240, 960, 1575, 255}, "Frame2").to(grassetto),
        frame("Frame3", "Aspetto stampa", {120, 1800, 4815, 615}),
        option("bew", "Bianco e nero", {120, 240, 1815, 255}, "Frame3").to(bew),
        option("col", "Colore", {2880, 240, 1815, 255}, "Frame3").to(col),
        button("Command1", "&Stampa", {600, 2640, 1335, 375}).to(Command1),
        button("Command2", "&Annulla", {3120, 2640, 1335, 375}).to(Command2),
    };
    build(layout);
    // An option button fills its background in its own background role, the
    // button colour; its grey is the one set as the window colour.
    for (QRadioButton* b : {bozza, media, alta, normale, grassetto, bew, col}) b->setBackgroundRole(QPalette::Window);

    // The quality and text buttons write into the printer at the click; the
    // colour buttons only change their selection, read when printing.
    const struct {
        QRadioButton* button;
        int width;
    } qualities[] = {{bozza, 1}, {media, 3}, {alta, 6}};
    for (const auto& q : qualities)
        connect(q.button, &QRadioButton::clicked, this, [this, width = q.width] { m_printer.lineWidth = width; });
    connect(normale, &QRadioButton::clicked, this, [this] { m_printer.bold = false; });
    connect(grassetto, &QRadioButton::clicked, this, [this] { m_printer.bold = true; });

    connect(Command1, &QPushButton::clicked, this, &PrintWindow::print);
    connect(Command2, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::DiveViewer); });

    setTabOrder({grassetto, Command1, Command2, alta, media, bozza, normale, bew, col});
    grassetto->setFocus();
}

ColourScheme PrintWindow::colourScheme() const {
    if (col->isChecked()) return ColourScheme::Colour;
    if (bew->isChecked()) return ColourScheme::BlackAndWhite;
    return ColourScheme::None;
}

void PrintWindow::print() {
    const QString message = printDiveSheet(m_printer, colourScheme());
    if (!message.isEmpty()) ui::showMessage(this, message);
    navigator().show(ui::window::DiveViewer);
}

ui::Form* createPrintWindow(ui::Navigator& navigator) { return new PrintWindow(navigator); }

} // namespace windows
