/*
 * Builds the dive analysis window and turns the recorded profiles into a bar chart, a table of
 * litres per depth band and a total of hours. The constructor builds the controls from layout(),
 * which ties those used later to member pointers, and open() paints an empty chart. A click on
 * Command2 runs analyse(), which takes the file names from the hidden File1, computes one
 * BandMinutes from them and hands it to the bars, the spoken description and the table, so the
 * three agree. Controls are placed in twips, while the chart is drawn in the window's own units.
 */
#include "windows/analysis/analysiswindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "logbook/value.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/message.h"
#include "ui/palette.h"

namespace windows {

const QString AnalysisWindow::NothingToAnalyse = QStringLiteral(" Occorre prima registrare immersioni ");

namespace {

using ui::ControlSpec;

const ui::WindowSpec Form11Frame{ui::window::Analysis,
                                 QStringLiteral(""),
                                 {9615, 6375},
                                 {60, 360},
                                 ui::BorderStyle::Sizable,
                                 QColor(224, 224, 224),
                                 QStringLiteral("Analisi immersioni")};

const QColor Yellow(255, 255, 128);
const QColor Grey(192, 192, 192);

// Drawing scale: 9615 x 6405 units over the 9615 x 6375 twips client area.
const QSizeF DrawingUnits(9615, 6405);
// Repeats the client size given in Form11Frame; the two must change together. Across, a unit is
// one twip, but down it is slightly less: ChartBottom at 5600 lands at 5600 * 6375 / 6405, about
// 5574 twips.
const QSizeF ClientTwips(9615, 6375);

// The chart, in drawing units.
constexpr double ChartTop = 1000, ChartBottom = 5600;
constexpr double FrameLeft = 790;
constexpr double BarRowTop = 1200, BarRowStep = 400, BarHeight = 200;
constexpr double GridStep = 196;
// Counts the line at ChartLeft itself, so the last one stands 23 * 196 = 4508 units to its right.
constexpr int GridLines = 24;
constexpr double CaptionX = 250;

// Bands count from 1. Band 11 starts at 1200 + 400 * 10 = 5200 and its bar ends at 5400, still
// above ChartBottom.
double barRowTop(int band) { return BarRowTop + BarRowStep * (band - 1); }

// In twips, unlike barRowTop(). Band 11 comes out at 1680 + 240 * 10 = 4080, which leaves room for
// the total row fixed at 4440.
int tableRowTop(int band) { return 1680 + 240 * (band - 1); }

ui::LabelRow label(const QString& name, const QString& caption, QRect rect, const QColor& back,
                   unsigned flags = ui::Border) {
    return ui::label(name, caption, rect, back, flags);
}

} // namespace

// Not static, because to() ties entries to this object's members; those pointers are null until
// build() has run on the table.
std::vector<ControlSpec> AnalysisWindow::layout() {
    std::vector<ControlSpec> t;
    // The shadow of the title picture lies behind it.
    t.push_back(ui::shape("Shape2", {9240, 360, 135, 255}, Qt::black));
    t.push_back(ui::shape("Shape1", {360, 600, 9015, 135}, Qt::black));
    t.push_back(ui::line("Line2", {5640, 720, 6120, 720}, Qt::black));

    t.push_back(label("aaa", {}, {6360, 960, 735, 255}, Yellow, ui::Border | ui::AlignCenter).to(aaa));
    t.push_back(ui::label("j2", "  Immersioni effettuate", {7200, 960, 2055, 255}, Grey, ui::Border, Qt::black).to(j2));
    t.push_back(label("Label2", "  --------Aria respirata (media)------", {6360, 1320, 2895, 255}, Grey));

    const auto& bands = analysis::depthBands();
    for (int k = 1; k <= analysis::BandCount; ++k) {
        const int top = tableRowTop(k);
        // The number in the name is offset by the fixed labels: bands 1 to 11 give Label3 to
        // Label13 here and Label14 to Label24 for the "Litri" column, so the total row goes on
        // with Label25. Another band would make these names collide.
        t.push_back(label(QStringLiteral("Label%1").arg(k + 2), QLatin1String(bands[std::size_t(k - 1)].tableCaption),
                          {6360, top, 735, 255}, Yellow));
        t.push_back(
            label(QStringLiteral("aria%1").arg(k), {}, {7200, top, 1215, 255}, Qt::white, ui::Border | ui::AlignCenter)
                .to(aria[std::size_t(k - 1)]));
        t.push_back(label(QStringLiteral("Label%1").arg(k + 13), "   Litri", {8520, top, 735, 255}, Yellow));
    }
    t.push_back(label("Label25", " Totale", {6360, 4440, 735, 255}, Yellow));
    t.push_back(label("totair", {}, {7200, 4440, 1215, 255}, Qt::white, ui::Border | ui::AlignCenter).to(totair));
    t.push_back(label("Label26", "   Litri", {8520, 4440, 735, 255}, Yellow));
    t.push_back(label("totimm", {}, {6360, 5280, 1335, 255}, Yellow, ui::Border | ui::AlignCenter).to(totimm));
    t.push_back(label("Label27", " ORE", {7920, 5280, 1335, 255}, Grey, ui::Border | ui::AlignCenter));
    t.push_back(label("Mi", " Permanenza alle varie profondità (minuti)", {960, 5760, 4455, 255}, Grey,
                      ui::Border | ui::AlignCenter));

    t.push_back(ui::picture("Picture1", {240, 120, 9015, 495}, ":/images/analysis-title.svg", ui::Border)
                    .spoken("Analisi immersioni")
                    .to(Picture1));
    // The two small pictures take Tab stops: a screen reader says what they show.
    t.push_back(ui::picture("Picture2", {0, 600, 375, 375}, ":/images/analysis-corner.svg")
                    .spoken("Profondimetro")
                    .to(Picture2));
    // Only the top of this line shows; the picture cuts the rest.
    t.push_back(ui::line("Line1", {240, 360, 360, 3000}, Qt::black, "Picture2"));
    t.push_back(
        ui::picture("Picture3", {5880, 720, 375, 375}, ":/images/analysis-mark.svg").spoken("Ancora").to(Picture3));

    // The box is its own caption, over the hours below it.
    t.push_back(ui::textBox("Text1", {6360, 4920, 2895, 285}, Grey, "-------Totale tempo immersione---------")
                    .spoken("Totale tempo immersione")
                    .to(Text1));
    t.push_back(ui::button("Command2", "&Analizza", {6360, 5760, 1215, 255}, Grey).to(Command2));
    t.push_back(ui::button("Command1", "&Exit", {8040, 5760, 1215, 255}).to(Command1));
    // Never seen by the user: it serves as the list of profile files that analyse() reads.
    t.push_back(ui::fileList("File1", analysis::ProfilePattern, {120, 6120, 1935, 225}, {}, ui::Hidden).to(File1));
    return t;
}

AnalysisWindow::AnalysisWindow(ui::Navigator& navigator) : ui::Form(Form11Frame, navigator) {
    surface().setScale(DrawingUnits, ClientTwips);
    // Must come before the lines below, which use File1, the buttons and the pictures through the
    // pointers it fills.
    build(layout());
    File1->refresh();
    // From the band captions left of the frame and "Metri" above it to "Time"; named as the
    // label under it, and described after each run as the labels beside it show theirs.
    m_chart =
        new ui::ChartArea(this, {240, 740, 5400, 4840}, QStringLiteral("Permanenza alle varie profondità (minuti)"));

    // Needs this->, since a plain navigator would name the constructor's parameter, which the
    // lambda does not capture.
    connect(Command1, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::Main); });
    connect(Command2, &QPushButton::clicked, this, &AnalysisWindow::analyse);
    // textEdited is emitted for the user's typing and not for setText(), so text set by code
    // leaves j2 alone.
    connect(Text1, &QLineEdit::textEdited, j2, &QLabel::clear);

    // The pictures are decoration: reached by Tab, but a click does nothing.
    for (ui::PictureBox* p : {Picture1, Picture2, Picture3}) p->setFocusPolicy(Qt::TabFocus);
    setTabOrder({Command1, Command2, Picture1, Text1, Picture2, Picture3});
    Command1->setFocus();
}

void AnalysisWindow::open() {
    ui::Surface& s = surface();
    s.clear();
    s.setPersistent(true);
    drawEmptyChart();
}

// Leaves the line width at 1, which drawBars() then uses for its boxes.
void AnalysisWindow::drawGrid() {
    ui::Surface& s = surface();
    s.setLineWidth(1);
    for (int j = 0; j < GridLines; ++j) {
        const double x = analysis::ChartLeft + GridStep * j;
        s.line({x, ChartBottom}, {x, ChartTop}, ui::paletteColor(ui::Palette::Blue));
    }
}

// Leaves the line width at 3, so whoever draws thin lines afterwards has to set it back, as
// drawEmptyChart() does.
void AnalysisWindow::drawFrame() {
    ui::Surface& s = surface();
    const QColor blue = ui::paletteColor(ui::Palette::Blue);
    const double right = analysis::ChartRight;
    s.setLineWidth(3);
    s.line({FrameLeft, ChartTop}, {right, ChartTop}, blue);
    s.line({right, ChartTop}, {right, ChartBottom}, blue);
    s.line({right, ChartBottom}, {FrameLeft, ChartBottom}, blue);
    s.line({FrameLeft, ChartBottom}, {FrameLeft, ChartTop}, blue);
}

void AnalysisWindow::drawEmptyChart() {
    ui::Surface& s = surface();
    const QColor blue = ui::paletteColor(ui::Palette::Blue);
    const QColor lightGrey = ui::paletteColor(ui::Palette::LightGrey);
    s.setLineWidth(1);
    // The filled background goes first, because everything drawn before it inside the chart would
    // be covered.
    s.box({analysis::ChartLeft, ChartTop}, {analysis::ChartRight, ChartBottom}, ui::paletteColor(ui::Palette::DarkGrey),
          true);
    for (int k = 1; k <= analysis::BandCount; ++k) {
        // The guide line runs through the middle of the bar's row: 1300 for band 1, whose bar
        // spans 1200 to 1400 and later covers the line as far as it reaches.
        const double y = barRowTop(k) + BarHeight / 2;
        s.line({analysis::ChartLeft, y}, {analysis::ChartRight, y}, blue);
    }
    drawGrid();
    drawFrame();
    s.setLineWidth(1);
    // Stays in force after this method; drawBars() sets no size of its own and writes its minutes
    // with this one.
    s.setFontSize(6);
    const auto& bands = analysis::depthBands();
    for (int k = 1; k <= analysis::BandCount; ++k) {
        // write() takes no position: the point plotted just before it fixes where the text goes.
        s.plot({CaptionX, barRowTop(k)}, lightGrey);
        s.write(QLatin1String(bands[std::size_t(k - 1)].chartCaption));
    }
    s.plot({390, 750}, lightGrey);
    s.write(QStringLiteral("Metri"));
    s.plot({5450, 750}, lightGrey);
    s.write(QStringLiteral("Time"));
}

// Expects drawEmptyChart() to have run just before. Bars are scaled against the longest band, so
// their lengths compare bands within one run, not one run with another. The grid is drawn before
// the bars so that they cover it, and the frame last so that its thick edge lies over any bar that
// touches it.
void AnalysisWindow::drawBars(const analysis::BandMinutes& result) {
    ui::Surface& s = surface();
    const QColor yellow = ui::paletteColor(ui::Palette::Yellow);
    const qint64 maximum = result.maximum();
    drawGrid();
    for (int k = 1; k <= analysis::BandCount; ++k) {
        const qint64 minutes = result.band(k);
        const double y = barRowTop(k);
        const double end = analysis::barEnd(minutes, maximum);
        s.box({analysis::ChartLeft, y}, {end, y + BarHeight}, yellow, true);
        // The figure starts left of the bar's end by an offset that depends on the minutes it
        // shows.
        s.plot({end - analysis::labelOffset(minutes), y}, yellow);
        s.write(logbook::writtenNumber(double(minutes)));
    }
    drawFrame();
}

// Names every band, including those with no minutes, so the listener hears the same rows the chart
// shows. The captions are trimmed because their padding serves the drawing.
QString AnalysisWindow::spokenBands(const analysis::BandMinutes& result) {
    const auto& bands = analysis::depthBands();
    QStringList said;
    for (int k = 1; k <= analysis::BandCount; ++k)
        said.append(QStringLiteral("%1 metri: %2 minuti")
                        .arg(QLatin1String(bands[std::size_t(k - 1)].chartCaption).trimmed())
                        .arg(result.band(k)));
    return said.join(QStringLiteral("; ")) + QLatin1Char('.');
}

void AnalysisWindow::fillTable(const analysis::BandMinutes& result) {
    aaa->setText(QString::number(result.profileCount));
    qint64 total = 0;
    for (int k = 1; k <= analysis::BandCount; ++k) {
        const qint64 litres = analysis::airLitres(k, result.band(k));
        aria[k - 1]->setText(QString::number(litres));
        // Adds up the whole litres as displayed, so the total always matches the sum of the rows
        // above it.
        total += litres;
    }
    totair->setText(QString::number(total));
    totimm->setText(logbook::captionNumber(analysis::totalHours(result)));
}

void AnalysisWindow::analyse() {
    // The logbook may have changed since the window opened: list it afresh.
    File1->refresh();
    const QStringList profiles = File1->names();
    // Tested before anything is cleared, so the chart and table of an earlier run stay in place.
    if (profiles.isEmpty()) {
        ui::showMessage(this, NothingToAnalyse);
        return;
    }
    // Computed before the surface is cleared, so the old chart is not touched until the new
    // figures are ready.
    const analysis::BandMinutes result = analysis::analyseProfiles(profiles);

    // Each run starts from a fresh empty chart, so no bar or label of an
    // earlier run shows through where the new ones are shorter.
    ui::Surface& s = surface();
    s.clear();
    drawEmptyChart();
    drawBars(result);
    m_chart->describe(spokenBands(result));
    fillTable(result);
}

// The window is created on the heap and handed to the caller; nothing here keeps or deletes it.
ui::Form* createAnalysisWindow(ui::Navigator& navigator) { return new AnalysisWindow(navigator); }

} // namespace windows
