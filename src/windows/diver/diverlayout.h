#pragma once
// What the diver panel and the two editors share: their colours and the way
// their captioned rows are laid out.

#include <QColor>
#include <span>
#include <vector>

#include "ui/layout.h"

namespace windows::diverlayout {

inline const QColor HeadingYellow(255, 255, 128);
inline const QColor CaptionCyan(192, 255, 255);
inline const QColor BoxYellow(255, 255, 224);

// A bordered, left-aligned label: a heading on yellow or a row caption on cyan.
inline ui::ControlSpec heading(const QString& caption, QRect rect) {
    return {.kind = ui::ControlKind::Label, .caption = caption, .rect = rect, .back = HeadingYellow,
            .flags = ui::Border};
}

inline ui::ControlSpec textBox(const QString& name, QRect rect) {
    return {.kind = ui::ControlKind::TextBox, .name = name, .rect = rect, .back = BoxYellow};
}

inline ui::ControlSpec button(const char* name, const QString& caption, QRect rect) {
    return {.kind = ui::ControlKind::Button, .name = QLatin1String(name), .caption = caption,
            .rect = rect};
}

struct Row {
    const char* caption;  // UTF-8
    const char* box;
};

// One caption label and one text box per row, the rows 360 twips apart from
// `top` on: the caption at captionLeft, the box at boxLeft.
inline void addRows(std::vector<ui::ControlSpec>& table, std::span<const Row> rows, int top,
                    int captionLeft, int captionWidth, int boxLeft, int boxWidth) {
    for (const Row& row : rows) {
        table.push_back({.kind = ui::ControlKind::Label, .caption = QString::fromUtf8(row.caption),
                      .rect = {captionLeft, top, captionWidth, 255}, .back = CaptionCyan,
                      .flags = ui::Border});
        table.push_back(textBox(QLatin1String(row.box), {boxLeft, top, boxWidth, 285}));
        top += 360;
    }
}

} // namespace windows::diverlayout
