/*
 * Answers a screen reader's questions about pictures, windows, written text and charts. Qt calls
 * the installed factory, programInterfaces, which picks an interface by class name; the interfaces
 * keep no copy of what they tell but ask the widget each time. WrittenText rebuilds its lines from
 * the surface's retained text, in twips, and its offsets, rectangles and size all come from
 * lines(). The window must therefore write its text first and call fitToText() after it, or the
 * widget does not lie over the words.
 */
#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QMetaObject>
#include <cmath>
#include <optional>

#include "ui/canvas.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/twips.h"

namespace ui {

namespace {

// Role, actions and keys are worked out at each question, because reactsToClick() depends on
// whether anything is connected to clicked(), and that can change after this object is made.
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
        // The key has to match what PictureBox::keyPressEvent and keyReleaseEvent take as a press.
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

    // Count, child and index all go through shownChildren(), so they number the children alike.
    // With three children of which the second is hidden for good, the count is 2 and child(1) is
    // the third.
    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAccessibleInterface*> children = shownChildren();
        return index >= 0 && index < children.size() ? children[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return int(shownChildren().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    // Both attributes are needed. A widget not shown yet is marked hidden too, but without the
    // explicit mark, and one that was shown explicitly has only the explicit mark. A child that is
    // no widget counts as shown.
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

// The written lines as a text a screen reader reads line by line; nothing in
// it can be selected, edited or reached by the keyboard.
class WrittenTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit WrittenTextAccessible(WrittenText* text) : QAccessibleWidget(text, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast to the second base matters: that base lies at another address than the object's
        // first one, and the caller turns the bare pointer straight back into a
        // QAccessibleTextInterface.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Called by its first line, the heading of a help window.
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        // Blank lines are passed over, so a gap at the top does not leave the window's text
        // without a name.
        for (const WrittenText::Line& line : written()->lines())
            if (!line.text.trimmed().isEmpty()) return line.text.trimmed();
        return {};
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.focusable = false;
        return s;
    }

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}

    QString text(int startOffset, int endOffset) const override {
        const QString all = written()->text();
        // A negative or too large end means the end of the text. It is settled before the start,
        // which is then held between 0 and it: in a text of 10 characters, (4, -1) gives the last
        // 6, and (8, 3) becomes (3, 3), an empty string.
        if (endOffset < 0 || endOffset > all.size()) endOffset = int(all.size());
        startOffset = qBound(0, startOffset, endOffset);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(written()->text().size()); }

    QRect characterRect(int offset) const override {
        const QRect r = written()->characterRect(offset);
        // WrittenText answers in its own pixels, a screen reader asks in those of the screen. A
        // null rectangle stays null, as moving it would give a place to a character that does not
        // exist.
        return r.isNull() ? QRect() : QRect(written()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return written()->offsetAt(written()->mapFromGlobal(point));
    }
    void scrollToSubstring(int, int) override {}
    // The whole text is one run without attributes.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    WrittenText* written() const { return static_cast<WrittenText*>(widget()); }
};

// Qt asks with the object's own class name first and then with those of its base classes, so a
// class derived from one named here is matched too. Null lets Qt go on to its other interfaces.
// The names must be spelled as the meta-object has them, namespace included, and each cast relies
// on the name just compared.
QAccessibleInterface* programInterfaces(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("ui::PictureBox")) return new PictureAccessible(static_cast<PictureBox*>(object));
    if (className == QLatin1String("ui::WrittenText"))
        return new WrittenTextAccessible(static_cast<WrittenText*>(object));
    // A chart needs no class of its own: QAccessibleWidget already tells the accessible name and
    // description that ChartArea sets.
    if (className == QLatin1String("ui::ChartArea"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Chart);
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

namespace {

// A stand-in over a drawing: seen by a screen reader, not by the mouse, the
// keyboard or the eye.
void makeStandIn(QWidget* w) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAttribute(Qt::WA_NoSystemBackground);
    w->setFocusPolicy(Qt::NoFocus);
    w->setAutoFillBackground(false);
}

// Not rounded here; the callers round outwards, so that no part of a character is cut off.
QRectF twipsToPixels(const QRectF& twips) {
    return {twips.x() / TwipsPerPixel, twips.y() / TwipsPerPixel, twips.width() / TwipsPerPixel,
            twips.height() / TwipsPerPixel};
}

} // namespace

// A line's character advances in its font, measured as the surface measures text (twips).
const QFontMetricsF& WrittenText::metricsOf(const FontSpec& font) const {
    // Resolving a font is costly: the metrics of the last font asked for are kept.
    if (!m_metrics || m_metricsFont != font) {
        // This replaces the metrics in place, so a reference returned earlier now measures the new
        // font: use it up before asking for another font.
        m_metrics.emplace(twipFont(font));
        m_metricsFont = font;
    }
    return *m_metrics;
}

WrittenText::WrittenText(Canvas* window) : QWidget(window), m_window(window) {
    installAccessibility();
    makeStandIn(this);
    // Takes no room until fitToText() is called.
    setGeometry(0, 0, 0, 0);
}

QList<WrittenText::Line> WrittenText::lines() const {
    QList<Line> out;
    const Surface& s = m_window->surface();
    for (const DrawOp& op : s.ops()) {
        // Only retained text is repainted by the window, so only that is told.
        if (op.kind != DrawOp::Kind::Text || !op.retained) continue;
        const QPointF at = s.toTwips(op.a);
        const double height = metricsOf(op.font).height();
        if (!out.isEmpty()) {
            // A copy, not a reference: the loop below appends to `out`, which may move its
            // elements while `last` is still read.
            const Line last = out.constLast();
            const double below = at.y() - last.at.y();
            // What continues a line lies on it.
            if (std::abs(below) < last.height / 2) {
                // The joined line keeps the place, font and height of its first piece.
                out.last().text += op.text;
                continue;
            }
            // The lines the window left empty between two it wrote.
            const int empty = int(std::lround(below / last.height)) - 1;
            for (int i = 1; i <= empty; ++i)
                out.append({QString(), QPointF(0, last.at.y() + i * last.height), last.font, last.height});
        }
        out.append({op.text, at, op.font, height});
    }
    return out;
}

// The one line feed between lines is what characterRect() and offsetAt() count as the extra 1 per
// line; the three must change together.
QString WrittenText::text() const {
    QStringList texts;
    for (const Line& line : lines()) texts.append(line.text);
    return texts.join(QLatin1Char('\n'));
}

QRect WrittenText::characterRect(int offset) const {
    if (offset < 0) return {};
    for (const Line& line : lines()) {
        // The offset just past a line's last character still belongs to it, as its line feed. For
        // the lines "Ab" and "Cde", offset 2 is the end of the first, with no width, and 3 becomes
        // 3 - 3 = 0, the "C".
        if (offset <= line.text.size()) {
            const QFontMetricsF& m = metricsOf(line.font);
            const double left = line.at.x() + m.horizontalAdvance(line.text.left(offset));
            const double width = offset < line.text.size() ? m.horizontalAdvance(line.text.mid(offset, 1)) : 0;
            const QRectF px = twipsToPixels({left, line.at.y(), width, line.height});
            // A QRect made from two corners includes both, hence the 1 taken off right and bottom:
            // 10.2 to 15.6 becomes 10 to 16, then 10 to 15, 6 pixels wide. The lines are placed in
            // the window, so this widget's own position is taken off last.
            return QRect(QPoint(qFloor(px.left()), qFloor(px.top())), QPoint(qCeil(px.right()), qCeil(px.bottom())))
                .adjusted(0, 0, -1, -1)
                .translated(-pos());
        }
        offset -= int(line.text.size()) + 1; // the line feed
    }
    return {};
}

int WrittenText::offsetAt(QPoint point) const {
    // The way back from characterRect(): to the window's pixels first, then to twips.
    const QPointF twips = QPointF(point + pos()) * TwipsPerPixel;
    int start = 0;
    for (const Line& line : lines()) {
        // The lower edge is left out, so a point where two lines touch belongs to the lower one.
        if (twips.y() >= line.at.y() && twips.y() < line.at.y() + line.height) {
            const QFontMetricsF& m = metricsOf(line.font);
            for (int i = 0; i < line.text.size(); ++i) {
                const double left = line.at.x() + m.horizontalAdvance(line.text.left(i));
                if (twips.x() >= left && twips.x() < left + m.horizontalAdvance(line.text.mid(i, 1))) return start + i;
            }
            // Level with this line but beside its characters; no later line is tried.
            return -1;
        }
        start += int(line.text.size()) + 1;
    }
    return -1;
}

void WrittenText::fitToText() {
    // Starts null, and uniting with a null rectangle gives the other one, so the window's corner
    // is not drawn in. Empty lines stand at x = 0, though, and stretch the widget to the left
    // edge. Without any line the result is an empty geometry.
    QRectF twips;
    for (const Line& line : lines())
        twips |= QRectF(line.at, QSizeF(qMax(1.0, metricsOf(line.font).horizontalAdvance(line.text)), line.height));
    const QRectF px = twipsToPixels(twips);
    setGeometry(QRect(QPoint(qFloor(px.left()), qFloor(px.top())), QPoint(qCeil(px.right()), qCeil(px.bottom())))
                    .adjusted(0, 0, -1, -1));
}

ChartArea::ChartArea(QWidget* window, QRect twips, const QString& name) : QWidget(window) {
    installAccessibility();
    makeStandIn(this);
    setGeometry(toPixels(twips));
    setAccessibleName(name);
}

void ChartArea::describe(const QString& description) { setAccessibleDescription(description); }

} // namespace ui
