#pragma once
// Form3 and Form4, the editors of the equipment file and of the personal-data
// file: a column of captioned boxes that start empty, "&Salva cambiamenti"
// that writes every box in box order, and "&Exit" back to the diver panel.

#include <QStringList>
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "logbook/fields.h"
#include "ui/form.h"

class QLineEdit;
class QPushButton;

namespace logbook {
class Failure;
}

namespace windows {

class DiverEditor : public ui::Form {
    Q_OBJECT
public:
    // The texts of the boxes, in box order.
    QStringList texts() const;
    // "&Salva cambiamenti": replaces the file with the texts of every box. A
    // failure shows its message and leaves the file as it was.
    void save();

    using Writer = void (*)(const QStringList&);
    // What tells one editor from the other.
    struct Page {
        ui::WindowSpec frame;
        QStringList fieldNames; // what a message calls each field, in field order
        Writer write;
        // The layout: box i bound to boxes[i], the two buttons to save and exit.
        std::vector<ui::ControlSpec> (*layout)(std::span<QLineEdit*> boxes, QPushButton*& save, QPushButton*& exit);
    };

protected:
    DiverEditor(const Page& page, ui::Navigator& navigator);

private:
    // The boxes in field order: the first of an array that does not move,
    // as the rows that bind them need.
    std::array<QLineEdit*, std::max(logbook::EquipmentFieldCount, logbook::PersonalFieldCount)> m_boxStore{};
    std::span<QLineEdit*> m_boxes;
    QPushButton* Command1 = nullptr; // "&Salva cambiamenti"
    QPushButton* Command2 = nullptr; // "&Exit"
    QStringList m_fieldNames;
    Writer m_write;
};

class EquipmentEditor : public DiverEditor {
    Q_OBJECT
public:
    explicit EquipmentEditor(ui::Navigator& navigator);
};

class PersonalEditor : public DiverEditor {
    Q_OBJECT
public:
    explicit PersonalEditor(ui::Navigator& navigator);
};

// The message a failed save shows: what failed, in the words of the program,
// naming the field whose text cannot be stored when that is the cause.
QString saveFailureMessage(const logbook::Failure& failure, const QStringList& fieldNames);

} // namespace windows
