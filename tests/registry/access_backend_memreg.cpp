// The access checks' registry on the host: the in-memory registry, emptied
// for each check.
#include <cstdio>
#include <cstdlib>

#include "memreg.h"
#include "tests/registry/access_backend.h"

namespace accessreg {

Registry Answering() { return Registry::kInMemory; }

void FreshKey(const std::string& path) {
  memreg::Reset();
  if (!memreg::CreateKey(path)) {
    std::fprintf(stderr, "access_backend: cannot create %s\n", path.c_str());
    std::abort();
  }
}

void RemoveKey(const std::string& path) { memreg::DeleteTree(path); }

void DenyAccess(const std::string& path, REGSAM rights) {
  if (!memreg::DenyAccess(path, rights)) {
    std::fprintf(stderr, "access_backend: no key %s to refuse rights\n", path.c_str());
    std::abort();
  }
}

long OpenHandles() { return static_cast<long>(memreg::OpenHandleCount()); }

}  // namespace accessreg
