/*
 * Shows the diver's equipment and personal data side by side and leads on to the editors, the help
 * and the main window. layout() describes the controls and binds each text box to its field's slot
 * in one of two arrays; the constructor builds them, then wires the buttons and sets the tab
 * order, which both need the bound pointers. open() reads the two files and fills the boxes by the
 * same field index. Text typed into a box here is not written back.
 */
#include "windows/diver/diverpanel.h"

#include <QLineEdit>
#include <QPushButton>

#include "logbook/diverfiles.h"
#include "ui/controls.h"
#include "windows/diver/diverlayout.h"

namespace windows {

namespace {

using namespace diverlayout;

const ui::WindowSpec Form2Frame{ui::window::DiverPanel,
                                QStringLiteral("PANNELLO DATI DIVER"),
                                {9615, 6405},
                                {60, 345},
                                ui::BorderStyle::FixedDouble,
                                QColor(192, 192, 192)};

using enum logbook::EquipmentField;
using enum logbook::PersonalField;

// The third entry names the box, in place of the field's key that the editors use. The captions
// are separate from the editors' too: FirstStage2 reads differently there, and failure messages
// take the editors' wording, so a change here does not reach them.
constexpr Row<logbook::EquipmentField> EquipmentRows[] = {{Suit, " MUTA", "mut"},
                                                          {Jacket, " GAV", "gav"},
                                                          {Regulator1, " 1° EROGATORE", "er1"},
                                                          {Regulator2, " 2° EROGATORE", "er2"},
                                                          {FirstStage1, " 1° STADIO", "st1"},
                                                          {FirstStage2, " 2° 1° STADIO", "st2"},
                                                          {Computer, " COMPUTER", "com"},
                                                          {Mask, " MASCHERA", "mas"},
                                                          {Fins, " PINNE", "pin"}};
// fill() and the tab order use every slot of m_equipment, so a field without a row would hand them
// a null pointer.
static_assert(bindsEachFieldOnce(EquipmentRows), "a row for every equipment field, each once");

// The notes' box, under a heading of its own, follows the rows.
constexpr Row<logbook::PersonalField> PersonalRows[] = {
    {Name, " NOME COGNOME", "nom"},           {Born, "  NATO IL ", "cap"},
    {CityPhone, " CITTA' TEL.", "num"},       {Certification1, " 1° BREVETTO", "br1"},
    {Certification2, " 2° BREVETTO", "br2"},  {Certification3, " 3° BREVETTO", "br3"},
    {Certification4, " 4° BREVETTO", "br4"},  {Certification5, " 5° BREVETTO", "br5"},
    {Certification6, " 6° BREVETTO", "br6"},  {Certification7, " 7° BREVETTO", "br7"},
    {Certification8, " 8° BREVETTO", "br8"},  {Certification9, " 9° BREVETTO", "br9"},
    {Certification10, "10° BREVETTO", "br10"}};
// Notes counts as bound because layout() gives it the DATIPAR box by hand.
static_assert(bindsEachFieldOnce(PersonalRows, std::array{Notes}), "a box for every personal field, each once");

ui::ShapeRow frameRect(QRect rect, const QColor& fill) { return ui::shape({}, rect, fill, Qt::black); }

// Unlike heading(), this passes no border flag.
ui::LabelRow photoLabel(const QString& caption, QRect rect) { return ui::label({}, caption, rect, HeadingYellow); }

} // namespace

std::vector<ui::ControlSpec> DiverPanel::layout() {
    std::vector<ui::ControlSpec> t;
    // The photo area: two empty frames for pictures of the diver.
    t.push_back(frameRect({120, 120, 4935, 1935}, CaptionCyan));
    // Both white frames lie inside the cyan one, which spans 120 to 5055: they take 240 to 2415
    // and 2760 to 4935, leaving 120 twips at either side.
    t.push_back(frameRect({240, 240, 2175, 1695}, Qt::white));
    t.push_back(frameRect({2760, 240, 2175, 1695}, Qt::white));
    t.push_back(photoLabel("      Foto Diver", {600, 720, 1575, 255}));
    t.push_back(photoLabel("        Foto diver", {3000, 720, 1695, 255}));

    t.push_back(heading("                      ATTREZZATURE USATE", {120, 2280, 4935, 255}));
    // The last of the nine rows stands at 2640 + 8 * 360 = 5520 and its box ends at 5805, just
    // above the buttons at 6000.
    addRows<logbook::EquipmentField>(t, EquipmentRows, 2640, 120, 1935, 2160, 2895, m_equipment);

    t.push_back(heading("                   DATI PERSONALI DIVER", {5160, 120, 4335, 255}));
    // The right-hand column starts at 5160. Its thirteen rows end at 480 + 12 * 360 = 4800, which
    // leaves the next step, 5160, to the notes' heading.
    addRows<logbook::PersonalField>(t, PersonalRows, 480, 5160, 1695, 6960, 2535, m_personal);

    t.push_back(heading("                          DATI PARTICOLARI", {5160, 5160, 4335, 255}).naming({"DATIPAR"}));
    t.push_back(textBox("DATIPAR", {5160, 5520, 4335, 285}).to(m_personal[logbook::index(Notes)]));

    t.push_back(ui::button("Command4", "?", {120, 6000, 375, 255}).to(Command4));
    t.push_back(ui::button("Command3", "Cambia &attrezzature", {1320, 6000, 2055, 255}).to(Command3));
    t.push_back(ui::button("Command1", "&EXIT", {4680, 6000, 735, 255}).to(Command1));
    t.push_back(ui::button("Command2", "&Cambia dati personali", {6600, 6000, 2055, 255}).to(Command2));
    return t;
}

namespace {

// Puts the texts into the boxes, each shown from its beginning.
void fill(std::span<QLineEdit* const> boxes, const QStringList& texts) {
    // value() gives an empty string past the end of the list, so a short file blanks the remaining
    // boxes: five texts for nine boxes leave the last four empty. Surplus texts are ignored.
    for (std::size_t i = 0; i < boxes.size(); ++i) ui::showText(boxes[i], texts.value(qsizetype(i)));
}

} // namespace

DiverPanel::DiverPanel(ui::Navigator& navigator) : ui::Form(Form2Frame, navigator) {
    build(layout());

    // The window name is captured by copy, because the click comes long after this reference
    // parameter is gone.
    const auto link = [this](QPushButton* b, const QString& name) {
        connect(b, &QPushButton::clicked, this, [this, name] { this->navigator().show(name); });
    };
    link(Command1, ui::window::Main);
    link(Command2, ui::window::PersonalEditor);
    link(Command3, ui::window::EquipmentEditor);
    link(Command4, ui::window::DiverHelp);

    const auto e = [this](logbook::EquipmentField f) { return m_equipment[logbook::index(f)]; };
    const auto p = [this](logbook::PersonalField f) { return m_personal[logbook::index(f)]; };
    // Names all 27 controls by hand, in an order that follows neither the screen nor the files:
    // Suit leads to Command2, and Jacket comes next to last. A control added to layout() needs its
    // place here as well.
    setTabOrder({Command1,          Command3,          e(Suit),           Command2,
                 e(Regulator1),     p(Name),           p(Certification1), p(Certification2),
                 p(Certification3), p(Certification4), p(Certification5), p(Certification6),
                 p(Certification7), p(Certification8), p(Certification9), p(Certification10),
                 e(Regulator2),     e(FirstStage1),    e(FirstStage2),    e(Computer),
                 e(Mask),           e(Fins),           p(Born),           p(CityPhone),
                 p(Notes),          e(Jacket),         Command4});
    Command1->setFocus();
}

// The point is plotted before persistence is switched on, as on the help pages whose
// persistentFirst is false. There is no catch around the reads; short or empty lists are absorbed
// by fill(). Both files are read again on each call.
void DiverPanel::open() {
    ui::Surface& s = surface();
    s.plot({0, 0}, s.foreColor());
    s.setPersistent(true);
    fill(m_equipment, logbook::readEquipment());
    fill(m_personal, logbook::readPersonal());
}

} // namespace windows
