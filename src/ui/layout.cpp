/*
 * Turns a layout table into the live child widgets of a window. The small row functions fill one
 * ControlSpec each; buildControls walks the table once, in order, and for each row makes the
 * widget, registers its name, binds it, places it and shows or hides it. A second pass then uses
 * the finished widgets to give controls the captions of their labels as accessible names. Order in
 * the table matters: a frame's row must come before the rows that lie in it. A wrong reference in
 * a table ends the program through qFatal.
 */
#include "ui/layout.h"

#include <QFont>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <limits>

#include "ui/controls.h"
#include "ui/twips.h"

namespace ui {

QFont dialogFont() {
    // Runs on the first call only, and before the font below asks for the face it substitutes.
    static const bool substituted = [] {
        // The classic dialog face is not on a Linux desktop; a metric-compatible
        // sans takes its place when fontconfig offers no better match.
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    // A size in points follows the screen's resolution: at 96 dots per inch, 8 points are 8 * 96 /
    // 72, about 10.7 pixels.
    f.setPointSizeF(8);
    return f;
}

namespace {

// Changes only the colours the row gives; an invalid one leaves the role as the widget's palette
// has it. The roles differ by kind because a text box or list fills with Base, a button with
// Button and the rest with Window.
void setColours(QWidget* w, const ControlSpec& row, QPalette::ColorRole backRole, QPalette::ColorRole foreRole) {
    QPalette pal = w->palette();
    if (row.back.isValid()) {
        pal.setColor(backRole, row.back);
        // A child widget does not fill its Window background by itself; without a colour of its
        // own it lets its parent show through.
        if (backRole == QPalette::Window) w->setAutoFillBackground(true);
    }
    if (row.fore.isValid()) pal.setColor(foreRole, row.fore);
    w->setPalette(pal);
}

// A box keeps its colours whether it is enabled or not and whether its window
// is active or not.
void keepBoxColours(QWidget* box) {
    QPalette pal = box->palette();
    // setColor() without a group writes the active, inactive and disabled colours alike, so the
    // active one replaces the other two. It must run after setColours, whose colours it spreads.
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text})
        pal.setColor(role, pal.color(QPalette::Active, role));
    box->setPalette(pal);
}

// Text stands at the top, and left unless a flag says otherwise. Centre wins when both flags are
// set.
Qt::Alignment alignmentOf(unsigned flags) {
    Qt::Alignment a = Qt::AlignTop;
    if (flags & AlignCenter)
        a |= Qt::AlignHCenter;
    else if (flags & AlignRight)
        a |= Qt::AlignRight;
    else
        a |= Qt::AlignLeft;
    return a;
}

// Each kind builds its Control<K>, which Row<K>::to() binds members to.
QWidget* make(const ControlSpec& row, QWidget* parent) {
    using enum ControlKind;
    // Inside this function the kind names hide the widget classes of the same name, so TextBox
    // here is the enumerator. A new kind needs its own case: buildControls uses the returned
    // widget at once.
    switch (row.kind) {
    case Label: {
        auto* l = new Control<Label>(row.caption, row.flags & Border, parent);
        l->setAlignment(alignmentOf(row.flags));
        setColours(l, row, QPalette::Window, QPalette::WindowText);
        return l;
    }
    case TextBox: {
        auto* e = new Control<TextBox>(parent);
        // A text box takes any length of text (a QLineEdit keeps 32,767
        // characters unless told otherwise and drops the rest of a paste).
        e->setMaxLength(std::numeric_limits<int>::max());
        // The box is the validator's parent and deletes it with itself.
        e->setValidator(new OneLineValidator(e));
        setColours(e, row, QPalette::Base, QPalette::Text);
        keepBoxColours(e);
        showText(e, row.caption);
        return e;
    }
    case Button: {
        auto* b = new Control<Button>(row.caption, parent);
        b->setAutoDefault(false);
        setColours(b, row, QPalette::Button, QPalette::ButtonText);
        return b;
    }
    case Option: {
        auto* r = new Control<Option>(row.caption, parent);
        // A radio button fills with its button colour; ours take the colour set.
        r->setBackgroundRole(QPalette::Window);
        setColours(r, row, QPalette::Window, QPalette::WindowText);
        return r;
    }
    case Frame: {
        auto* g = new Control<Frame>(row.caption, parent);
        g->setFlat(false);
        setColours(g, row, QPalette::Window, QPalette::WindowText);
        return g;
    }
    case Picture: {
        auto* p = new Control<Picture>(row.image, row.flags & Border, parent);
        setColours(p, row, QPalette::Window, QPalette::WindowText);
        return p;
    }
    // A shape takes its colours as arguments, not through the palette: back is the fill and fore
    // the outline.
    case Shape: return new Control<Shape>(row.back, row.fore, row.outlineWidth, parent);
    case Line:
        return new Control<Line>(toPixels(row.line.p1()), toPixels(row.line.p2()),
                                 row.fore.isValid() ? row.fore : QColor(Qt::black), parent);
    case FileList: {
        auto* f = new Control<FileList>(row.pattern, parent);
        setColours(f, row, QPalette::Base, QPalette::Text);
        return f;
    }
    }
    return nullptr;
}

} // namespace

// These functions set just the fields their kind uses and leave the others at their defaults.
// Designated initialisers must keep the order in which ControlSpec declares its fields.
LabelRow label(const QString& name, const QString& caption, QRect rect, const QColor& back, unsigned flags,
               const QColor& fore) {
    return LabelRow({.name = name, .caption = caption, .rect = rect, .back = back, .fore = fore, .flags = flags});
}

// The starting text travels in the caption field, which make() puts into the box.
TextBoxRow textBox(const QString& name, QRect rect, const QColor& back, const QString& text) {
    return TextBoxRow({.name = name, .caption = text, .rect = rect, .back = back});
}

ButtonRow button(const QString& name, const QString& caption, QRect rect, const QColor& back) {
    return ButtonRow({.name = name, .caption = caption, .rect = rect, .back = back});
}

FrameRow frame(const QString& name, const QString& caption, QRect rect, const QColor& back) {
    return FrameRow({.name = name, .caption = caption, .rect = rect, .back = back});
}

// The parent does more than place the button: radio buttons under one parent widget exclude each
// other, so options in separate frames form separate groups.
OptionRow option(const QString& name, const QString& caption, QRect rect, const QString& parent, const QColor& back) {
    return OptionRow({.name = name, .caption = caption, .rect = rect, .back = back, .parent = parent});
}

PictureRow picture(const QString& name, QRect rect, const QString& image, unsigned flags) {
    return PictureRow({.name = name, .rect = rect, .flags = flags, .image = image});
}

ShapeRow shape(const QString& name, QRect rect, const QColor& fill, const QColor& outline, int outlineWidth) {
    return ShapeRow({.name = name, .rect = rect, .back = fill, .fore = outline, .outlineWidth = outlineWidth});
}

// A line has no rect; its two end points alone say where it lies.
LineRow line(const QString& name, QLine line, const QColor& color, const QString& parent) {
    return LineRow({.name = name, .fore = color, .parent = parent, .line = line});
}

FileListRow fileList(const QString& name, const QString& pattern, QRect rect, const QColor& fore, unsigned flags) {
    return FileListRow({.name = name, .rect = rect, .fore = fore, .flags = flags, .pattern = pattern});
}

namespace {

// Gives every control that labels of the table name the captions of those
// labels as its accessible name, in reading order, and makes each label the
// first control's label (a label has one; its caption holds no access key, so
// nothing else changes for it).
void nameByLabels(QWidget* window, std::span<const ControlSpec> table, const QList<QWidget*>& widgets,
                  const QHash<QString, QWidget*>& built) {
    struct Naming {
        QPoint at; // the label's place in the window
        QString caption;
    };
    QHash<QWidget*, QList<Naming>> namings;
    // Holds each target once, however many labels name it; the hash alone would give no fixed
    // order.
    QList<QWidget*> named; // in table order
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ControlSpec& row = table[i];
        if (row.names.isEmpty()) continue;
        // widgets runs parallel to the table: entry i was made from row i.
        auto* label = qobject_cast<QLabel*>(widgets[qsizetype(i)]);
        if (!label) qFatal("Only a label names other controls (\"%s\" does not)", qUtf8Printable(row.name));
        for (const QString& name : row.names) {
            QWidget* target = built.value(name);
            if (!target)
                qFatal("Label \"%s\" names \"%s\", which the table does not hold", qUtf8Printable(row.caption),
                       qUtf8Printable(name));
            if (!namings.contains(target)) named.append(target);
            // Labels may lie in different frames, so their places are compared in window pixels:
            // one at (10, 20) in a frame at (100, 50) counts as (110, 70).
            namings[target].append({label->mapTo(window, QPoint(0, 0)), row.caption.trimmed()});
            // Once a label has a buddy, an ampersand in its caption marks an access key instead of
            // being shown, so such a label gets none.
            if (!label->buddy() && !row.caption.contains(QLatin1Char('&'))) label->setBuddy(target);
        }
    }
    for (QWidget* target : std::as_const(named)) {
        QList<Naming> labels = namings.value(target);
        // Top to bottom, then left to right, by exact pixels: a label at (80, 10) comes before one
        // at (10, 11). Labels at the same place keep their table order.
        std::stable_sort(labels.begin(), labels.end(), [](const Naming& a, const Naming& b) {
            return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
        });
        QStringList captions;
        for (const Naming& n : std::as_const(labels)) captions.append(n.caption);
        // A spoken name from the row is already set by now and wins over the labels. Otherwise the
        // captions "Depth" and "max" give "Depth max".
        if (target->accessibleName().isEmpty()) target->setAccessibleName(captions.join(QLatin1Char(' ')));
    }
}

} // namespace

void buildControls(QWidget* window, std::span<const ControlSpec> table) {
    QHash<QString, QWidget*> built; // by name: the frames rows lie in, the controls labels name
    QList<QWidget*> widgets;        // row by row
    widgets.reserve(qsizetype(table.size()));
    for (const ControlSpec& row : table) {
        // Only rows already built are found here, which is why a frame must precede its contents.
        QWidget* parent = row.parent.isEmpty() ? window : built.value(row.parent);
        if (!parent)
            qFatal("Control \"%s\" lies in \"%s\", which the table has not built before it", qUtf8Printable(row.name),
                   qUtf8Printable(row.parent));
        QWidget* w = make(row, parent);
        if (!row.name.isEmpty()) {
            w->setObjectName(row.name);
            // A repeated name replaces the earlier entry, so later rows and the labels reach the
            // last widget built under it. An unnamed widget can be neither a parent nor a label's
            // target.
            built.insert(row.name, w);
        }
        if (row.bind) row.bind(w);
        // A line is placed by the end points given to its constructor; the empty rect of its row
        // would collapse it.
        if (row.kind != ControlKind::Line) w->setGeometry(toPixels(row.rect));
        if (!row.spokenName.isEmpty()) w->setAccessibleName(row.spokenName);
        // An explicit hide() keeps the control hidden when its window is shown. show() matters
        // when the window is already visible, as children added then stay hidden without it.
        if (row.flags & Hidden)
            w->hide();
        else
            w->show();
        widgets.append(w);
    }
    // Has to wait for the whole table: a label may name a control in a later row, and the reading
    // order needs every label in its final place.
    nameByLabels(window, table, widgets, built);
}

} // namespace ui
