#pragma once
// Form3 and Form4, the editors of the equipment file and of the personal-data
// file: a column of captioned boxes that start empty, "&Salva cambiamenti"
// that writes every box in box order, and "&Exit" back to the diver panel.

#include <QList>
#include <QStringList>
#include <vector>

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

    const QList<QLineEdit*>& boxes() const { return m_boxes; }

    using Writer = void (*)(const QStringList&);
    struct Page {
        ui::WindowSpec frame;
        std::vector<ui::ControlSpec> layout;
        QStringList boxNames;    // in field order
        QStringList fieldNames;  // what a message calls each field
        Writer write;
    };

protected:
    DiverEditor(const Page& page, ui::Navigator& navigator);

    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

private:
    QList<QLineEdit*> m_boxes;
    QStringList m_fieldNames;
    Writer m_write;
};

class EquipmentEditor : public DiverEditor {
    Q_OBJECT
public:
    explicit EquipmentEditor(ui::Navigator& navigator);

private:
    QLineEdit *aa, *ab, *ac, *ad, *ae, *af, *ag, *ah, *ai;
};

class PersonalEditor : public DiverEditor {
    Q_OBJECT
public:
    explicit PersonalEditor(ui::Navigator& navigator);

private:
    QLineEdit *ba, *bb, *bc, *bd, *be, *bf, *bg, *bh, *bi, *bl, *bm, *bn, *bo, *bp;
};

// The message a failed save shows: what failed, in the words of the program,
// naming the field whose text cannot be stored when that is the cause.
QString saveFailureMessage(const logbook::Failure& failure, const QStringList& fieldNames);

} // namespace windows
