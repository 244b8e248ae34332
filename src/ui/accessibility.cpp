/*
 * Gives Qt's accessibility layer interfaces for picture boxes and forms. Qt hands the factory a
 * class name and an object; the picture box's interface then asks at each call whether a click has
 * a receiver. Role, actions and key hint therefore change together when one is connected or
 * disconnected.
 */
#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QMetaObject>

#include "ui/controls.h"
#include "ui/form.h"

namespace ui {

namespace {

class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(PictureBox* picture) : QAccessibleWidget(picture, QAccessible::Graphic) {}

    QAccessible::Role role() const override {
        return picture()->reactsToClick() ? QAccessible::Button : QAccessible::Graphic;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (picture()->reactsToClick()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && picture()->reactsToClick()) {
            // Later, from the event loop, as a button's press action clicks: a
            // screen reader's call returns before the window the click shows
            // takes the focus.
            QMetaObject::invokeMethod(picture(), &PictureBox::clicked, Qt::QueuedConnection);
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    // Space matches PictureBox's own key handling, which emits the click when the key is released.
    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction() && picture()->reactsToClick()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    // The cast holds because the constructor accepts only a PictureBox.
    PictureBox* picture() const { return static_cast<PictureBox*>(widget()); }
};

// After a null answer Qt tries again with the base class's name, so a class derived from Form
// still gets the Window role.
QAccessibleInterface* programInterfaces(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("ui::PictureBox")) return new PictureAccessible(static_cast<PictureBox*>(object));
    if (className == QLatin1String("ui::Form"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

void installAccessibility() {
    // The static's initialiser runs once, so later calls register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(programInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace ui
