#pragma once
// The rows of the eleven descriptive fields of a dive: what the entry window
// types them into and the viewer shows them in. Both windows derive their
// rows from this table and lay them out in their own columns; the fields
// themselves, their order in the data file and their keys, are the logbook's
// (logbook/fields.h).

#include <QLineEdit>
#include <array>
#include <vector>

#include "logbook/divefiles.h"
#include "logbook/fields.h"
#include "ui/layout.h"

namespace windows {

struct DiveFieldRow {
    enum Column { Left, Right, Comment };
    logbook::DiveField field; // the entry window's text box is named by its key
    const char* viewerBox;    // the viewer's text box
    const char* caption;      // the label beside the box
    Column column;
    int row;   // 0-based within the column
    bool wide; // a box for a long text: place and area
};

// In the windows' order: the labels are numbered and Tab goes down the entry
// window in this order.
inline constexpr std::array<DiveFieldRow, logbook::DiveFieldCount> DiveFieldRows{{
    {logbook::DiveField::Site, "locin", " Localita' immersione", DiveFieldRow::Left, 0, true},
    {logbook::DiveField::Zone, "zonin", " Zona immersione", DiveFieldRow::Left, 1, true},
    {logbook::DiveField::Date, "datin", " Data Immersione", DiveFieldRow::Left, 2, false},
    {logbook::DiveField::Sea, "marin", " Mare/calmo,agitato", DiveFieldRow::Left, 3, false},
    {logbook::DiveField::Visibility, "visin", " Visibilita' in acqua mt", DiveFieldRow::Left, 4, false},
    {logbook::DiveField::Temperature, "temin", " Temperatura acqua", DiveFieldRow::Right, 0, false},
    {logbook::DiveField::PressureStart, "arin", " Aria bombola inizio A", DiveFieldRow::Right, 1, false},
    {logbook::DiveField::PressureEnd, "ari", " Aria bombola fine A", DiveFieldRow::Right, 2, false},
    {logbook::DiveField::MaxDepth, "maxin", " Max profondita' mt", DiveFieldRow::Right, 3, false},
    {logbook::DiveField::SafetyStop, "sosin", " Sosta sicurezza S/N", DiveFieldRow::Right, 4, false},
    {logbook::DiveField::Comment, "conin", " Commenti immersione", DiveFieldRow::Comment, 0, true},
}};
static_assert(logbook::namesEachFieldOnce<logbook::DiveField>(DiveFieldRows,
                                                              [](const DiveFieldRow& r) { return r.field; }),
              "a row for every dive field, each once");

// The row of a field.
constexpr const DiveFieldRow& diveFieldRow(logbook::DiveField field) {
    for (const DiveFieldRow& row : DiveFieldRows)
        if (row.field == field) return row;
    return DiveFieldRows.front(); // not reached: the table holds every field
}

// A window's boxes of the fields, indexed by the field's place in the data file.
using DiveFieldBoxes = std::array<QLineEdit*, logbook::DiveFieldCount>;

// Which window's box names a table of rows is built with.
enum class DiveFieldWindow { Entry, Viewer };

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

// The label ("Label1" ... "Label11", in the rows' order) and the text box of
// every field, the label naming its box; the box of a field is bound to
// boxes[index(field)].
inline void addDiveFieldRows(std::vector<ui::ControlSpec>& table, const DiveFieldColumns& columns,
                             DiveFieldWindow window, DiveFieldBoxes& boxes) {
    for (std::size_t i = 0; i < DiveFieldRows.size(); ++i) {
        const DiveFieldRow& f = DiveFieldRows[i];
        const DiveFieldColumn& c = f.column == DiveFieldRow::Left    ? columns.left
                                   : f.column == DiveFieldRow::Right ? columns.right
                                                                     : columns.comment;
        const int top = c.top + DiveFieldRowStep * f.row;
        const char* box = window == DiveFieldWindow::Entry ? logbook::keyOf(f.field) : f.viewerBox;
        table.push_back(ui::label(QStringLiteral("Label%1").arg(i + 1),
                                  QString(c.captionIndent, QLatin1Char(' ')) + QLatin1String(f.caption),
                                  {c.labelLeft, top, c.labelWidth, DiveLabelHeight}, DiveLabelBack, ui::Border)
                            .naming({QLatin1String(box)}));
        table.push_back(
            ui::textBox(QLatin1String(box), {c.boxLeft, top, f.wide ? c.wideBoxWidth : c.boxWidth, DiveBoxHeight})
                .to(boxes[std::size_t(logbook::index(f.field))]));
    }
}

} // namespace windows
