#include "ui/accesskeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "ui/form.h"

namespace ui {

namespace {

// Sees every key press of the application before the focused control does. A key that
// presses a button never comes here: Qt's shortcut map takes it first, and an access key
// that two buttons share is one of its own too. Ctrl+Alt is left alone: it is AltGr where
// the system reports AltGr so, and types the layout's third letters (@, #, the euro sign).
class AltLetterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!key->modifiers().testFlag(Qt::AltModifier) || key->modifiers().testFlag(Qt::ControlModifier) ||
            key->modifiers().testFlag(Qt::MetaModifier))
            return false;
        if (key->text().isEmpty() || !key->text().front().isPrint()) return false;
        const auto* widget = qobject_cast<const QWidget*>(receiver);
        return widget && qobject_cast<const Form*>(widget->window());
    }
};

} // namespace

void keepAltLettersFromTyping() {
    static AltLetterFilter* const filter = [] {
        auto* f = new AltLetterFilter(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
}

} // namespace ui
