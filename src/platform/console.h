// The program's standard streams.
#pragma once

namespace plat {

// True when standard error is a terminal (worth a progress line).
bool StandardErrorIsTerminal();

}  // namespace plat
