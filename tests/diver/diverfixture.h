#pragma once
// What the diver window tests share: the program's windows in a registry, and
// ways to look at a window's controls by place and by focus order.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "shell/registry.h"
#include "ui/twips.h"

namespace testing {

// The program's windows, created on demand as the running program does.
class Program {
public:
    Program() { shell::registerProgramWindows(registry); }
    ui::Form* show(const QString& name) {
        registry.show(name);
        return registry.window(name);
    }
    // The user closes the window through its title bar.
    void closeByTitleBar(const QString& name) {
        QPointer<ui::Form> w = registry.window(name);
        if (!w) return;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QLineEdit* box(const QString& window, const QString& name) const {
        ui::Form* w = registry.window(window);
        return w ? w->control<QLineEdit>(name) : nullptr;
    }
    void click(const QString& window, const QString& button) {
        QTest::mouseClick(registry.window(window)->control<QPushButton>(button), Qt::LeftButton);
    }
    shell::WindowRegistry registry;
};

// The direct child of `window` of class T that covers exactly `twips`.
template <class T>
T* childAt(QWidget* window, QRect twips) {
    const QRect px = ui::toPixels(twips);
    for (T* c : window->findChildren<T*>(Qt::FindDirectChildrenOnly))
        if (c->geometry() == px) return c;
    return nullptr;
}

// The object names of the controls that Tab visits, from `first` round to it.
inline QStringList tabOrder(QWidget* first) {
    QStringList names;
    QWidget* w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w != first->window())
            names.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w && w != first);
    return names;
}

} // namespace testing
