// abissol-book: the program. Everything it does at start is shell::run()
// (startup.h), which the benchmark starts the same way.

#include "shell/startup.h"

int main(int argc, char* argv[]) { return shell::run(argc, argv); }
