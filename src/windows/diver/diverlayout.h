#pragma once
// What the diver panel and the two editors share: their colours and the way
// their captioned rows are laid out.

#include <QColor>
#include <QLineEdit>
#include <span>
#include <vector>

#include "ui/layout.h"

namespace windows::diverlayout {

inline const QColor HeadingYellow(255, 255, 128);
inline const QColor CaptionCyan(192, 255, 255);
inline const QColor BoxYellow(255, 255, 224);

// A bordered, left-aligned heading on yellow.
inline ui::ControlSpec heading(const QString& caption, QRect rect) {
    return ui::label({}, caption, rect, HeadingYellow, ui::Border);
}

inline ui::ControlSpec textBox(const QString& name, QRect rect) { return ui::textBox(name, rect, BoxYellow); }

struct Row {
    const char* caption;  // UTF-8
    const char* box;
};

// One caption label (bordered, on cyan) and one text box per row, the rows
// 360 twips apart from `top` on: the caption at captionLeft, the box at
// boxLeft. The box of row i is bound to boxes[i].
inline void addRows(std::vector<ui::ControlSpec>& table, std::span<const Row> rows, int top,
                    int captionLeft, int captionWidth, int boxLeft, int boxWidth,
                    std::span<QLineEdit*> boxes) {
    Q_ASSERT(boxes.size() >= rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table.push_back(ui::label({}, QString::fromUtf8(rows[i].caption), {captionLeft, top, captionWidth, 255},
                                  CaptionCyan, ui::Border));
        table.push_back(textBox(QLatin1String(rows[i].box), {boxLeft, top, boxWidth, 285}).to(boxes[i]));
        top += 360;
    }
}

} // namespace windows::diverlayout
