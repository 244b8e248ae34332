#pragma once
// The order in which the file lists show names, for names of plain printable
// ASCII: the same order as the Italian collation the lists use (letters
// whatever their case, numbers by value, blanks and punctuation before digits
// and digits before letters, in the collation's own order of the signs),
// without loading the collation library, which costs a listing about 2 MB of
// memory. Names beyond plain ASCII go to the collation itself.

#include <QStringList>
#include <optional>

namespace logbook {

// -1, 0 or 1 as the collation compares a and b; nothing when either is not
// plain printable ASCII or holds a run of digits too long to be compared
// here.
std::optional<int> comparePlainNames(QStringView a, QStringView b);

// Sorts names in that order, names the collation holds equal in code-unit
// order; false (names untouched) when some name is not plain ASCII.
bool sortPlainNames(QStringList& names);

} // namespace logbook
