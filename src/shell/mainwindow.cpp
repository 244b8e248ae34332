#include "shell/mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

#include "chart/chart.h"
#include "logbook/divefiles.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "shell/application.h"
#include "ui/controls.h"
#include "ui/message.h"

namespace shell {

namespace {

using ui::ControlSpec;

const ui::WindowSpec Form1Frame{
    ui::window::Main,     QStringLiteral("REGISTRO IMMERSIONI"), {9615, 6405}, {45, 345}, ui::BorderStyle::Sizable,
    QColor(224, 224, 224)};

const QColor Toolbar(192, 192, 192);

// The toolbar's squares, 495 twips at top 120.
QRect square(int left) { return {left, 120, 495, 495}; }

} // namespace

std::vector<ControlSpec> MainWindow::layout() {
    return {
        ui::shape("Shape1", {0, 0, 9615, 1095}, Toolbar, Qt::black, 3),
        // Each picture is called by the word under it.
        ui::picture("Picture5", square(360), ":/images/help.svg", ui::Border).spoken("Help").to(Picture5),
        ui::picture("Picture8", square(1320), ":/images/diver.svg", ui::Border).spoken("Diver").to(Picture8),
        ui::picture("Picture4", square(2280), ":/images/newdive.svg", ui::Border).spoken("Nuova").to(Picture4),
        ui::picture("Picture1", square(3240), ":/images/linechart.svg", ui::Border).spoken("Mostra").to(Picture1),
        ui::picture("Picture7", square(4200), ":/images/barchart.svg", ui::Border).spoken("Analizza").to(Picture7),
        ui::picture("Picture6", square(5160), ":/images/door.svg", ui::Border).spoken("Esci").to(Picture6),
        ui::button("Command1", {}, square(6240)).spoken("Prossima utility 1").to(Command1),
        ui::button("Command2", {}, square(7080)).spoken("Prossima utility 2").to(Command2),
        ui::button("Command3", {}, square(7920)).spoken("Prossima utility 3").to(Command3),
        ui::button("Command4", {}, square(8760)).spoken("Prossima utility 4").to(Command4),
        ui::label("Label1", " Help         Diver       Nuova       Mostra      Analizza      Esci            ",
                  {360, 720, 9135, 255}, Toolbar)
            .to(Label1),
        ui::picture("Picture2", {-480, 1200, 10095, 975}, ":/images/banner.svg", ui::Border)
            .spoken("Abissol Book")
            .to(Picture2),
        ui::line("Line1", {480, 0, 480, 960}, Qt::black, "Picture2"),
        // The strip leads where "Mostra" does.
        ui::picture("Picture3", {0, 6120, 9615, 255}, ":/images/strip.svg", ui::Border).spoken("Mostra").to(Picture3),
    };
}

namespace {

// The words of a caption and where each begins, in characters.
struct Word {
    qsizetype start;
    QString text;
};

QList<Word> wordsOf(const QString& caption) {
    QList<Word> out;
    for (qsizetype i = 0; i < caption.size();) {
        if (caption.at(i).isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < caption.size() && !caption.at(i).isSpace()) ++i;
        out.append({start, caption.mid(start, i - start)});
    }
    return out;
}

// The middle of each word of `caption` in `font`, from the text's left edge.
QList<qreal> wordMiddles(const QString& caption, const QFont& font) {
    const QFontMetricsF m(font);
    QList<qreal> out;
    for (const Word& w : wordsOf(caption))
        out.append(m.horizontalAdvance(caption.left(w.start)) + m.horizontalAdvance(w.text) / 2);
    return out;
}

} // namespace

// The caption's spaces were counted for the classic dialog face; in the face
// the desktop gives, the words drift away from their pictures. Two spacings
// of the label's own font bring the words' middles closest to the pictures'
// middles (least squares), so the caption's text stays as it is: the spacing
// of every character and the word spacing (which Qt adds once for each run of
// blanks, not for each blank). How far each moves a word is measured in the
// resolved font, not assumed.
void spaceWordsUnder(QLabel* label, const QList<qreal>& middles) {
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setWordSpacing(0);
    QFont byLetter = font, byWord = font;
    byLetter.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    byWord.setWordSpacing(1);
    const QString caption = label->text();
    const QList<qreal> at0 = wordMiddles(caption, font), letter = wordMiddles(caption, byLetter),
                       word = wordMiddles(caption, byWord);
    // Where the label's text begins, in its parent's pixels.
    const qreal origin = label->x() + label->contentsRect().left() + label->margin() + qMax(0, label->indent());
    // The normal equations of moved = l * letter + w * word for the misses.
    qreal ll = 0, lw = 0, ww = 0, lm = 0, wm = 0;
    for (qsizetype i = 0; i < qMin(at0.size(), middles.size()); ++i) {
        const qreal l = letter[i] - at0[i], w = word[i] - at0[i];
        const qreal miss = middles[i] - origin - at0[i];
        ll += l * l;
        lw += l * w;
        ww += w * w;
        lm += l * miss;
        wm += w * miss;
    }
    const qreal det = ll * ww - lw * lw;
    if (qFuzzyIsNull(det)) return; // fewer than two words: nothing to fit
    font.setLetterSpacing(QFont::AbsoluteSpacing, (lm * ww - wm * lw) / det);
    font.setWordSpacing((wm * ll - lm * lw) / det);
    label->setFont(font);
}

MainWindow::MainWindow(ui::Navigator& navigator) : ui::Form(Form1Frame, navigator) {
    setWindowIcon(programIcon());
    build(layout());
    QList<qreal> middles;
    for (const ui::PictureBox* p : {Picture5, Picture8, Picture4, Picture1, Picture7, Picture6})
        middles.append(p->x() + p->width() / 2.0);
    spaceWordsUnder(Label1, middles);

    const struct {
        ui::PictureBox* picture;
        QString target;
    } links[] = {{Picture5, ui::window::GeneralHelp}, {Picture8, ui::window::DiverPanel},
                 {Picture4, ui::window::DiveEntry},   {Picture1, ui::window::DiveViewer},
                 {Picture7, ui::window::Analysis},    {Picture3, ui::window::DiveViewer}};
    for (const auto& link : links)
        connect(link.picture, &ui::PictureBox::clicked, this,
                [this, target = link.target] { this->navigator().show(target); });
    connect(Picture6, &ui::PictureBox::clicked, this, [this] { this->navigator().endProgram(); });

    connect(Command1, &QPushButton::clicked, this,
            [this] { ui::showMessage(this, QStringLiteral(" Prossima utility ")); });
    for (QPushButton* b : {Command2, Command3, Command4})
        connect(b, &QPushButton::clicked, this, [this] { ui::showMessage(this, QStringLiteral("Prossima utility ")); });

    // The pictures are reached by Tab as the buttons are.
    for (ui::PictureBox* p : {Picture1, Picture2, Picture3, Picture4, Picture5, Picture6, Picture7, Picture8})
        p->setFocusPolicy(Qt::TabFocus);
    setTabOrder({Picture1, Picture4, Picture5, Picture6, Picture7, Picture8, Command1, Command2, Command3, Command4,
                 Picture2, Picture3});
    Picture1->setFocus();
}

QString sampleProfilePath() { return sampleProfilePath(QCoreApplication::applicationDirPath()); }

QString sampleProfilePath(const QString& programDir) {
    // "NAPOLI.NUM" too, as copied from Windows.
    const QString here = logbook::existingName(logbook::SampleProfile);
    if (QFileInfo::exists(here)) return here;
    // The copy installed with this very program comes first, whatever the
    // prefix; then the data folders of the desktop.
    if (!programDir.isEmpty()) {
        const QString beside = QDir::cleanPath(
            QDir(programDir).filePath(QStringLiteral(ABISSOL_DATA_FROM_BIN "/") + logbook::SampleProfile));
        if (QFileInfo(beside).isFile()) return beside;
    }
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral(ABISSOL_DATA_SUBDIR "/") + logbook::SampleProfile);
    return installed.isEmpty() ? logbook::SampleProfile : installed;
}

void MainWindow::open() {
    ui::Surface& s = surface();
    s.clear();
    s.setPersistent(true);
    chart::drawFrame(s, chart::mainWindowLayout());
    chart::Plotter plotter(s, chart::mainWindowLayout());
    // The sample is only an example: whatever could be drawn stays, and a
    // missing or damaged file never keeps the program from starting.
    try {
        logbook::InFile profile(sampleProfilePath());
        while (!profile.atEnd()) plotter.add(profile.readItem());
    } catch (const logbook::Failure&) {
    }
}

ui::Form* createMainWindow(ui::Navigator& navigator) { return new MainWindow(navigator); }

} // namespace shell
