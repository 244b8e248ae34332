#include "ui/form.h"

#include "ui/twips.h"

namespace ui {

Form::Form(const WindowSpec& spec, Navigator& navigator, QWidget* parent)
    : Canvas(parent), m_spec(spec), m_navigator(navigator) {
    setObjectName(spec.name);
    setWindowFlag(Qt::Window);
    // An empty title stays blank: a lone space keeps the desktop from
    // showing the program's name instead.
    setWindowTitle(spec.title.isEmpty() ? QStringLiteral(" ") : spec.title);
    setBackground(spec.background);
    setFont(dialogFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, spec.background);
    setPalette(pal);

    const QSize size = toPixels(spec.client);
    resize(size);
    move(toPixels(spec.place));
    if (spec.border != BorderStyle::Sizable) {
        setFixedSize(size);
        Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
        if (spec.border == BorderStyle::FixedSingle) flags |= Qt::WindowMinimizeButtonHint;
        setWindowFlags(flags);
    }
}

void Form::build(std::span<const ControlSpec> table) {
    const QHash<QString, QWidget*> built = buildControls(this, table);
    for (auto it = built.begin(); it != built.end(); ++it) m_controls.insert(it.key(), it.value());
}

void Form::setTabOrder(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous && w) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace ui
