#include "windows/diver/diverpanel.h"

#include <QLineEdit>
#include <QPushButton>

#include "logbook/diverfiles.h"
#include "ui/controls.h"
#include "windows/diver/diverlayout.h"

namespace windows {

namespace {

using namespace diverlayout;

const ui::WindowSpec Form2Frame{ui::window::DiverPanel, QStringLiteral("PANNELLO DATI DIVER"),
                                {9615, 6405}, {60, 345}, ui::BorderStyle::FixedDouble,
                                QColor(192, 192, 192)};

const Row EquipmentRows[] = {
    {" MUTA", "mut"},     {" GAV", "gav"},          {" 1° EROGATORE", "er1"},
    {" 2° EROGATORE", "er2"}, {" 1° STADIO", "st1"}, {" 2° 1° STADIO", "st2"},
    {" COMPUTER", "com"}, {" MASCHERA", "mas"},     {" PINNE", "pin"}};

const Row PersonalRows[] = {
    {" NOME COGNOME", "nom"}, {"  NATO IL ", "cap"},    {" CITTA' TEL.", "num"},
    {" 1° BREVETTO", "br1"},  {" 2° BREVETTO", "br2"},  {" 3° BREVETTO", "br3"},
    {" 4° BREVETTO", "br4"},  {" 5° BREVETTO", "br5"},  {" 6° BREVETTO", "br6"},
    {" 7° BREVETTO", "br7"},  {" 8° BREVETTO", "br8"},  {" 9° BREVETTO", "br9"},
    {"10° BREVETTO", "br10"}};

ui::ControlSpec frameRect(QRect rect, const QColor& fill) {
    return {.kind = ui::ControlKind::Shape, .rect = rect, .back = fill, .fore = Qt::black,
            .outlineWidth = 1};
}

ui::ControlSpec photoLabel(const QString& caption, QRect rect) {
    return {.kind = ui::ControlKind::Label, .caption = caption, .rect = rect, .back = HeadingYellow};
}

std::vector<ui::ControlSpec> panelLayout() {
    std::vector<ui::ControlSpec> t;
    // The photo area: two empty frames for pictures of the diver.
    t.push_back(frameRect({120, 120, 4935, 1935}, CaptionCyan));
    t.push_back(frameRect({240, 240, 2175, 1695}, Qt::white));
    t.push_back(frameRect({2760, 240, 2175, 1695}, Qt::white));
    t.push_back(photoLabel(QStringLiteral("      Foto Diver"), {600, 720, 1575, 255}));
    t.push_back(photoLabel(QStringLiteral("        Foto diver"), {3000, 720, 1695, 255}));

    t.push_back(heading(QStringLiteral("                      ATTREZZATURE USATE"), {120, 2280, 4935, 255}));
    addRows(t, EquipmentRows, 2640, 120, 1935, 2160, 2895);

    t.push_back(heading(QStringLiteral("                   DATI PERSONALI DIVER"), {5160, 120, 4335, 255}));
    addRows(t, PersonalRows, 480, 5160, 1695, 6960, 2535);

    t.push_back(heading(QStringLiteral("                          DATI PARTICOLARI"), {5160, 5160, 4335, 255}));
    t.push_back(textBox(QStringLiteral("DATIPAR"), {5160, 5520, 4335, 285}));

    t.push_back(button("Command4", QStringLiteral("?"), {120, 6000, 375, 255}));
    t.push_back(button("Command3", QStringLiteral("Cambia &attrezzature"), {1320, 6000, 2055, 255}));
    t.push_back(button("Command1", QStringLiteral("&EXIT"), {4680, 6000, 735, 255}));
    t.push_back(button("Command2", QStringLiteral("&Cambia dati personali"), {6600, 6000, 2055, 255}));
    return t;
}

// Puts the texts into the boxes, each shown from its beginning.
void fill(const QList<QLineEdit*>& boxes, const QStringList& texts) {
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        ui::showText(boxes[i], i < texts.size() ? texts[i] : QString());
    }
}

} // namespace

DiverPanel::DiverPanel(ui::Navigator& navigator) : ui::Form(Form2Frame, navigator) {
    build(panelLayout());
    const auto box = [this](const char* name) { return control<QLineEdit>(QLatin1String(name)); };
    const auto push = [this](const char* name) { return control<QPushButton>(QLatin1String(name)); };
    mut = box("mut"), gav = box("gav"), er1 = box("er1"), er2 = box("er2"), st1 = box("st1");
    st2 = box("st2"), com = box("com"), mas = box("mas"), pin = box("pin");
    nom = box("nom"), cap = box("cap"), num = box("num");
    br1 = box("br1"), br2 = box("br2"), br3 = box("br3"), br4 = box("br4"), br5 = box("br5");
    br6 = box("br6"), br7 = box("br7"), br8 = box("br8"), br9 = box("br9"), br10 = box("br10");
    DATIPAR = box("DATIPAR");
    Command1 = push("Command1"), Command2 = push("Command2"), Command3 = push("Command3");
    Command4 = push("Command4");

    m_equipment = {mut, gav, er1, er2, st1, st2, com, mas, pin};
    m_personal = {nom, cap, num, br1, br2, br3, br4, br5, br6, br7, br8, br9, br10, DATIPAR};

    const auto link = [this](QPushButton* b, const QString& name) {
        connect(b, &QPushButton::clicked, this, [this, name] { this->navigator().show(name); });
    };
    link(Command1, ui::window::Main);
    link(Command2, ui::window::PersonalEditor);
    link(Command3, ui::window::EquipmentEditor);
    link(Command4, ui::window::DiverHelp);

    setTabOrder({Command1, Command3, mut, Command2, er1, nom, br1, br2, br3, br4, br5, br6, br7, br8,
                 br9, br10, er2, st1, st2, com, mas, pin, cap, num, DATIPAR, gav, Command4});
    Command1->setFocus();
}

void DiverPanel::open() {
    ui::Surface& s = surface();
    s.plot({0, 0}, s.foreColor());
    s.setPersistent(true);
    fill(m_equipment, logbook::readEquipment());
    fill(m_personal, logbook::readPersonal());
}

} // namespace windows
