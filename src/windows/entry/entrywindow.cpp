#include "windows/entry/entrywindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <vector>

#include "logbook/divefiles.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "ui/message.h"

namespace windows {

namespace {

using ui::ControlKind;
using ui::ControlSpec;

const ui::WindowSpec Form6Frame{ui::window::DiveEntry, QStringLiteral("PANNELLO REGISTRAZIONE DATI IMMERSIONE"), {9615, 6435}, {30, 315},
                                ui::BorderStyle::Sizable, QColor(224, 224, 224)};

const QColor LabelBack(255, 255, 224);

// The descriptive fields in file order: box, caption, label and box rectangles.
struct Field {
    const char* box;
    const char* caption;
    QRect label;
    QRect rect;
};

const Field Fields[logbook::DiveFieldCount] = {
    {"locim", " Localita' immersione", {600, 240, 2055, 255}, {2760, 240, 3015, 285}},
    {"zonim", " Zona immersione", {600, 600, 2055, 255}, {2760, 600, 3015, 285}},
    {"datim", " Data Immersione", {600, 960, 2055, 255}, {2760, 960, 1095, 285}},
    {"marim", " Mare/calmo,agitato", {600, 1320, 2055, 255}, {2760, 1320, 1095, 285}},
    {"visim", " Visibilita' in acqua mt", {600, 1680, 2055, 255}, {2760, 1680, 1095, 285}},
    {"temim", " Temperatura acqua", {6240, 240, 2055, 255}, {8400, 240, 735, 285}},
    {"arini", " Aria bombola inizio A", {6240, 600, 2055, 255}, {8400, 600, 735, 285}},
    {"arifi", " Aria bombola fine A", {6240, 960, 2055, 255}, {8400, 960, 735, 285}},
    {"maxim", " Max profondita' mt", {6240, 1320, 2055, 255}, {8400, 1320, 735, 285}},
    {"sosim", " Sosta sicurezza S/N", {6240, 1680, 2055, 255}, {8400, 1680, 735, 285}},
    {"consim", "     Commenti immersione", {120, 2400, 2535, 255}, {2760, 2400, 6735, 285}},
};

QString cellName(int k) { return QStringLiteral("mt(%1)").arg(k); }

// The grid's second row starts at minute 48 (cell 15).
QPoint cellPlace(int k) { return {720 + 600 * (k % 15), k < 15 ? 4560 : 5400}; }

ControlSpec label(QString name, QString caption, QRect rect, unsigned flags = ui::NoFlags) {
    return {.kind = ControlKind::Label, .name = std::move(name), .caption = std::move(caption),
            .rect = rect, .back = LabelBack, .flags = ui::Border | flags};
}

std::vector<ControlSpec> makeLayout() {
    std::vector<ControlSpec> t;
    for (int i = 0; i < logbook::DiveFieldCount; ++i) {
        const Field& f = Fields[i];
        t.push_back(label(QStringLiteral("Label%1").arg(i + 1), QLatin1String(f.caption), f.label));
        t.push_back({.kind = ControlKind::TextBox, .name = QLatin1String(f.box), .rect = f.rect});
    }

    t.push_back({.kind = ControlKind::Label, .name = QStringLiteral("Label12"),
                 .caption = QString(56, QLatin1Char(' ')) + QStringLiteral("Caricamento profilo immersione"),
                 .rect = {120, 3360, 9375, 255}, .back = QColor(0, 0, 255),
                 .fore = QColor(255, 255, 0), .flags = ui::Border});
    t.push_back(label(QStringLiteral("Label13"), QStringLiteral("Min."), {120, 4200, 495, 255}, ui::AlignCenter));
    t.push_back(label(QStringLiteral("Label14"), QStringLiteral("  mt"), {120, 4560, 495, 255}));
    t.push_back(label(QStringLiteral("Label15"), QStringLiteral("Min."), {120, 5040, 495, 255}, ui::AlignCenter));
    t.push_back(label(QStringLiteral("Label16"), QStringLiteral("  mt"), {120, 5400, 495, 255}));

    // Each minute caption stands 360 twips above its cell.
    for (int k = 0; k < DiveEntryWindow::CellCount; ++k) {
        const QPoint at = cellPlace(k);
        t.push_back(label(QStringLiteral("min(%1)").arg(k),
                          QString::number(3 * (k + 1)).rightJustified(3, QLatin1Char(' ')),
                          {at.x(), at.y() - 360, 375, 255}));
    }
    for (int k = 0; k < DiveEntryWindow::CellCount; ++k) {
        const QPoint at = cellPlace(k);
        t.push_back({.kind = ControlKind::TextBox, .name = cellName(k), .rect = {at.x(), at.y(), 375, 285}});
    }

    t.push_back(label(QStringLiteral("Label17"), QStringLiteral("Nome immersione"), {120, 6000, 1695, 255}));
    t.push_back({.kind = ControlKind::TextBox, .name = QStringLiteral("nomefile"), .rect = {1920, 6000, 2535, 285}});
    t.push_back({.kind = ControlKind::Button, .name = QStringLiteral("Command2"),
                 .caption = QStringLiteral(" &Salva"), .rect = {4680, 6000, 855, 255}});
    t.push_back({.kind = ControlKind::Button, .name = QStringLiteral("Command3"),
                 .caption = QStringLiteral("Help"), .rect = {6000, 6000, 855, 255}});
    t.push_back({.kind = ControlKind::Button, .name = QStringLiteral("Command4"),
                 .caption = QStringLiteral("&Pulisci"), .rect = {7320, 6000, 855, 255}});
    t.push_back({.kind = ControlKind::Button, .name = QStringLiteral("Command1"),
                 .caption = QStringLiteral("&Exit"), .rect = {8640, 6000, 855, 255}});
    return t;
}

} // namespace

QString depthForSaving(const QString& cell) {
    // A number with one decimal comma instead of the point, spaces around it.
    static const QRegularExpression commaDepth(QStringLiteral("^ *[+-]?[0-9]*,[0-9]* *$"));
    if (!commaDepth.match(cell).hasMatch()) return cell;
    const qsizetype comma = cell.indexOf(QLatin1Char(','));
    const bool digitBefore = comma > 0 && cell.at(comma - 1).isDigit();
    const bool digitAfter = comma + 1 < cell.size() && cell.at(comma + 1).isDigit();
    if (!digitBefore && !digitAfter) return cell;
    QString saved = cell;
    saved[comma] = QLatin1Char('.');
    return saved;
}

DiveEntryWindow::DiveEntryWindow(ui::Navigator& navigator) : ui::Form(Form6Frame, navigator) {
    build(makeLayout());

    QLineEdit** boxes[logbook::DiveFieldCount] = {&locim, &zonim, &datim, &marim, &visim, &temim,
                                                  &arini, &arifi, &maxim, &sosim, &consim};
    for (int i = 0; i < logbook::DiveFieldCount; ++i)
        *boxes[i] = control<QLineEdit>(QLatin1String(Fields[i].box));
    for (int k = 0; k < CellCount; ++k) mt[k] = control<QLineEdit>(cellName(k));
    nomefile = control<QLineEdit>(QStringLiteral("nomefile"));
    Command1 = control<QPushButton>(QStringLiteral("Command1"));
    Command2 = control<QPushButton>(QStringLiteral("Command2"));
    Command3 = control<QPushButton>(QStringLiteral("Command3"));
    Command4 = control<QPushButton>(QStringLiteral("Command4"));

    connect(Command2, &QPushButton::clicked, this, &DiveEntryWindow::save);
    connect(Command4, &QPushButton::clicked, this, &DiveEntryWindow::clearAll);
    connect(Command3, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::EntryHelp); });
    connect(Command1, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::Main); });

    QList<QWidget*> order;
    for (QLineEdit* box : fieldBoxes()) order.append(box);
    for (QLineEdit* cell : mt) order.append(cell);
    order << nomefile << Command2 << Command1 << Command3 << Command4;
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    locim->setFocus();
}

void DiveEntryWindow::open() { surface().setCursor({0, 0}); }

QList<QLineEdit*> DiveEntryWindow::fieldBoxes() const {
    return {locim, zonim, datim, marim, visim, temim, arini, arifi, maxim, sosim, consim};
}

QStringList DiveEntryWindow::fieldTexts() const {
    QStringList texts;
    for (const QLineEdit* box : fieldBoxes()) texts.append(box->text());
    return texts;
}

QStringList DiveEntryWindow::profileTexts() const {
    QStringList texts;
    for (const QLineEdit* cell : mt) texts.append(depthForSaving(cell->text()));
    return texts;
}

QString DiveEntryWindow::failureMessage(const logbook::Failure& failure, const QString& diveName) {
    const int code = failure.code();
    if (code == logbook::BadFileName) return QStringLiteral(" Manca il nome del file ");
    if (code == logbook::Unencodable) {
        const int i = failure.field();
        QString what;
        if (failure.fileName() == logbook::profileFileName(diveName) && i >= 0 && i < CellCount)
            what = QStringLiteral("La profondita' del minuto %1").arg(3 * (i + 1));
        else if (failure.fileName() == logbook::dataFileName(diveName) && i >= 0 && i < logbook::DiveFieldCount)
            what = QStringLiteral("Il campo ") + QString::fromLatin1(Fields[i].caption).trimmed();
        else
            what = QStringLiteral("Il nome del file");
        return QStringLiteral(" %1 %2 ").arg(what, logbook::failureReason(code));
    }
    const QString file = failure.fileName().isEmpty() ? logbook::dataFileName(diveName) : failure.fileName();
    return logbook::failureMessage(QStringLiteral("registrare"), file, code);
}

void DiveEntryWindow::save() {
    const QString name = nomefile->text();
    try {
        // Without a name nothing is written, whatever else the boxes hold.
        if (name.isEmpty()) throw logbook::Failure(logbook::BadFileName, logbook::dataFileName(name));
        // "filstamp" hands a loaded dive's file name to printing in Windows-1252: a name
        // it cannot hold would give a dive that can be listed but never printed.
        if (logbook::firstUnencodable(name) >= 0) throw logbook::Failure(logbook::Unencodable, name);
        logbook::saveDive(name, fieldTexts(), profileTexts());
    } catch (const logbook::Failure& failure) {
        ui::showMessage(this, failureMessage(failure, name));
    }
}

void DiveEntryWindow::clearAll() {
    for (QLineEdit* box : fieldBoxes()) box->clear();
    for (QLineEdit* cell : mt) cell->clear();
    nomefile->clear();
}

ui::Form* createDiveEntryWindow(ui::Navigator& navigator) { return new DiveEntryWindow(navigator); }

} // namespace windows
