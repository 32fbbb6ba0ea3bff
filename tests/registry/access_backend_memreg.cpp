// The access and name checks' registry on the host: the in-memory
// registry, emptied for each check.
#include <cstdio>
#include <cstdlib>

#include "memreg.h"
#include "tests/registry/access_backend.h"

namespace accessreg {

Registry Answering() { return Registry::kInMemory; }

// The reset empties the whole in-memory registry, not just `path`, so keys made anywhere else
// before this call are gone too.
void FreshKey(const std::string& path) {
  memreg::Reset();
  CreateUnicodeKey(path);
}

void RemoveKey(const std::string& path) { memreg::DeleteTree(path); }

// A missing key aborts, because a check that went on without its refusal would report wrong
// answers.
void DenyAccess(const std::string& path, REGSAM rights) {
  if (!memreg::DenyAccess(path, rights)) {
    std::fprintf(stderr, "access_backend: no key %s to refuse rights\n", path.c_str());
    std::abort();
  }
}

void CreateUnicodeKey(const std::string& path) {
  if (!memreg::CreateKey(path)) {
    std::fprintf(stderr, "access_backend: cannot create %s\n", path.c_str());
    std::abort();
  }
}

bool UnicodeKeyExists(const std::string& path) { return memreg::KeyExists(path); }

// The reset comes first and drops any scratch key, so keys must be made after this call.
bool BecomeMachine(bool windows64) {
  memreg::Reset();
  memreg::SetMachine(windows64 ? memreg::Machine::Windows64 : memreg::Machine::Windows32);
  return true;
}

long OpenHandles() { return static_cast<long>(memreg::OpenHandleCount()); }

}  // namespace accessreg
