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

using ui::ControlKind;
using ui::ControlSpec;

const ui::WindowSpec Form1Frame{ui::window::Main, QStringLiteral("REGISTRO IMMERSIONI"),
                                {9615, 6405}, {45, 345}, ui::BorderStyle::Sizable,
                                QColor(224, 224, 224)};

const QColor Toolbar(192, 192, 192);

ControlSpec icon(const char* name, int left, const char* image) {
    return {.kind = ControlKind::Picture, .name = QLatin1String(name), .rect = {left, 120, 495, 495},
            .flags = ui::Border, .image = QLatin1String(image)};
}

ControlSpec blank(const char* name, int left) {
    return {.kind = ControlKind::Button, .name = QLatin1String(name), .rect = {left, 120, 495, 495}};
}

const ControlSpec Layout[] = {
    {.kind = ControlKind::Shape, .name = QStringLiteral("Shape1"), .rect = {0, 0, 9615, 1095},
     .back = Toolbar, .fore = Qt::black, .outlineWidth = 3},
    icon("Picture5", 360, ":/images/help.svg"),
    icon("Picture8", 1320, ":/images/diver.svg"),
    icon("Picture4", 2280, ":/images/newdive.svg"),
    icon("Picture1", 3240, ":/images/linechart.svg"),
    icon("Picture7", 4200, ":/images/barchart.svg"),
    icon("Picture6", 5160, ":/images/door.svg"),
    blank("Command1", 6240),
    blank("Command2", 7080),
    blank("Command3", 7920),
    blank("Command4", 8760),
    {.kind = ControlKind::Label, .name = QStringLiteral("Label1"),
     .caption = QStringLiteral(" Help         Diver       Nuova       Mostra      Analizza      Esci"
                               "            "),
     .rect = {360, 720, 9135, 255}, .back = Toolbar},
    {.kind = ControlKind::Picture, .name = QStringLiteral("Picture2"),
     .rect = {-480, 1200, 10095, 975}, .flags = ui::Border,
     .image = QStringLiteral(":/images/banner.svg")},
    {.kind = ControlKind::Line, .name = QStringLiteral("Line1"), .fore = Qt::black,
     .parent = QStringLiteral("Picture2"), .line = {480, 0, 480, 960}},
    {.kind = ControlKind::Picture, .name = QStringLiteral("Picture3"), .rect = {0, 6120, 9615, 255},
     .flags = ui::Border, .image = QStringLiteral(":/images/strip.svg")},
};

} // namespace

MainWindow::MainWindow(ui::Navigator& navigator) : ui::Form(Form1Frame, navigator) {
    setWindowIcon(programIcon());
    build(Layout);

    const struct {
        const char* picture;
        QString target;
    } links[] = {{"Picture5", ui::window::GeneralHelp}, {"Picture8", ui::window::DiverPanel},
                 {"Picture4", ui::window::DiveEntry},   {"Picture1", ui::window::DiveViewer},
                 {"Picture7", ui::window::Analysis},    {"Picture3", ui::window::DiveViewer}};
    for (const auto& link : links) {
        const QString target = link.target;
        connect(control<ui::PictureBox>(QLatin1String(link.picture)), &ui::PictureBox::clicked, this,
                [this, target] { this->navigator().show(target); });
    }
    connect(control<ui::PictureBox>(QStringLiteral("Picture6")), &ui::PictureBox::clicked, this,
            [this] { this->navigator().endProgram(); });

    connect(control<QPushButton>(QStringLiteral("Command1")), &QPushButton::clicked, this,
            [this] { ui::showMessage(this, QStringLiteral(" Prossima utility ")); });
    for (const char* name : {"Command2", "Command3", "Command4"})
        connect(control<QPushButton>(QLatin1String(name)), &QPushButton::clicked, this,
                [this] { ui::showMessage(this, QStringLiteral("Prossima utility ")); });

    QList<QWidget*> order;
    for (const char* name : {"Picture1", "Picture4", "Picture5", "Picture6", "Picture7", "Picture8",
                             "Command1", "Command2", "Command3", "Command4", "Picture2", "Picture3"}) {
        QWidget* w = control(QLatin1String(name));
        if (qobject_cast<ui::PictureBox*>(w)) w->setFocusPolicy(Qt::TabFocus);
        order.append(w);
    }
    for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    order.first()->setFocus();
}

QString sampleProfilePath() { return sampleProfilePath(QCoreApplication::applicationDirPath()); }

QString sampleProfilePath(const QString& programDir) {
    if (QFileInfo::exists(logbook::SampleProfile)) return logbook::SampleProfile;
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
