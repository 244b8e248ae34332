// abissol-book: the program. Everything it does at start is shell::run()
// (startup.h), which the benchmark starts the same way.
//
//   abissol-book [FILE.uddf...]        the logbook of the current folder; the
//                                      files' dives are added to it
//   abissol-book --help | --version
//   abissol-book --show-message=TEXT   (hidden, for the launcher) shows TEXT in
//                                      the program's message box, then ends
//                                      with status 1
//
// A second launch on a folder where a copy already runs hands its files to
// that copy, which comes to the front, and ends with status 0.

#include "shell/startup.h"

int main(int argc, char* argv[]) { return shell::run(argc, argv); }
