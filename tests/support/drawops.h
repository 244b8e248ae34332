#pragma once
// Comparing what two surfaces recorded.

#include <QList>
#include <QString>

#include "ui/surface.h"

namespace testing {

// One operation as a line of text, every field named.
QString describe(const ui::DrawOp& op);

// Where two lists of operations part: the first operation that differs (both
// sides described) or the difference in length; empty when they are the same.
[[nodiscard]] QString opsDiff(const QList<ui::DrawOp>& expected, const QList<ui::DrawOp>& actual);

} // namespace testing
