#pragma once
// What the diver panel and the two editors share: their colours and the way
// their captioned rows are laid out.

#include <QColor>
#include <QLineEdit>
#include <array>
#include <span>
#include <vector>

#include "logbook/fields.h"
#include "ui/layout.h"

namespace windows::diverlayout {

inline const QColor HeadingYellow(255, 255, 128);
inline const QColor CaptionCyan(192, 255, 255);
inline const QColor BoxYellow(255, 255, 224);

// A bordered, left-aligned heading on yellow.
inline ui::LabelRow heading(const QString& caption, QRect rect) {
    return ui::label({}, caption, rect, HeadingYellow, ui::Border);
}

inline ui::TextBoxRow textBox(const QString& name, QRect rect) { return ui::textBox(name, rect, BoxYellow); }

// A captioned row of a diver file's field.
template <logbook::RecordField Field> struct Row {
    Field field;
    const char* caption;       // UTF-8
    const char* box = nullptr; // the text box's name; by default the field's key (the editors')
};

// True when the rows, with the fields whose boxes a window binds apart from
// them (`besides`), bind every field of their file once.
template <logbook::RecordField Field, std::size_t N, std::size_t M = 0>
constexpr bool bindsEachFieldOnce(const Row<Field> (&rows)[N], const std::array<Field, M>& besides = {}) {
    std::array<Field, N + M> all{};
    for (std::size_t i = 0; i < N; ++i) all[i] = rows[i].field;
    for (std::size_t j = 0; j < M; ++j) all[N + j] = besides[j];
    return logbook::namesEachFieldOnce<Field>(all, [](Field f) { return f; });
}

// One caption label (bordered, on cyan) naming one text box per row, the rows
// 360 twips apart from `top` on: the caption at captionLeft, the box at
// boxLeft. The box of a row's field is bound to boxes[index(field)].
template <logbook::RecordField Field>
void addRows(std::vector<ui::ControlSpec>& table, std::span<const Row<Field>> rows, int top, int captionLeft,
             int captionWidth, int boxLeft, int boxWidth, std::span<QLineEdit*> boxes) {
    Q_ASSERT(boxes.size() == std::size_t(logbook::fieldCount<Field>));
    for (const Row<Field>& row : rows) {
        const QString box = QLatin1String(row.box ? row.box : logbook::keyOf(row.field));
        table.push_back(ui::label({}, QString::fromUtf8(row.caption), {captionLeft, top, captionWidth, 255},
                                  CaptionCyan, ui::Border)
                            .naming({box}));
        table.push_back(textBox(box, {boxLeft, top, boxWidth, 285}).to(boxes[std::size_t(logbook::index(row.field))]));
        top += 360;
    }
}

} // namespace windows::diverlayout
