#include "shell/mainwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStandardPaths>

#include "chart/chart.h"
#include "shell/application.h"
#include "logbook/divefiles.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "ui/controls.h"
#include "ui/message.h"

namespace shell {

namespace {

using ui::ControlSpec;

const ui::WindowSpec Form1Frame{ui::window::Main, QStringLiteral("REGISTRO IMMERSIONI"),
                                {9615, 6405}, {45, 345}, ui::BorderStyle::Sizable,
                                QColor(224, 224, 224)};

const QColor Toolbar(192, 192, 192);

// The toolbar's squares, 495 twips at top 120.
QRect square(int left) { return {left, 120, 495, 495}; }

} // namespace

std::vector<ControlSpec> MainWindow::layout() {
    return {
        ui::shape("Shape1", {0, 0, 9615, 1095}, Toolbar, Qt::black, 3),
        ui::picture("Picture5", square(360), ":/images/help.svg", ui::Border).to(Picture5),
        ui::picture("Picture8", square(1320), ":/images/diver.svg", ui::Border).to(Picture8),
        ui::picture("Picture4", square(2280), ":/images/newdive.svg", ui::Border).to(Picture4),
        ui::picture("Picture1", square(3240), ":/images/linechart.svg", ui::Border).to(Picture1),
        ui::picture("Picture7", square(4200), ":/images/barchart.svg", ui::Border).to(Picture7),
        ui::picture("Picture6", square(5160), ":/images/door.svg", ui::Border).to(Picture6),
        ui::button("Command1", {}, square(6240)).to(Command1),
        ui::button("Command2", {}, square(7080)).to(Command2),
        ui::button("Command3", {}, square(7920)).to(Command3),
        ui::button("Command4", {}, square(8760)).to(Command4),
        ui::label("Label1",
                  " Help         Diver       Nuova       Mostra      Analizza      Esci            ",
                  {360, 720, 9135, 255}, Toolbar),
        ui::picture("Picture2", {-480, 1200, 10095, 975}, ":/images/banner.svg",
                    ui::Border)
            .to(Picture2),
        ui::line("Line1", {480, 0, 480, 960}, Qt::black, "Picture2"),
        ui::picture("Picture3", {0, 6120, 9615, 255}, ":/images/strip.svg", ui::Border)
            .to(Picture3),
    };
}

MainWindow::MainWindow(ui::Navigator& navigator) : ui::Form(Form1Frame, navigator) {
    setWindowIcon(programIcon());
    build(layout());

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
        const QString beside = QDir::cleanPath(QDir(programDir).filePath(
            QStringLiteral(ABISSOL_DATA_FROM_BIN "/") + logbook::SampleProfile));
        if (QFileInfo(beside).isFile()) return beside;
    }
    const QString installed = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral(ABISSOL_DATA_SUBDIR "/") + logbook::SampleProfile);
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
