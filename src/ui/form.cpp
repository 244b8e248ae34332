#include "ui/form.h"

#include "ui/accessibility.h"
#include "ui/accesskeys.h"
#include "ui/palette.h"
#include "ui/twips.h"

namespace ui {

Form::Form(const WindowSpec& frame, Navigator& navigator, QWidget* parent)
    : Canvas(parent), m_spec(frame), m_navigator(navigator) {
    setObjectName(frame.name);
    setWindowFlag(Qt::Window);
    // An empty title stays blank: a lone space keeps the desktop from
    // showing the program's name instead.
    setWindowTitle(frame.title.isEmpty() ? QStringLiteral(" ") : frame.title);
    installAccessibility();
    keepAltLettersFromTyping();
    if (!frame.accessibleName.isEmpty()) setAccessibleName(frame.accessibleName);
    setBackground(frame.background);
    setFont(dialogFont());
    // The window's colours and those of every control on it are the
    // program's own, whatever the desktop's palette or theme: the controls
    // take this palette from their window and change only what their table
    // row sets.
    setPalette(windowPalette(frame.background));

    const QSize size = toPixels(frame.client);
    if (frame.border != BorderStyle::Sizable) {
        setFixedSize(size);
        Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
        if (frame.border == BorderStyle::FixedSingle) flags |= Qt::WindowMinimizeButtonHint;
        setWindowFlags(flags);
    }
    // The place is where the client area's top-left corner stands on the
    // screen. setGeometry() places the client area; move() would place the
    // outer frame, and a window manager's title bar would push the client
    // area down. Last, because changing the window flags moves the window
    // again by its frame.
    setGeometry(QRect(toPixels(frame.place), size));
}

void Form::build(std::span<const ControlSpec> table) { buildControls(this, table); }

void Form::setTabOrder(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (previous && w) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace ui
