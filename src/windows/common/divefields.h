#pragma once
// The eleven descriptive fields of a dive, in the order of the data file: what
// the entry window types them into and the viewer shows them in. Both windows
// derive their rows from this table and lay them out in their own columns.

#include <QLineEdit>
#include <array>
#include <vector>

#include "logbook/divefiles.h"
#include "ui/layout.h"

namespace windows {

struct DiveField {
    enum Column { Left, Right, Comment };
    const char* entryBox;  // the entry window's text box
    const char* viewerBox; // the viewer's text box
    const char* caption;   // the label beside the box
    Column column;
    int row;               // 0-based within the column
    bool wide;             // a box for a long text: place and area
};

inline constexpr std::array<DiveField, logbook::DiveFieldCount> DiveFields{{
    {"locim", "locin", " Localita' immersione", DiveField::Left, 0, true},
    {"zonim", "zonin", " Zona immersione", DiveField::Left, 1, true},
    {"datim", "datin", " Data Immersione", DiveField::Left, 2, false},
    {"marim", "marin", " Mare/calmo,agitato", DiveField::Left, 3, false},
    {"visim", "visin", " Visibilita' in acqua mt", DiveField::Left, 4, false},
    {"temim", "temin", " Temperatura acqua", DiveField::Right, 0, false},
    {"arini", "arin", " Aria bombola inizio A", DiveField::Right, 1, false},
    {"arifi", "ari", " Aria bombola fine A", DiveField::Right, 2, false},
    {"maxim", "maxin", " Max profondita' mt", DiveField::Right, 3, false},
    {"sosim", "sosin", " Sosta sicurezza S/N", DiveField::Right, 4, false},
    {"consim", "conin", " Commenti immersione", DiveField::Comment, 0, true},
}};

// Where a window puts one column of fields: the label and the box of its
// first row; the rows below stand 360 twips apart.
struct DiveFieldColumn {
    int top;
    int labelLeft, labelWidth;
    int boxLeft, boxWidth, wideBoxWidth;
    int captionIndent = 0; // spaces the window puts before the caption
};

struct DiveFieldColumns {
    DiveFieldColumn left, right, comment;
};

inline constexpr int DiveFieldRowStep = 360;
inline constexpr int DiveLabelHeight = 255, DiveBoxHeight = 285;
inline const QColor DiveLabelBack(255, 255, 224);

// The label ("Label1" ... "Label11") and the text box of every field, in file
// order; box i is bound to boxes[i]. `box` picks the window's box names.
inline void addDiveFieldRows(std::vector<ui::ControlSpec>& table, const DiveFieldColumns& columns,
                             const char* DiveField::*box,
                             std::array<QLineEdit*, logbook::DiveFieldCount>& boxes) {
    for (std::size_t i = 0; i < DiveFields.size(); ++i) {
        const DiveField& f = DiveFields[i];
        const DiveFieldColumn& c = f.column == DiveField::Left    ? columns.left
                                   : f.column == DiveField::Right ? columns.right
                                                                  : columns.comment;
        const int top = c.top + DiveFieldRowStep * f.row;
        table.push_back(ui::label(QStringLiteral("Label%1").arg(i + 1),
                                  QString(c.captionIndent, QLatin1Char(' ')) + QLatin1String(f.caption),
                                  {c.labelLeft, top, c.labelWidth, DiveLabelHeight}, DiveLabelBack,
                                  ui::Border));
        table.push_back(ui::textBox(QLatin1String(f.*box),
                                    {c.boxLeft, top, f.wide ? c.wideBoxWidth : c.boxWidth, DiveBoxHeight})
                            .to(boxes[i]));
    }
}

} // namespace windows
