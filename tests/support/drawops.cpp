/*
 * Puts recorded drawing operations into words so that a failed comparison can say what was drawn.
 * opsDiff compares with the operations' own == and calls describe only once it has found a
 * difference, so equal lists build no text. opsOf cuts a recording down beforehand, for checks
 * that care about a single kind or colour.
 */
#include "drawops.h"

#include <QStringList>

namespace testing {

namespace {

QString kindName(ui::DrawOp::Kind kind) {
    switch (kind) {
    case ui::DrawOp::Kind::Point: return QStringLiteral("point");
    case ui::DrawOp::Kind::Line: return QStringLiteral("line");
    case ui::DrawOp::Kind::Box: return QStringLiteral("box");
    case ui::DrawOp::Kind::FilledBox: return QStringLiteral("filled box");
    case ui::DrawOp::Kind::Circle: return QStringLiteral("circle");
    case ui::DrawOp::Kind::Text: return QStringLiteral("text");
    }
    return QStringLiteral("?");
}

QString point(QPointF p) { return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y()); }

} // namespace

QString describe(const ui::DrawOp& op) {
    QString s = QStringLiteral("%1 a %2 b %3 radius %4 colour %5 width %6")
                    .arg(kindName(op.kind), point(op.a), point(op.b))
                    .arg(op.radius)
                    .arg(op.color.name())
                    .arg(op.width);
    // Tested apart from the kind, so the fill colour shows up for whatever operation has the flag
    // set.
    if (op.filled) s += QStringLiteral(" filled %1").arg(op.fill.name());
    if (op.kind == ui::DrawOp::Kind::Text)
        s += QStringLiteral(" text \"%1\" font %2 %3%4")
                 .arg(op.text, op.font.family)
                 .arg(op.font.pointSize)
                 .arg(op.font.bold ? QStringLiteral(" bold") : QString());
    if (!op.retained) s += QStringLiteral(" (not retained)");
    return s;
}

QString opsDiff(const QList<ui::DrawOp>& expected, const QList<ui::DrawOp>& actual) {
    const qsizetype common = qMin(expected.size(), actual.size());
    // Positions count from 0. The first difference ends the search, so an operation left out early
    // can show up here as a mismatch instead of as a difference in length.
    for (qsizetype i = 0; i < common; ++i)
        if (!(expected[i] == actual[i]))
            return QStringLiteral("operation %1 of %2: expected %3, got %4")
                .arg(i)
                .arg(actual.size())
                .arg(describe(expected[i]), describe(actual[i]));
    // Reached only when the shared front part is equal. With 3 expected and 5 actual, common is 3
    // and actual[3], the first extra one, is described.
    if (expected.size() != actual.size())
        return QStringLiteral("%1 operations instead of %2; the first one over or missing: %3")
            .arg(actual.size())
            .arg(expected.size())
            .arg(describe(expected.size() > common ? expected[common] : actual[common]));
    return {};
}

QList<ui::DrawOp> opsOf(const QList<ui::DrawOp>& ops, ui::DrawOp::Kind kind, const std::optional<QColor>& color) {
    QList<ui::DrawOp> out;
    for (const ui::DrawOp& op : ops)
        if (op.kind == kind && (!color || op.color == *color)) out.append(op);
    return out;
}

} // namespace testing
