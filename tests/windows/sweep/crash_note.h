// Naming the fault point a crash happens at: the Wine sweep runs every
// point in one process, and a crash of the DLL would otherwise end it
// without saying where.
#ifndef REG2750_TESTS_WINDOWS_SWEEP_CRASH_NOTE_H
#define REG2750_TESTS_WINDOWS_SWEEP_CRASH_NOTE_H

#include <string>

// The point about to run. An exception nobody handles from then on prints
// it, with the exception's code, before the process ends.
void NoteFaultPoint(const std::string& name);

#endif  // REG2750_TESTS_WINDOWS_SWEEP_CRASH_NOTE_H
