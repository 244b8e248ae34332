#pragma once
// Looking at a window's controls by place and by focus order.

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "ui/twips.h"

namespace testing {

// The direct child of `window` of class T that covers exactly `twips`.
template <class T> T* childAt(QWidget* window, QRect twips) {
    const QRect px = ui::toPixels(twips);
    for (T* c : window->findChildren<T*>(Qt::FindDirectChildrenOnly))
        if (c->geometry() == px) return c;
    return nullptr;
}

// A named widget of the window that takes Tab focus, is enabled and is not
// hidden within the window: a place where Tab stops.
bool isTabStop(const QWidget* w);

// The object names of the widgets in the focus chain from `first` round to
// it that `counts` picks: by default the ones Tab stops at.
QStringList tabOrder(QWidget* first, const std::function<bool(const QWidget*)>& counts = isTabStop);

} // namespace testing
