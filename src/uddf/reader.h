#pragma once
// The reading side of an import: a UDDF document read into dives, each handed on as soon as
// it is whole, while the rest of the file is still being read (import.cpp writes them).

#include "uddf/import.h"

#include <atomic>
#include <functional>

namespace uddf {

class XmlInput;

// Takes each dive as soon as it is whole (its site looked up); false stops the reading.
using DiveSink = std::function<bool(ImportedDive&&)>;

// Reads the document; the dives go to the sink, the rest is the result (its `dives` stay
// empty). A dive whose first link names no site known yet is held back until the end (the
// sites may come after the dives), so the sink gets those last: order them by line where the
// order matters. `stop`, when given and set, ends the reading early.
ParsedFile readUddf(XmlInput& input, const DiveSink& sink, const std::atomic<bool>* stop = nullptr);

} // namespace uddf
