#include "console.h"

namespace plat {

namespace {

// Only one line is ever open: the progress bar's.
std::FILE* openLine = nullptr;

}  // namespace

void NoteOpenLine(std::FILE* stream) { openLine = stream; }

void EndOpenLine(std::FILE* stream) {
  if (openLine != stream) return;
  std::fputc('\n', stream);
  std::fflush(stream);
  openLine = nullptr;
}

}  // namespace plat
