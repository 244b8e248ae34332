/*
 * Builds the two windows that overwrite the diver's equipment file and personal-data file. Each
 * window has a constant Page holding its frame, field names, writer and layout function; the
 * shared base class builds the boxes from it, wires the two buttons and sets the focus order.
 * Saving passes texts() to the page's writer, and a thrown logbook::Failure becomes a message
 * naming the field at fault. Boxes are bound by field index, so the order of the rows on screen
 * may change without touching the order of the texts written.
 */
#include "windows/diver/divereditors.h"

#include <QLineEdit>
#include <QPushButton>

#include "logbook/diverfiles.h"
#include "logbook/failure.h"
#include "ui/message.h"
#include "windows/common/messages.h"
#include "windows/diver/diverlayout.h"

namespace windows {

namespace {

using namespace diverlayout;

const QColor EditorBackground(128, 128, 128);

using enum logbook::EquipmentField;
using enum logbook::PersonalField;

// The position of a row sets only its height on screen; the field picks the slot in the box array.
// No box name is given, so addRows() names each box by the field's key.
constexpr Row<logbook::EquipmentField> EquipmentRows[] = {{Suit, " MUTA"},
                                                          {Jacket, " GAV"},
                                                          {Regulator1, " 1° EROGATORE"},
                                                          {Regulator2, " 2° EROGATORE"},
                                                          {FirstStage1, " 1° STADIO"},
                                                          {FirstStage2, " 1° STADIO n°2"},
                                                          {Computer, " COMPUTER"},
                                                          {Mask, " MASCHERA"},
                                                          {Fins, " PINNE"}};
// A field without a row would leave a null slot in the box array, which texts() would then
// dereference; a field bound twice would have two boxes competing for one slot.
static_assert(bindsEachFieldOnce(EquipmentRows), "a row for every equipment field, each once");

// The notes' box, under a heading of its own, follows the rows.
constexpr Row<logbook::PersonalField> PersonalRows[] = {
    {Name, " NOME COGNOME"},          {Born, " NATO IL"},
    {CityPhone, " CITTA' / TEL"},     {Certification1, " 1° BREVETTO"},
    {Certification2, " 2° BREVETTO"}, {Certification3, " 3° BREVETTO"},
    {Certification4, " 4° BREVETTO"}, {Certification5, " 5° BREVETTO"},
    {Certification6, " 6° BREVETTO"}, {Certification7, " 7° BREVETTO"},
    {Certification8, " 8° BREVETTO"}, {Certification9, " 9° BREVETTO"},
    {Certification10, "10° BREVETTO"}};
// Notes is passed apart because personalLayout() binds its box by hand, outside the rows.
static_assert(bindsEachFieldOnce(PersonalRows, std::array{Notes}), "a box for every personal field, each once");

// The names a message gives the fields, in file order: the captions beside
// the boxes, without the spaces that place them.
template <logbook::RecordField Field, std::size_t N> QStringList fieldNamesOf(const Row<Field> (&rows)[N]) {
    // The list gets its full size first, so rows can be in any order. A field without a row keeps
    // an empty name, as Notes does until PersonalPage fills it in.
    QStringList names(logbook::fieldCount<Field>);
    for (const Row<Field>& row : rows) names[logbook::index(row.field)] = QString::fromUtf8(row.caption).trimmed();
    return names;
}

// Shared by the label and, trimmed, by the failure message. It must stay above PersonalPage, whose
// initialiser reads it while the program starts.
const QString PersonalNoteHeading = QStringLiteral("                          DATI PARTICOLARI");

std::vector<ui::ControlSpec> equipmentLayout(std::span<QLineEdit*> boxes, QPushButton*& save, QPushButton*& exit) {
    std::vector<ui::ControlSpec> t;
    t.push_back(heading("                     CAMBIA ATTREZZATURE", {120, 240, 4335, 255}));
    // Nine rows from 720 on, 360 apart, put the last at 720 + 8 * 360 = 3600; the buttons take the
    // next step, 3960. Another row would run into them.
    addRows<logbook::EquipmentField>(t, EquipmentRows, 720, 120, 1815, 2040, 2415, boxes);
    t.push_back(ui::button("Command1", "&Salva cambiamenti", {120, 3960, 1815, 255}).to(save));
    t.push_back(ui::button("Command2", "&Exit", {2280, 3960, 1935, 255}).to(exit));
    return t;
}

std::vector<ui::ControlSpec> personalLayout(std::span<QLineEdit*> boxes, QPushButton*& save, QPushButton*& exit) {
    std::vector<ui::ControlSpec> t;
    t.push_back(heading("                       CAMBIA DATI DIVER", {120, 120, 4695, 255}));
    // Thirteen rows from 480 on end at 480 + 12 * 360 = 4800, so the notes' heading at 5160 is the
    // next step down.
    addRows<logbook::PersonalField>(t, PersonalRows, 480, 120, 1695, 1920, 2895, boxes);
    t.push_back(heading(PersonalNoteHeading, {120, 5160, 4695, 255}).naming({logbook::key(Notes)}));
    t.push_back(textBox(logbook::key(Notes), {120, 5520, 4695, 285}).to(boxes[logbook::index(Notes)]));
    t.push_back(ui::button("Command1", "&Salva cambiamenti", {120, 6000, 1935, 255}).to(save));
    t.push_back(ui::button("Command2", "&Exit", {2880, 6000, 1935, 255}).to(exit));
    return t;
}

const DiverEditor::Page EquipmentPage{
    {ui::window::EquipmentEditor,
     QString(),
     {4605, 4350},
     {5100, 2355},
     ui::BorderStyle::FixedDouble,
     EditorBackground,
     QStringLiteral("Cambia attrezzature")},
    fieldNamesOf(EquipmentRows),
    logbook::writeEquipment,
    equipmentLayout,
};

const DiverEditor::Page PersonalPage{
    {ui::window::PersonalEditor,
     QString(),
     {4920, 6420},
     {165, 300},
     ui::BorderStyle::Sizable,
     EditorBackground,
     QStringLiteral("Cambia dati diver")},
    [] {
        // Notes has no row to take a name from, so its slot is filled from the heading above its
        // box.
        QStringList names = fieldNamesOf(PersonalRows);
        names[logbook::index(Notes)] = PersonalNoteHeading.trimmed();
        return names;
    }(),
    logbook::writePersonal,
    personalLayout,
};

} // namespace

// The store is sized for the larger file, and m_boxes covers just the slots this page uses: 9 of
// 14 for the equipment. The span points into m_boxStore, so the object must not be copied or
// moved.
DiverEditor::DiverEditor(const Page& page, ui::Navigator& navigator)
    : ui::Form(page.frame, navigator), m_boxes(m_boxStore.data(), std::size_t(page.fieldNames.size())),
      m_fieldNames(page.fieldNames), m_write(page.write) {
    Q_ASSERT(m_boxes.size() <= m_boxStore.size());
    // The button and box pointers are null until the layout is built, so the connections and the
    // tab order have to come after it.
    build(page.layout(m_boxes, Command1, Command2));
    connect(Command1, &QPushButton::clicked, this, &DiverEditor::save);
    // Leaves without saving. The explicit this-> is needed because the constructor's parameter
    // hides the member function navigator().
    connect(Command2, &QPushButton::clicked, this, [this] { this->navigator().show(ui::window::DiverPanel); });

    // Focus goes down the boxes, then to the two buttons; it starts in the first box.
    QWidget* previous = nullptr;
    for (QWidget* w : m_boxes) {
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
    // Here previous is the last box. The page must have at least one field, or this pointer would
    // be null and front() below undefined.
    QWidget::setTabOrder(previous, Command1);
    QWidget::setTabOrder(Command1, Command2);
    m_boxes.front()->setFocus();
}

// An empty box gives an empty string instead of being skipped, so a text's position always equals
// its field index, as the writer and the field names expect.
QStringList DiverEditor::texts() const {
    QStringList out;
    out.reserve(qsizetype(m_boxes.size()));
    for (const QLineEdit* box : m_boxes) out.append(box->text());
    return out;
}

// Only logbook::Failure is caught; any other exception leaves this method. After a successful
// write no message is shown here and the window stays as it is.
void DiverEditor::save() {
    try {
        m_write(texts());
    } catch (const logbook::Failure& failure) {
        ui::showMessage(this, saveFailureMessage(failure, m_fieldNames));
    }
}

EquipmentEditor::EquipmentEditor(ui::Navigator& navigator) : DiverEditor(EquipmentPage, navigator) {}

PersonalEditor::PersonalEditor(ui::Navigator& navigator) : DiverEditor(PersonalPage, navigator) {}

// An index outside the name list is not looked up but given as a number counted from 1, so 20
// would read "21".
QString saveFailureMessage(const logbook::Failure& failure, const QStringList& fieldNames) {
    const int field = failure.field();
    return failureMessage(
        failure, {.action = Action::SaveDiverFile,
                  .text = field >= 0 && field < fieldNames.size() ? fieldNames[field] : QString::number(field + 1)});
}

} // namespace windows
