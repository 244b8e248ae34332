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

    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction() && picture()->reactsToClick()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }

private:
    PictureBox* picture() const { return static_cast<PictureBox*>(widget()); }
};

// A window. A control that the window hides for good (the analysis window's list of profile
// files, which it only reads) is no part of it for a screen reader: neither it nor its rows,
// which would say they are showing.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* form) : QAccessibleWidget(form, QAccessible::Window) {}

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAccessibleInterface*> children = shownChildren();
        return index >= 0 && index < children.size() ? children[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return int(shownChildren().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    static bool hiddenForGood(const QAccessibleInterface* child) {
        const auto* w = child ? qobject_cast<const QWidget*>(child->object()) : nullptr;
        return w && w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden);
    }
    QList<QAccessibleInterface*> shownChildren() const {
        QList<QAccessibleInterface*> out;
        for (int i = 0, n = QAccessibleWidget::childCount(); i < n; ++i) {
            QAccessibleInterface* c = QAccessibleWidget::child(i);
            if (c && !hiddenForGood(c)) out.append(c);
        }
        return out;
    }
};

QAccessibleInterface* programInterfaces(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("ui::PictureBox")) return new PictureAccessible(static_cast<PictureBox*>(object));
    if (className == QLatin1String("ui::Form")) return new FormAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(programInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace ui
