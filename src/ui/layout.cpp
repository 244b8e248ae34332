#include "ui/layout.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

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

void setColours(QWidget* w, const ControlSpec& spec, QPalette::ColorRole backRole,
                QPalette::ColorRole foreRole) {
    QPalette pal = w->palette();
    if (spec.back.isValid()) {
        pal.setColor(backRole, spec.back);
        if (backRole == QPalette::Window) w->setAutoFillBackground(true);
    }
    if (spec.fore.isValid()) pal.setColor(foreRole, spec.fore);
    w->setPalette(pal);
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

QWidget* make(const ControlSpec& spec, QWidget* parent) {
    switch (spec.kind) {
    case ControlKind::Label: {
        auto* l = new CaptionLabel(spec.caption, spec.flags & Border, parent);
        l->setAlignment(alignmentOf(spec.flags));
        setColours(l, spec, QPalette::Window, QPalette::WindowText);
        return l;
    }
    case ControlKind::TextBox: {
        auto* e = new QLineEdit(spec.caption, parent);
        // A thin sunken edge and no inner padding, so a short depth fits the
        // narrow cells as it does on the classic dialog.
        e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid; border-color: #808080 #ffffff "
                                        "#ffffff #808080; padding: 0px; }"));
        setColours(e, spec, QPalette::Base, QPalette::Text);
        return e;
    }
    case ControlKind::Button: {
        auto* b = new QPushButton(spec.caption, parent);
        b->setAutoDefault(false);
        setColours(b, spec, QPalette::Button, QPalette::ButtonText);
        return b;
    }
    case ControlKind::Option: {
        auto* r = new QRadioButton(spec.caption, parent);
        // A radio button fills with its button colour; ours take the colour set.
        r->setBackgroundRole(QPalette::Window);
        setColours(r, spec, QPalette::Window, QPalette::WindowText);
        return r;
    }
    case ControlKind::Frame: {
        auto* g = new QGroupBox(spec.caption, parent);
        g->setFlat(false);
        setColours(g, spec, QPalette::Window, QPalette::WindowText);
        return g;
    }
    case ControlKind::Picture: {
        auto* p = new PictureBox(spec.image, spec.flags & Border, parent);
        setColours(p, spec, QPalette::Window, QPalette::WindowText);
        return p;
    }
    case ControlKind::Shape:
        return new ShapeBox(spec.back, spec.fore, spec.outlineWidth, parent);
    case ControlKind::Line:
        return new LineShape(toPixels(spec.line.p1()), toPixels(spec.line.p2()),
                             spec.fore.isValid() ? spec.fore : QColor(Qt::black), parent);
    case ControlKind::FileList: {
        auto* f = new FileListBox(spec.caption, parent);
        setColours(f, spec, QPalette::Base, QPalette::Text);
        return f;
    }
    }
    return nullptr;
}

} // namespace

QHash<QString, QWidget*> buildControls(QWidget* window, std::span<const ControlSpec> table) {
    QHash<QString, QWidget*> built;
    for (const ControlSpec& spec : table) {
        QWidget* parent = spec.parent.isEmpty() ? window : built.value(spec.parent, window);
        QWidget* w = make(spec, parent);
        if (!spec.name.isEmpty()) {
            w->setObjectName(spec.name);
            built.insert(spec.name, w);
        }
        if (spec.kind != ControlKind::Line) w->setGeometry(toPixels(spec.rect));
        if (spec.flags & Hidden) w->hide();
        else w->show();
    }
    return built;
}

} // namespace ui
