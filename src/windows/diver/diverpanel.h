#pragma once
// Form2, the diver panel: the photo frames, the equipment and the personal data
// read from the two diver files when the window is created, and the buttons to
// the editors, the help window and the main window. It saves nothing.

#include <array>
#include <vector>

#include "logbook/fields.h"
#include "ui/form.h"

class QLineEdit;
class QPushButton;

namespace windows {

class DiverPanel : public ui::Form {
    Q_OBJECT
public:
    explicit DiverPanel(ui::Navigator& navigator);
    // Reads the equipment file and the personal-data file into the boxes. A
    // missing, unreadable or short file leaves the boxes of the fields it did
    // not give empty; the panel opens all the same.
    void open() override;

private:
    std::vector<ui::ControlSpec> layout();

    // The boxes in the field order of the equipment file (mut ... pin) and of
    // the personal-data file (nom ... br10, DATIPAR).
    std::array<QLineEdit*, logbook::EquipmentFieldCount> m_equipment{};
    std::array<QLineEdit*, logbook::PersonalFieldCount> m_personal{};
    QPushButton* Command1 = nullptr; // "&EXIT"
    QPushButton* Command2 = nullptr; // "&Cambia dati personali"
    QPushButton* Command3 = nullptr; // "Cambia &attrezzature"
    QPushButton* Command4 = nullptr; // "?"
};

} // namespace windows
