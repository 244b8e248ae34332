#pragma once
// Comparing what two surfaces recorded.

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

#include "ui/surface.h"

namespace testing {

// One operation as a line of text, every field named.
QString describe(const ui::DrawOp& op);

// Where two lists of operations part: the first operation that differs (both
// sides described) or the difference in length; empty when they are the same.
[[nodiscard]] QString opsDiff(const QList<ui::DrawOp>& expected, const QList<ui::DrawOp>& actual);

// The operations of one kind (and, when given, of one colour), in the order
// they were recorded.
QList<ui::DrawOp> opsOf(const QList<ui::DrawOp>& ops, ui::DrawOp::Kind kind,
                        const std::optional<QColor>& color = std::nullopt);
inline QList<ui::DrawOp> opsOf(const ui::Surface& surface, ui::DrawOp::Kind kind) { return opsOf(surface.ops(), kind); }

} // namespace testing
