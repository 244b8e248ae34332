/*
 * Tests whether Tab stops at a widget, and walks the focus chain collecting object names.
 */
#include "widgets.h"

namespace testing {

bool isTabStop(const QWidget* w) {
    const QWidget* window = w->window();
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) && w != window &&
           !w->objectName().isEmpty();
}

QStringList tabOrder(QWidget* first, const std::function<bool(const QWidget*)>& counts) {
    QStringList names;
    QWidget* w = first;
    // The body runs before the check, since the chain starts and ends at first.
    do {
        if (counts(w)) names.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w && w != first);
    return names;
}

} // namespace testing
