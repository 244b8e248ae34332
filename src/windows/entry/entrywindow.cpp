/*
 * Takes in one dive, made of descriptive fields, a depth profile and a name, and saves it under
 * that name. layout() binds the boxes to member arrays in file order, so fieldTexts() and
 * profileTexts() only have to read them in sequence, the depths passing through depthForSaving().
 * save() checks the name first and leaves the writing to logbook::saveDive(). When that throws,
 * failureMessage() turns the failure's file name and index back into the wording the user sees
 * beside the boxes.
 */
#include "windows/entry/entrywindow.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <vector>

#include "logbook/divefiles.h"
#include "logbook/failure.h"
#include "logbook/textfile.h"
#include "ui/message.h"
#include "windows/common/divefields.h"
#include "windows/common/messages.h"

namespace windows {

namespace {

using ui::ControlSpec;

const ui::WindowSpec Form6Frame{ui::window::DiveEntry,
                                QStringLiteral("PANNELLO REGISTRAZIONE DATI IMMERSIONE"),
                                {9615, 6435},
                                {30, 315},
                                ui::BorderStyle::Sizable,
                                QColor(224, 224, 224)};

// Where the entry window puts the descriptive fields; the comment's caption
// stands further in, over its wider label.
const DiveFieldColumns FieldColumns{
    .left = {.top = 240, .labelLeft = 600, .labelWidth = 2055, .boxLeft = 2760, .boxWidth = 1095, .wideBoxWidth = 3015},
    .right = {.top = 240, .labelLeft = 6240, .labelWidth = 2055, .boxLeft = 8400, .boxWidth = 735, .wideBoxWidth = 735},
    .comment = {.top = 2400,
                .labelLeft = 120,
                .labelWidth = 2535,
                .boxLeft = 2760,
                .boxWidth = 6735,
                .wideBoxWidth = 6735,
                .captionIndent = 4},
};

// The boxes and the captions that refer to them both take the name from here; the two must match
// for a caption to name its cell.
QString cellName(int k) { return QStringLiteral("mt(%1)").arg(k); }

// The grid's second row starts at minute 48 (cell 15).
QPoint cellPlace(int k) { return {720 + 600 * (k % 15), k < 15 ? 4560 : 5400}; }

// Gives the window's labels their common back colour and border; flags passed in are added to the
// border, not put in its place.
ui::LabelRow label(const QString& name, const QString& caption, QRect rect, unsigned flags = ui::NoFlags) {
    return ui::label(name, caption, rect, DiveLabelBack, ui::Border | flags);
}

} // namespace

QString depthForSaving(const QString& cell) {
    // A number with one decimal comma instead of the point, spaces around it.
    static const QRegularExpression commaDepth(QStringLiteral("^ *[+-]?[0-9]*,[0-9]* *$"));
    // Texts such as "12.5", "1,2,3" or "abc" do not match and are returned untouched.
    if (!commaDepth.match(cell).hasMatch()) return cell;
    const qsizetype comma = cell.indexOf(QLatin1Char(','));
    // The pattern lets both digit runs be empty, so a bare "," or "+," gets this far. One digit
    // next to the comma is enough: ",5" becomes ".5" and "12," becomes "12.", while "," alone
    // stays as typed.
    const bool digitBefore = comma > 0 && cell.at(comma - 1).isDigit();
    const bool digitAfter = comma + 1 < cell.size() && cell.at(comma + 1).isDigit();
    if (!digitBefore && !digitAfter) return cell;
    // Only the comma is replaced; sign and spaces stay, so " -3,0 " is saved as " -3.0 ".
    QString saved = cell;
    saved[comma] = QLatin1Char('.');
    return saved;
}

std::vector<ControlSpec> DiveEntryWindow::layout() {
    std::vector<ControlSpec> t;
    addDiveFieldRows(t, FieldColumns, DiveFieldWindow::Entry, m_fields);

    t.push_back(ui::label("Label12", QString(56, QLatin1Char(' ')) + "Caricamento profilo immersione",
                          {120, 3360, 9375, 255}, QColor(0, 0, 255), ui::Border, QColor(255, 255, 0)));
    // A cell is named by the captions of its row and column: "Min. 3 mt".
    QStringList firstRow, secondRow;
    // Cells 0 to 14 go to the first row and 15 to 29 to the second. This split has to agree with
    // the 15 in cellPlace(), or the row captions would name cells of the other row.
    for (int k = 0; k < CellCount; ++k) (k < CellCount / 2 ? firstRow : secondRow).append(cellName(k));
    t.push_back(label("Label13", "Min.", {120, 4200, 495, 255}, ui::AlignCenter).naming(firstRow));
    t.push_back(label("Label14", "  mt", {120, 4560, 495, 255}).naming(firstRow));
    t.push_back(label("Label15", "Min.", {120, 5040, 495, 255}, ui::AlignCenter).naming(secondRow));
    t.push_back(label("Label16", "  mt", {120, 5400, 495, 255}).naming(secondRow));

    // Each minute caption stands 360 twips above its cell.
    for (int k = 0; k < CellCount; ++k) {
        // Cell 15, for example, stands at (720, 5400): its caption reads " 48", from 3 * (15 + 1),
        // and sits at 5040, level with the second "Min." label.
        const QPoint at = cellPlace(k);
        t.push_back(label(QStringLiteral("min(%1)").arg(k),
                          QString::number(logbook::ProfileCellMinutes * (k + 1)).rightJustified(3, QLatin1Char(' ')),
                          {at.x(), at.y() - 360, 375, 255})
                        .naming({cellName(k)}));
    }
    for (int k = 0; k < CellCount; ++k) {
        const QPoint at = cellPlace(k);
        t.push_back(ui::textBox(cellName(k), {at.x(), at.y(), 375, 285}).to(mt[std::size_t(k)]));
    }

    t.push_back(label("Label17", "Nome immersione", {120, 6000, 1695, 255}).naming({"nomefile"}));
    t.push_back(ui::textBox("nomefile", {1920, 6000, 2535, 285}).to(nomefile));
    t.push_back(ui::button("Command2", " &Salva", {4680, 6000, 855, 255}).to(Command2));
    t.push_back(ui::button("Command3", "Help", {6000, 6000, 855, 255}).to(Command3));
    t.push_back(ui::button("Command4", "&Pulisci", {7320, 6000, 855, 255}).to(Command4));
    t.push_back(ui::button("Command1", "&Exit", {8640, 6000, 855, 255}).to(Command1));
    return t;
}

DiveEntryWindow::DiveEntryWindow(ui::Navigator& navigator) : ui::Form(Form6Frame, navigator) {
    // Comes first because the connections and the tab order below use pointers that are null until
    // the controls are built.
    build(layout());

    connect(Command2, &QPushButton::clicked, this, &DiveEntryWindow::save);
    connect(Command4, &QPushButton::clicked, this, &DiveEntryWindow::clearAll);
    connect(Command3, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::EntryHelp); });
    connect(Command1, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::Main); });

    QList<QWidget*> order;
    // Focus follows the rows as DiveFieldRows lists them, whereas m_fields is indexed in file
    // order, hence the lookup by field.
    for (const DiveFieldRow& row : DiveFieldRows) order.append(m_fields[std::size_t(logbook::index(row.field))]);
    for (QLineEdit* cell : mt) order.append(cell);
    // The buttons are reached as Save, Exit, Help, Clear, although on screen Exit stands last on
    // the right.
    order << nomefile << Command2 << Command1 << Command3 << Command4;
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    order.front()->setFocus();
}

void DiveEntryWindow::open() { surface().setCursor({0, 0}); }

QStringList DiveEntryWindow::fieldTexts() const {
    QStringList texts;
    for (const QLineEdit* box : m_fields) texts.append(box->text());
    return texts;
}

// Each cell gives one text, even when empty, because the position in the list stands for the
// minute. The conversion affects only the list; the boxes keep what was typed.
QStringList DiveEntryWindow::profileTexts() const {
    QStringList texts;
    for (const QLineEdit* cell : mt) texts.append(depthForSaving(cell->text()));
    return texts;
}

// The index alone is ambiguous, since a small number fits both a cell and a field, so the
// failure's file name decides. Index 15 in the profile file gives minute 48. diveName must be the
// name the save used, or neither file name matches and the message blames the name itself.
QString DiveEntryWindow::failureMessage(const logbook::Failure& failure, const QString& diveName, bool replacing) {
    Attempt attempt{.action = Action::SaveDive, .fileName = logbook::dataFileName(diveName), .replacing = replacing};
    // A text that cannot be stored: a depth of the profile, a field, or else the name itself.
    const int i = failure.field();
    if (failure.fileName() == logbook::profileFileName(diveName) && i >= 0 && i < CellCount)
        attempt.text = QStringLiteral("La profondita' del minuto %1").arg(logbook::ProfileCellMinutes * (i + 1));
    else if (failure.fileName() == logbook::dataFileName(diveName) && i >= 0 && i < logbook::DiveFieldCount)
        attempt.text =
            QStringLiteral("Il campo ") + QLatin1String(diveFieldRow(logbook::DiveField(i)).caption).trimmed();
    else
        attempt.text = QStringLiteral("Il nome del file");
    // Qualified because this member function hides the free function of the same name.
    return windows::failureMessage(failure, attempt);
}

void DiveEntryWindow::save() {
    // Composed as the files are named: "e" with a combining accent is the one letter.
    const QString name = logbook::composed(nomefile->text());
    // Declared outside the try block so that the handler can read it; it stays false when the name
    // is rejected before the lookup.
    bool replacing = false;
    try {
        // Without a name, or with one that is no dive name, nothing is written.
        logbook::checkDiveName(name);
        // "filstamp" hands a loaded dive's file name to printing in Windows-1252: a name
        // it cannot hold would give a dive that can be listed but never printed.
        if (logbook::firstUnencodable(name) >= 0) throw logbook::Failure(logbook::Unencodable, name);
        // Has to be asked before saveDive(), which may itself create the file. The data file alone
        // decides whether a dive counts as already there.
        replacing = QFileInfo(logbook::dataFileName(name)).isFile();
        logbook::saveDive(name, fieldTexts(), profileTexts());
    } catch (const logbook::Failure& failure) {
        ui::showMessage(this, failureMessage(failure, name, replacing));
    }
}

// Empties the boxes without asking and touches no file, so a dive already saved stays on disk.
void DiveEntryWindow::clearAll() {
    for (QLineEdit* box : m_fields) box->clear();
    for (QLineEdit* cell : mt) cell->clear();
    nomefile->clear();
}

ui::Form* createDiveEntryWindow(ui::Navigator& navigator) { return new DiveEntryWindow(navigator); }

} // namespace windows
