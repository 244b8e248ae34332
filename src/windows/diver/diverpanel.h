#pragma once
// Form2, the diver panel: the photo frames, the equipment and the personal data
// read from the two diver files when the window is created, and the buttons to
// the editors, the help window and the main window. It saves nothing.

#include <QList>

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

    // The boxes in the field order of the equipment file and of the
    // personal-data file.
    const QList<QLineEdit*>& equipmentBoxes() const { return m_equipment; }
    const QList<QLineEdit*>& personalBoxes() const { return m_personal; }

private:
    QLineEdit *mut, *gav, *er1, *er2, *st1, *st2, *com, *mas, *pin;
    QLineEdit *nom, *cap, *num, *br1, *br2, *br3, *br4, *br5, *br6, *br7, *br8, *br9, *br10;
    QLineEdit* DATIPAR;
    QPushButton *Command1, *Command2, *Command3, *Command4;
    QList<QLineEdit*> m_equipment, m_personal;
};

} // namespace windows
