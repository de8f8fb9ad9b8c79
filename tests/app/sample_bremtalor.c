/* A stand-in for the sibling program in the end-to-end update under Wine:
 * when started it leaves started-VERSION.txt in its current directory,
 * holding its version and the show mode it was started with (the updater
 * asks for 5), and ends. Built twice, as the old and the new release. */
#include <windows.h>

#include <stdio.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showMode) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  FILE* marker = fopen("started-" SAMPLE_VERSION ".txt", "w");
  if (!marker) return 1;
  fprintf(marker, "%s\nshow mode %d\n", SAMPLE_VERSION, showMode);
  return fclose(marker) == 0 ? 0 : 1;
}
