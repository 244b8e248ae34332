#include "windows/viewer/viewerwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <vector>

#include "chart/chart.h"
#include "logbook/divefiles.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "ui/controls.h"
#include "ui/message.h"

namespace windows {

namespace {

using ui::ControlKind;
using ui::ControlSpec;

const ui::WindowSpec Form7Frame{ui::window::DiveViewer, QStringLiteral("Pannello visualizzazione immersioni registrate"), {9615, 6390}, {45, 345},
                                ui::BorderStyle::Sizable, QColor(224, 224, 224)};

const QColor LabelBack(255, 255, 224);

// The boxes in file order: box, caption, label and box rectangles.
struct Field {
    const char* box;
    const char* caption;
    QRect label;
    QRect rect;
};

const Field Fields[logbook::DiveFieldCount] = {
    {"locin", " Localita' immersione", {120, 120, 1935, 255}, {2160, 120, 3255, 285}},
    {"zonin", " Zona immersione", {120, 480, 1935, 255}, {2160, 480, 3255, 285}},
    {"datin", " Data Immersione", {120, 840, 1935, 255}, {2160, 840, 1095, 285}},
    {"marin", " Mare/calmo,agitato", {120, 1200, 1935, 255}, {2160, 1200, 1095, 285}},
    {"visin", " Visibilita' in acqua mt", {120, 1560, 1935, 255}, {2160, 1560, 1095, 285}},
    {"temin", " Temperatura acqua", {6120, 120, 2055, 255}, {8280, 120, 975, 285}},
    {"arin", " Aria bombola inizio A", {6120, 480, 2055, 255}, {8280, 480, 975, 285}},
    {"ari", " Aria bombola fine A", {6120, 840, 2055, 255}, {8280, 840, 975, 285}},
    {"maxin", " Max profondita' mt", {6120, 1200, 2055, 255}, {8280, 1200, 975, 285}},
    {"sosin", " Sosta sicurezza S/N", {6120, 1560, 2055, 255}, {8280, 1560, 975, 285}},
    {"conin", " Commenti immersione", {120, 1920, 1935, 255}, {2160, 1920, 7335, 285}},
};

ControlSpec label(QString name, QString caption, QRect rect) {
    return {.kind = ControlKind::Label, .name = std::move(name), .caption = std::move(caption),
            .rect = rect, .back = LabelBack, .flags = ui::Border};
}

std::vector<ControlSpec> makeLayout() {
    std::vector<ControlSpec> t;
    for (int i = 0; i < logbook::DiveFieldCount; ++i) {
        const Field& f = Fields[i];
        t.push_back(label(QStringLiteral("Label%1").arg(i + 1), QLatin1String(f.caption), f.label));
        t.push_back({.kind = ControlKind::TextBox, .name = QLatin1String(f.box), .rect = f.rect});
    }
    t.push_back(label(QStringLiteral("Label12"), QStringLiteral(" Elenco immersioni"), {120, 6000, 1695, 255}));
    t.push_back({.kind = ControlKind::FileList, .name = QStringLiteral("nomefile"),
                 .caption = QStringLiteral("*.dat"), .rect = {1920, 6000, 2295, 225},
                 .fore = QColor(0, 0, 255)});
    t.push_back({.kind = ControlKind::Button, .name = QStringLiteral("Command2"),
                 .caption = QStringLiteral(" &Carica"), .rect = {4560, 6000, 975, 255}});
    t.push_back({.kind = ControlKind::Button, .name = QStringLiteral("Command4"),
                 .caption = QStringLiteral("&Elimina"), .rect = {5880, 6000, 975, 255}});
    t.push_back({.kind = ControlKind::Button, .name = QStringLiteral("Command3"),
                 .caption = QStringLiteral("&Stampa"), .rect = {7200, 6000, 975, 255}});
    t.push_back({.kind = ControlKind::Button, .name = QStringLiteral("Command1"),
                 .caption = QStringLiteral("&Exit"), .rect = {8520, 6000, 975, 255}});
    return t;
}

} // namespace

DiveViewerWindow::DiveViewerWindow(ui::Navigator& navigator) : ui::Form(Form7Frame, navigator) {
    ui::Surface& s = surface();
    s.setScale({9615, 6405}, {9615, 6390});
    // The profile's circles take the window's fill.
    s.setFillStyle(ui::FillStyle::Solid);
    s.setFillColor(QColor(255, 0, 0));

    build(makeLayout());

    QLineEdit** fields[logbook::DiveFieldCount] = {&locin, &zonin, &datin, &marin, &visin, &temin,
                                                   &arin, &ari, &maxin, &sosin, &conin};
    for (int i = 0; i < logbook::DiveFieldCount; ++i)
        *fields[i] = control<QLineEdit>(QLatin1String(Fields[i].box));
    nomefile = control<ui::FileListBox>(QStringLiteral("nomefile"));
    Command1 = control<QPushButton>(QStringLiteral("Command1"));
    Command2 = control<QPushButton>(QStringLiteral("Command2"));
    Command3 = control<QPushButton>(QStringLiteral("Command3"));
    Command4 = control<QPushButton>(QStringLiteral("Command4"));

    connect(Command2, &QPushButton::clicked, this, &DiveViewerWindow::loadDive);
    connect(Command4, &QPushButton::clicked, this, &DiveViewerWindow::deleteDive);
    connect(Command3, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::Print); });
    connect(Command1, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::Main); });

    const QList<QWidget*> order{Command1, conin, sosin,    maxin,    ari,      arin,     temin, visin,
                                marin,    zonin, locin,    datin,    Command2, Command3, Command4, nomefile};
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    Command1->setFocus();
}

void DiveViewerWindow::drawEmptyChart() {
    ui::Surface& s = surface();
    s.setPersistent(true);
    chart::drawFrame(s, chart::viewerLayout());
}

void DiveViewerWindow::open() {
    drawEmptyChart();
    nomefile->refresh();
}

QList<QLineEdit*> DiveViewerWindow::boxes() const {
    return {locin, zonin, datin, marin, visin, temin, arin, ari, maxin, sosin, conin};
}

QString DiveViewerWindow::failureMessage(const logbook::Failure& failure, Action action) {
    if (logbook::isClassicFileFailure(failure.code())) return QStringLiteral(" Scegli il file con il mouse ");
    switch (failure.code()) {
    case logbook::TypeMismatch:
        return QStringLiteral(" Il profilo %1 %2 ").arg(failure.fileName(), logbook::failureReason(failure.code()));
    case logbook::Unencodable:
        return QStringLiteral(" Il nome %1 contiene un carattere che la stampa non puo' ricevere ")
            .arg(failure.fileName());
    default:
        return logbook::failureMessage(action == Action::Load ? QStringLiteral("caricare")
                                                              : QStringLiteral("eliminare"),
                                       failure.fileName(), failure.code());
    }
}

void DiveViewerWindow::loadDive() {
    for (QLineEdit* box : boxes()) box->clear();
    try {
        const QString dataFile = nomefile->selectedName();
        const QStringList texts = logbook::readDiveData(dataFile);
        const QList<QLineEdit*> shown = boxes();
        for (int i = 0; i < logbook::DiveFieldCount; ++i) ui::showText(shown[i], texts.value(i));

        surface().clear();
        drawEmptyChart();

        const QString profileFile = logbook::profileNameFor(dataFile);
        logbook::InFile profile(profileFile);
        chart::Plotter plotter(surface(), chart::viewerLayout());
        while (!profile.atEnd()) {
            const logbook::Value depth = profile.readItem();
            try {
                plotter.add(depth);
            } catch (const logbook::Failure& failure) {
                throw logbook::Failure(failure.code(), profileFile);
            }
        }

        const QString handedOn = nomefile->selectedName();
        if (logbook::firstUnencodable(handedOn) >= 0)
            throw logbook::Failure(logbook::Unencodable, handedOn, 0);
        logbook::writeHandOff(handedOn);
    } catch (const logbook::Failure& failure) {
        ui::showMessage(this, failureMessage(failure, Action::Load));
    }
}

void DiveViewerWindow::deleteDive() {
    try {
        const QString dataFile = nomefile->selectedName();
        logbook::deleteFile(dataFile);
        logbook::deleteFile(logbook::profileNameFor(dataFile));
        nomefile->refresh();
    } catch (const logbook::Failure& failure) {
        ui::showMessage(this, failureMessage(failure, Action::Delete));
    }
}

ui::Form* createDiveViewerWindow(ui::Navigator& navigator) { return new DiveViewerWindow(navigator); }

} // namespace windows
