#include "windows/diver/divereditors.h"

#include <QLineEdit>
#include <QPushButton>

#include "logbook/diverfiles.h"
#include "logbook/failure.h"
#include "ui/message.h"
#include "windows/diver/diverlayout.h"

namespace windows {

namespace {

using namespace diverlayout;

const QColor EditorBackground(128, 128, 128);

// The names a message gives the fields: the captions beside the boxes, without
// the spaces that place them.
QStringList fieldNamesOf(std::span<const Row> rows) {
    QStringList names;
    for (const Row& row : rows) names.append(QString::fromUtf8(row.caption).trimmed());
    return names;
}

const Row EquipmentRows[] = {
    {" MUTA", "aa"},     {" GAV", "ab"},          {" 1° EROGATORE", "ac"},
    {" 2° EROGATORE", "ad"}, {" 1° STADIO", "ae"}, {" 1° STADIO n°2", "af"},
    {" COMPUTER", "ag"}, {" MASCHERA", "ah"},     {" PINNE", "ai"}};

const Row PersonalRows[] = {
    {" NOME COGNOME", "ba"}, {" NATO IL", "bb"},     {" CITTA' / TEL", "bc"},
    {" 1° BREVETTO", "bd"},  {" 2° BREVETTO", "be"}, {" 3° BREVETTO", "bf"},
    {" 4° BREVETTO", "bg"},  {" 5° BREVETTO", "bh"}, {" 6° BREVETTO", "bi"},
    {" 7° BREVETTO", "bl"},  {" 8° BREVETTO", "bm"}, {" 9° BREVETTO", "bn"},
    {"10° BREVETTO", "bo"}};

const QString PersonalNoteHeading = QStringLiteral("                          DATI PARTICOLARI");

std::vector<ui::ControlSpec> equipmentLayout(std::span<QLineEdit*> boxes, QPushButton*& save,
                                             QPushButton*& exit) {
    std::vector<ui::ControlSpec> t;
    t.push_back(heading("                     CAMBIA ATTREZZATURE", {120, 240, 4335, 255}));
    addRows(t, EquipmentRows, 720, 120, 1815, 2040, 2415, boxes);
    t.push_back(ui::button("Command1", "&Salva cambiamenti", {120, 3960, 1815, 255})
                    .to(save));
    t.push_back(ui::button("Command2", "&Exit", {2280, 3960, 1935, 255}).to(exit));
    return t;
}

std::vector<ui::ControlSpec> personalLayout(std::span<QLineEdit*> boxes, QPushButton*& save,
                                            QPushButton*& exit) {
    std::vector<ui::ControlSpec> t;
    t.push_back(heading("                       CAMBIA DATI DIVER", {120, 120, 4695, 255}));
    addRows(t, PersonalRows, 480, 120, 1695, 1920, 2895, boxes);
    t.push_back(heading(PersonalNoteHeading, {120, 5160, 4695, 255}));
    t.push_back(textBox("bp", {120, 5520, 4695, 285}).to(boxes[std::size(PersonalRows)]));
    t.push_back(ui::button("Command1", "&Salva cambiamenti", {120, 6000, 1935, 255})
                    .to(save));
    t.push_back(ui::button("Command2", "&Exit", {2880, 6000, 1935, 255}).to(exit));
    return t;
}

const DiverEditor::Page EquipmentPage{
    {ui::window::EquipmentEditor, QString(), {4605, 4350}, {5100, 2355}, ui::BorderStyle::FixedDouble,
     EditorBackground},
    fieldNamesOf(EquipmentRows),
    logbook::writeEquipment,
    equipmentLayout,
};

const DiverEditor::Page PersonalPage{
    {ui::window::PersonalEditor, QString(), {4920, 6420}, {165, 300}, ui::BorderStyle::Sizable, EditorBackground},
    fieldNamesOf(PersonalRows) << PersonalNoteHeading.trimmed(),
    logbook::writePersonal,
    personalLayout,
};

} // namespace

DiverEditor::DiverEditor(const Page& page, ui::Navigator& navigator)
    : ui::Form(page.frame, navigator), m_boxes(page.fieldNames.size(), nullptr),
      m_fieldNames(page.fieldNames), m_write(page.write) {
    build(page.layout({m_boxes.data(), std::size_t(m_boxes.size())}, Command1, Command2));
    connect(Command1, &QPushButton::clicked, this, &DiverEditor::save);
    connect(Command2, &QPushButton::clicked, this,
            [this] { this->navigator().show(ui::window::DiverPanel); });

    // Focus goes down the boxes, then to the two buttons; it starts in the first box.
    QWidget* previous = nullptr;
    for (QWidget* w : std::as_const(m_boxes)) {
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
    QWidget::setTabOrder(previous, Command1);
    QWidget::setTabOrder(Command1, Command2);
    m_boxes.first()->setFocus();
}

QStringList DiverEditor::texts() const {
    QStringList out;
    out.reserve(m_boxes.size());
    for (const QLineEdit* box : m_boxes) out.append(box->text());
    return out;
}

void DiverEditor::save() {
    try {
        m_write(texts());
    } catch (const logbook::Failure& failure) {
        ui::showMessage(this, saveFailureMessage(failure, m_fieldNames));
    }
}

EquipmentEditor::EquipmentEditor(ui::Navigator& navigator) : DiverEditor(EquipmentPage, navigator) {}

PersonalEditor::PersonalEditor(ui::Navigator& navigator) : DiverEditor(PersonalPage, navigator) {}

QString saveFailureMessage(const logbook::Failure& failure, const QStringList& fieldNames) {
    if (failure.code() != logbook::Unencodable && failure.code() != logbook::LineEndInText)
        return logbook::failureMessage(QStringLiteral("salvare"), failure);
    const int field = failure.field();
    const QString name =
        field >= 0 && field < fieldNames.size() ? fieldNames[field] : QString::number(field + 1);
    return QStringLiteral(" Impossibile salvare i dati: il campo %1 %2 ")
        .arg(name, logbook::failureReason(failure.code()));
}

} // namespace windows
