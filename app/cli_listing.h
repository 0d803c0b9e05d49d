// --list: every dive of the loaded log as one row of tab-separated UTF-8 cells.
#pragma once

#include <ostream>

namespace cli {

// A header row of the column names, then one row per dive of the loaded ring, in ring order.
void WriteListing(std::ostream& out);

}  // namespace cli
