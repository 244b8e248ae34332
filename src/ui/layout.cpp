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
    f.setPointSizeF(8);
    return f;
}

namespace {

void setColours(QWidget* w, const ControlSpec& row, QPalette::ColorRole backRole,
                QPalette::ColorRole foreRole) {
    QPalette pal = w->palette();
    if (row.back.isValid()) {
        pal.setColor(backRole, row.back);
        if (backRole == QPalette::Window) w->setAutoFillBackground(true);
    }
    if (row.fore.isValid()) pal.setColor(foreRole, row.fore);
    w->setPalette(pal);
}

// A box keeps its colours whether it is enabled or not and whether its window
// is active or not.
void keepBoxColours(QWidget* box) {
    QPalette pal = box->palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text})
        pal.setColor(role, pal.color(QPalette::Active, role));
    box->setPalette(pal);
}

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

QWidget* make(const ControlSpec& row, QWidget* parent) {
    switch (row.kind) {
    case ControlKind::Label: {
        auto* l = new CaptionLabel(row.caption, row.flags & Border, parent);
        l->setAlignment(alignmentOf(row.flags));
        setColours(l, row, QPalette::Window, QPalette::WindowText);
        return l;
    }
    case ControlKind::TextBox: {
        auto* e = new TextBox(parent);
        // A text box takes any length of text (a QLineEdit keeps 32,767
        // characters unless told otherwise and drops the rest of a paste).
        e->setMaxLength(std::numeric_limits<int>::max());
        e->setValidator(new OneLineValidator(e));
        setColours(e, row, QPalette::Base, QPalette::Text);
        keepBoxColours(e);
        showText(e, row.caption);
        return e;
    }
    case ControlKind::Button: {
        auto* b = new PushButton(row.caption, parent);
        b->setAutoDefault(false);
        setColours(b, row, QPalette::Button, QPalette::ButtonText);
        return b;
    }
    case ControlKind::Option: {
        auto* r = new QRadioButton(row.caption, parent);
        // A radio button fills with its button colour; ours take the colour set.
        r->setBackgroundRole(QPalette::Window);
        setColours(r, row, QPalette::Window, QPalette::WindowText);
        return r;
    }
    case ControlKind::Frame: {
        auto* g = new QGroupBox(row.caption, parent);
        g->setFlat(false);
        setColours(g, row, QPalette::Window, QPalette::WindowText);
        return g;
    }
    case ControlKind::Picture: {
        auto* p = new PictureBox(row.image, row.flags & Border, parent);
        setColours(p, row, QPalette::Window, QPalette::WindowText);
        return p;
    }
    case ControlKind::Shape:
        return new ShapeBox(row.back, row.fore, row.outlineWidth, parent);
    case ControlKind::Line:
        return new LineShape(toPixels(row.line.p1()), toPixels(row.line.p2()),
                             row.fore.isValid() ? row.fore : QColor(Qt::black), parent);
    case ControlKind::FileList: {
        auto* f = new FileListBox(row.pattern, parent);
        setColours(f, row, QPalette::Base, QPalette::Text);
        return f;
    }
    }
    return nullptr;
}

} // namespace

void ControlSpec::boundToWrongClass(QWidget* built, const char* wanted) {
    qFatal("Control \"%s\" (%s) bound to a member of class %s", qUtf8Printable(built->objectName()),
           built->metaObject()->className(), wanted);
}

ControlSpec label(const QString& name, const QString& caption, QRect rect, const QColor& back,
                  unsigned flags, const QColor& fore) {
    return {.kind = ControlKind::Label, .name = name, .caption = caption, .rect = rect, .back = back,
            .fore = fore, .flags = flags};
}

ControlSpec textBox(const QString& name, QRect rect, const QColor& back, const QString& text) {
    return {.kind = ControlKind::TextBox, .name = name, .caption = text, .rect = rect, .back = back};
}

ControlSpec button(const QString& name, const QString& caption, QRect rect, const QColor& back) {
    return {.kind = ControlKind::Button, .name = name, .caption = caption, .rect = rect, .back = back};
}

ControlSpec frame(const QString& name, const QString& caption, QRect rect, const QColor& back) {
    return {.kind = ControlKind::Frame, .name = name, .caption = caption, .rect = rect, .back = back};
}

ControlSpec option(const QString& name, const QString& caption, QRect rect, const QString& parent,
                   const QColor& back) {
    return {.kind = ControlKind::Option, .name = name, .caption = caption, .rect = rect, .back = back,
            .parent = parent};
}

ControlSpec picture(const QString& name, QRect rect, const QString& image, unsigned flags) {
    return {.kind = ControlKind::Picture, .name = name, .rect = rect, .flags = flags, .image = image};
}

ControlSpec shape(const QString& name, QRect rect, const QColor& fill, const QColor& outline,
                  int outlineWidth) {
    return {.kind = ControlKind::Shape, .name = name, .rect = rect, .back = fill, .fore = outline,
            .outlineWidth = outlineWidth};
}

ControlSpec line(const QString& name, QLine line, const QColor& color, const QString& parent) {
    return {.kind = ControlKind::Line, .name = name, .fore = color, .parent = parent, .line = line};
}

ControlSpec fileList(const QString& name, const QString& pattern, QRect rect, const QColor& fore,
                     unsigned flags) {
    return {.kind = ControlKind::FileList, .name = name, .rect = rect, .fore = fore, .flags = flags,
            .pattern = pattern};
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
    QList<QWidget*> named; // in table order
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ControlSpec& row = table[i];
        if (row.names.isEmpty()) continue;
        auto* label = qobject_cast<QLabel*>(widgets[qsizetype(i)]);
        if (!label)
            qFatal("Only a label names other controls (\"%s\" does not)", qUtf8Printable(row.name));
        for (const QString& name : row.names) {
            QWidget* target = built.value(name);
            if (!target)
                qFatal("Label \"%s\" names \"%s\", which the table does not hold", qUtf8Printable(row.caption),
                       qUtf8Printable(name));
            if (!namings.contains(target)) named.append(target);
            namings[target].append({label->mapTo(window, QPoint(0, 0)), row.caption.trimmed()});
            if (!label->buddy() && !row.caption.contains(QLatin1Char('&'))) label->setBuddy(target);
        }
    }
    for (QWidget* target : std::as_const(named)) {
        QList<Naming> labels = namings.value(target);
        std::stable_sort(labels.begin(), labels.end(), [](const Naming& a, const Naming& b) {
            return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
        });
        QStringList captions;
        for (const Naming& n : std::as_const(labels)) captions.append(n.caption);
        if (target->accessibleName().isEmpty()) target->setAccessibleName(captions.join(QLatin1Char(' ')));
    }
}

} // namespace

void buildControls(QWidget* window, std::span<const ControlSpec> table) {
    QHash<QString, QWidget*> built; // by name: the frames rows lie in, the controls labels name
    QList<QWidget*> widgets; // row by row
    widgets.reserve(qsizetype(table.size()));
    for (const ControlSpec& row : table) {
        QWidget* parent = row.parent.isEmpty() ? window : built.value(row.parent);
        if (!parent)
            qFatal("Control \"%s\" lies in \"%s\", which the table has not built before it",
                   qUtf8Printable(row.name), qUtf8Printable(row.parent));
        QWidget* w = make(row, parent);
        if (!row.name.isEmpty()) {
            w->setObjectName(row.name);
            built.insert(row.name, w);
        }
        if (row.bind) row.bind(w);
        if (row.kind != ControlKind::Line) w->setGeometry(toPixels(row.rect));
        if (!row.spokenName.isEmpty()) w->setAccessibleName(row.spokenName);
        if (row.flags & Hidden) w->hide();
        else w->show();
        widgets.append(w);
    }
    nameByLabels(window, table, widgets, built);
}

} // namespace ui
