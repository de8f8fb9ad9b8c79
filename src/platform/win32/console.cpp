#include "platform/console.h"

#include <io.h>

namespace plat {

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool StandardInputIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

}  // namespace plat
