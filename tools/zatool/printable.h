// Names and comments come from the archive: any byte may be in them. Before
// they reach the user's terminal, control characters are shown as text
// ("^[" for ESC, "^?" for DEL, "<U+009B>" for the C1 controls), so that no
// name can move the cursor, retitle the window or hide another line.
#pragma once

#include <string>

namespace zatool {

std::string Printable(const std::string& text);

}  // namespace zatool
