// The registry imports of a loaded DLL, wrapped in its own import address
// table (Windows test programs only).
//
// Wrap() finds, in the loaded module's import directory, the ADVAPI32
// descriptor and in its address table the slots of the seven registry
// functions the library imports (RegOpenKeyExA, RegCreateKeyExA,
// RegSetValueExA, RegQueryValueExA, RegEnumKeyExA, RegDeleteKeyA,
// RegCloseKey), and points each slot at a wrapper that forwards to the
// function the slot held. Only the module's memory changes; the file on
// disk is the one shipped. The wrappers:
//  - log every call in the in-memory registry's log form (scenario.h), with
//    what a replay of the call needs;
//  - count the key handles the module was handed and closed;
//  - answer a call that matches a refusal with the refusal's code without
//    making it (a refused close still closes, as memreg's does).
#ifndef REG2750_TESTKIT_WIN_DLL_IMPORTS_H
#define REG2750_TESTKIT_WIN_DLL_IMPORTS_H

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "testkit/scenario.h"

namespace dllimports {

// Wraps the seven imports of `module`. False, with the reason, when the
// module is not a 32-bit PE image, has no ADVAPI32 imports by name, lacks
// one of the seven, or a slot cannot be written. Wrapping a module a second
// time changes nothing.
bool Wrap(HMODULE module, std::string* error);

// Puts the slots back as they were, so that the module calls ADVAPI32
// directly again; Wrap() wraps them once more.
void Unwrap();

// One call the module made.
struct Call {
  scenario::Operation operation;  // as the log shows it
  // The key handle passed: 0 for HKEY_LOCAL_MACHINE, n >= 1 for the handle
  // that call n (1-based) handed out, -1 for any other.
  int key = -1;
  std::string subkey;          // open, create, delete
  REGSAM access = 0;           // open, create
  DWORD options = 0;           // open (ulOptions), create (dwOptions)
  DWORD type = 0;              // set
  std::string data;            // set: the bytes given
  bool typeWanted = false;     // query: a type out was passed
  bool dataWanted = false;     // query: a data buffer was passed
  bool sizeWanted = false;     // query: a size in/out was passed
  DWORD capacity = 0;          // query: bytes of the buffer; enum: characters of the name buffer
};

// The calls since the last Reset, in order.
const std::vector<Call>& Calls();

// Clears the calls and the refusals, and closes any handle the module was
// handed and did not close (so that one call's leak does not reach the
// next test).
void Reset();

// Refusals, as scenario::Refuse and scenario::RefuseAt describe them; in
// force until ClearRefusals or Reset.
void Refuse(const scenario::Refusal& refusal);
void RefuseAt(std::size_t at, LONG code);
void ClearRefusals();

// Handles the module was handed and has not closed.
std::size_t OpenHandles();

}  // namespace dllimports

#endif  // REG2750_TESTKIT_WIN_DLL_IMPORTS_H
