#include "windows/viewer/viewerwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "chart/chart.h"
#include "logbook/divefiles.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "ui/accessibility.h"
#include "ui/controls.h"
#include "ui/message.h"
#include "windows/common/divefields.h"
#include "windows/common/messages.h"

namespace windows {

namespace {

using ui::ControlSpec;

const ui::WindowSpec Form7Frame{ui::window::DiveViewer,
                                QStringLiteral("Pannello visualizzazione immersioni registrate"),
                                {9615, 6390},
                                {45, 345},
                                ui::BorderStyle::Sizable,
                                QColor(224, 224, 224)};

// Where the viewer puts the boxes a loaded dive's texts go into.
const DiveFieldColumns FieldColumns{
    .left = {.top = 120, .labelLeft = 120, .labelWidth = 1935, .boxLeft = 2160, .boxWidth = 1095, .wideBoxWidth = 3255},
    .right = {.top = 120, .labelLeft = 6120, .labelWidth = 2055, .boxLeft = 8280, .boxWidth = 975, .wideBoxWidth = 975},
    .comment =
        {.top = 1920, .labelLeft = 120, .labelWidth = 1935, .boxLeft = 2160, .boxWidth = 7335, .wideBoxWidth = 7335},
};

} // namespace

std::vector<ControlSpec> DiveViewerWindow::layout() {
    std::vector<ControlSpec> t;
    addDiveFieldRows(t, FieldColumns, DiveFieldWindow::Viewer, m_fields);
    t.push_back(ui::label("Label12", " Elenco immersioni", {120, 6000, 1695, 255}, DiveLabelBack, ui::Border)
                    .naming({"nomefile"}));
    t.push_back(
        ui::fileList("nomefile", logbook::DataFilePattern, {1920, 6000, 2295, 225}, QColor(0, 0, 255)).to(nomefile));
    t.push_back(ui::button("Command2", " &Carica", {4560, 6000, 975, 255}).to(Command2));
    t.push_back(ui::button("Command4", "&Elimina", {5880, 6000, 975, 255}).to(Command4));
    t.push_back(ui::button("Command3", "&Stampa", {7200, 6000, 975, 255}).to(Command3));
    t.push_back(ui::button("Command1", "&Exit", {8520, 6000, 975, 255}).to(Command1));
    return t;
}

DiveViewerWindow::DiveViewerWindow(ui::Navigator& navigator) : ui::Form(Form7Frame, navigator) {
    ui::Surface& s = surface();
    s.setScale({9615, 6405}, {9615, 6390});
    // The profile's circles take the window's fill.
    s.setFillStyle(ui::FillStyle::Solid);
    s.setFillColor(QColor(255, 0, 0));

    build(layout());
    // Between the boxes and the bottom row, from "mt" above the frame to "Time" under it.
    m_chart = new ui::ChartArea(this, {0, 2190, 9615, 3800}, QStringLiteral("Profilo immersione"));

    connect(Command2, &QPushButton::clicked, this, &DiveViewerWindow::loadDive);
    connect(Command4, &QPushButton::clicked, this, &DiveViewerWindow::deleteDive);
    connect(Command3, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::Print); });
    connect(Command1, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::Main); });

    // Tab goes from "&Exit" up the boxes from the comment, the date last.
    using enum logbook::DiveField;
    const auto box = [this](logbook::DiveField f) { return m_fields[std::size_t(logbook::index(f))]; };
    const QList<QWidget*> order{Command1,         box(Comment),       box(SafetyStop),  box(MaxDepth),
                                box(PressureEnd), box(PressureStart), box(Temperature), box(Visibility),
                                box(Sea),         box(Zone),          box(Site),        box(Date),
                                Command2,         Command3,           Command4,         nomefile};
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    Command1->setFocus();
}

// Draws over whatever is on the surface; a caller that wants the old profile gone has to clear
// first, as loadDive() does.
void DiveViewerWindow::drawEmptyChart() {
    ui::Surface& s = surface();
    s.setPersistent(true);
    chart::drawFrame(s, chart::viewerLayout());
}

void DiveViewerWindow::open() {
    drawEmptyChart();
    nomefile->refresh();
}

void DiveViewerWindow::loadDive() {
    for (QLineEdit* box : m_fields) box->clear();
    Action action = Action::LoadDive;
    // What the chart shows once it is drawn anew, said for a screen reader: the depths the
    // surface keeps, as many as it can show.
    bool redrawn = false;
    QList<logbook::Value> plotted;
    const qsizetype shown = chart::samplesWithin(chart::viewerLayout(), surface().visibleWidth());
    const auto describeChart = [&] {
        if (redrawn) m_chart->describe(chart::spokenProfile(plotted));
    };
    try {
        const QString dataFile = nomefile->selectedName();
        const QStringList texts = logbook::readDiveData(dataFile);
        for (int i = 0; i < logbook::DiveFieldCount; ++i) ui::showText(m_fields[std::size_t(i)], texts.value(i));

        surface().clear();
        drawEmptyChart();
        redrawn = true;

        // "PROVA.GRF" beside "prova.dat" too, as copied from Windows.
        const QString profileFile = logbook::profileFileFor(dataFile);
        logbook::InFile profile(profileFile);
        chart::Plotter plotter(surface(), chart::viewerLayout());
        while (!profile.atEnd()) {
            const logbook::Value depth = profile.readItem();
            try {
                plotter.add(depth);
            } catch (const logbook::Failure& failure) {
                throw logbook::Failure(failure.code(), profileFile);
            }
            if (plotted.size() < shown) plotted.append(depth);
        }
        describeChart();

        // "filstamp" holds the name in Windows-1252, or its bytes (logbook::handOffText()).
        if (!logbook::handOffText(dataFile)) throw logbook::Failure(logbook::Unencodable, dataFile, 0);
        // The dive is loaded; what fails from here on is the writing of "filstamp".
        action = Action::WriteHandOff;
        logbook::writeHandOff(dataFile);
    } catch (const logbook::Failure& failure) {
        describeChart();
        ui::showMessage(this, failureMessage(failure, {.action = action}));
    }
}

void DiveViewerWindow::deleteDive() {
    try {
        // Both files to the user's Trash, from where a file manager can restore them (deleted
        // where the Trash cannot take them), as one change of the logbook.
        logbook::deleteDive(nomefile->selectedName());
        nomefile->refresh();
    } catch (const logbook::Failure& failure) {
        ui::showMessage(this, failureMessage(failure, {.action = Action::DeleteDive}));
    }
}

ui::Form* createDiveViewerWindow(ui::Navigator& navigator) { return new DiveViewerWindow(navigator); }

} // namespace windows
