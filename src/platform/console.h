// The program's standard streams.
#pragma once

#include <cstdio>

namespace plat {

// True when standard error is a terminal (worth a progress line).
bool StandardErrorIsTerminal();
// True when standard input is a terminal (someone can answer a question).
bool StandardInputIsTerminal();

// A progress line redrawn in place leaves the cursor at its end. Whoever
// writes to that stream next ends the line first, so that a message does
// not land behind the bar.
void NoteOpenLine(std::FILE* stream);
void EndOpenLine(std::FILE* stream);

}  // namespace plat
