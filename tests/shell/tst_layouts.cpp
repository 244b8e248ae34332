// What a copy of the layout tables cannot check, over every control of every
// window as the program builds it: each control lies inside its window's
// client area (or its frame), no two controls overlap unless the layout means
// them to, every caption fits its rectangle in the font the desktop actually
// resolves, and no two buttons of a window share an access key.

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>

#include "program.h"
#include "testfolder.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace {

// The controls the window's layout table built: the window's own children and
// those of its frames and pictures, not the parts Qt builds inside a control.
QList<QWidget*> controlsOf(ui::Form* window) {
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        const bool inTable = parent == window || qobject_cast<QGroupBox*>(parent) ||
                             qobject_cast<ui::PictureBox*>(parent);
        if (inTable && !w->objectName().startsWith(QLatin1String("qt_"))) out.append(w);
    }
    return out;
}

QString nameOf(const QWidget* w) {
    const QString name = w->objectName().isEmpty() ? QStringLiteral("(unnamed)") : w->objectName();
    return QStringLiteral("%1 %2 at %3,%4 %5x%6")
        .arg(name, QLatin1String(w->metaObject()->className()))
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

bool isDecoration(const QWidget* w) {
    return dynamic_cast<const ui::ShapeBox*>(w) || dynamic_cast<const ui::LineShape*>(w);
}

// The text of a captioned control and the width its caption has to fit in.
struct Caption {
    QString text;
    int room = 0;
    int height = 0;
};

Caption captionOf(QWidget* w) {
    Caption c;
    const QStyle* style = w->style();
    if (auto* l = qobject_cast<QLabel*>(w)) {
        c.text = l->text();
        c.room = l->contentsRect().width() - l->indent();
        c.height = l->contentsRect().height();
    } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
        c.text = r->text();
        c.room = r->width() - style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, r) -
                 style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, r);
        c.height = r->height();
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        c.text = b->text();
        c.room = b->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        c.height = b->height();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        c.text = g->title();
        c.room = g->width();
        c.height = g->height();
    }
    c.text.remove(QLatin1Char('&'));
    return c;
}

} // namespace

class LayoutsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { m_program.emplace(); }
    void cleanup() { m_program.reset(); }

    void everyWindow_data() {
        QTest::addColumn<QString>("window");
        for (const QString& name : ui::window::All) QTest::newRow(qPrintable(name)) << name;
    }

    void controlsInsideTheClientArea_data() { everyWindow_data(); }
    void controlsInsideTheClientArea() {
        QFETCH(QString, window);
        ui::Form* w = m_program->show(window);
        QVERIFY(w);
        QStringList outside;
        for (QWidget* c : controlsOf(w)) {
            QWidget* parent = c->parentWidget();
            if (parent->rect().contains(c->geometry())) continue;
            // The banner runs past both edges of the main window and the
            // picture cuts it; a line inside a picture is cut by the picture.
            if (window == ui::window::Main && c->objectName() == QLatin1String("Picture2")) continue;
            if (dynamic_cast<ui::LineShape*>(c) && qobject_cast<ui::PictureBox*>(parent)) continue;
            outside << nameOf(c) + QStringLiteral(" in ") + parent->objectName();
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral("; "))));
    }

    void noUnintendedOverlap_data() { everyWindow_data(); }
    void noUnintendedOverlap() {
        QFETCH(QString, window);
        ui::Form* w = m_program->show(window);
        QVERIFY(w);
        const QList<QWidget*> controls = controlsOf(w);
        QStringList overlaps;
        for (qsizetype i = 0; i < controls.size(); ++i) {
            for (qsizetype j = i + 1; j < controls.size(); ++j) {
                QWidget* a = controls[i];
                QWidget* b = controls[j];
                if (a->parentWidget() != b->parentWidget()) continue;
                const QRect common = a->geometry() & b->geometry();
                if (common.isEmpty()) continue;
                // Filled rectangles and lines are decoration behind or over
                // the controls (the main window's toolbar, the diver's photo
                // frames, the analysis title's shadow).
                if (isDecoration(a) || isDecoration(b)) continue;
                // Neighbours in a table share their one-pixel border, as the
                // analysis window's rows 240 twips apart and 255 high do.
                if (common.width() <= 1 || common.height() <= 1) continue;
                overlaps << nameOf(a) + QStringLiteral(" and ") + nameOf(b);
            }
        }
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QStringLiteral("; "))));
    }

    void captionsFit_data() { everyWindow_data(); }
    void captionsFit() {
        QFETCH(QString, window);
        ui::Form* w = m_program->show(window);
        QVERIFY(w);
        QStringList tooLong;
        for (QWidget* c : controlsOf(w)) {
            const Caption caption = captionOf(c);
            if (caption.text.isEmpty()) continue;
            // The font as the desktop resolved it, not the one asked for.
            const QFontMetrics metrics(c->font());
            const int width = metrics.horizontalAdvance(caption.text);
            if (width <= caption.room && metrics.height() <= caption.height) continue;
            const QFontInfo resolved(c->font());
            tooLong << QStringLiteral("%1: \"%2\" needs %3x%4 px in %5 %6 px, has %7x%8")
                           .arg(nameOf(c), caption.text)
                           .arg(width)
                           .arg(metrics.height())
                           .arg(resolved.family())
                           .arg(resolved.pixelSize())
                           .arg(caption.room)
                           .arg(caption.height);
        }
        QVERIFY2(tooLong.isEmpty(), qPrintable(tooLong.join(QStringLiteral("; "))));
    }

    void accessKeysUnique_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("repeated"); // keys the window's own captions give twice
        for (const QString& name : ui::window::All)
            // The viewer's captions "&Elimina" and "&Exit" both take Alt+E, as
            // they always have; Alt+E then moves between the two buttons.
            QTest::newRow(qPrintable(name)) << name
                                            << (name == ui::window::DiveViewer ? QStringLiteral("e") : QString());
    }
    void accessKeysUnique() {
        QFETCH(QString, window);
        QFETCH(QString, repeated);
        ui::Form* w = m_program->show(window);
        QVERIFY(w);
        QHash<QChar, QStringList> byKey;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            const QString text = b->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (amp < 0 || amp + 1 >= text.size()) continue;
            byKey[text.at(amp + 1).toLower()].append(b->objectName());
        }
        QString twice;
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
            if (it.value().size() > 1) twice += it.key();
        std::sort(twice.begin(), twice.end());
        QCOMPARE(twice, repeated);
    }

private:
    testing::WorkFolder m_folder;
    std::optional<testing::Program> m_program;
};

QTEST_MAIN(LayoutsTest)
#include "tst_layouts.moc"
