// The writer of the live registry: a .reg file's operations (regfile::Sink)
// applied to the registry of the machine this runs on, below
// HKEY_LOCAL_MACHINE, through the platform's wide functions. The preview
// never writes (it does not link this unit); the setup custom action
// (tools/msiaction) puts the call's area back with it, applying the undo's
// operations (effects/changes.h, ApplyChanges).
//
// Names come in UTF-8 and go to the registry in UTF-16, as the live reader
// (live_registry.h) hands them over; data go as they are given, the bytes
// the registry is to store (LiveData::Stored), so what the reader read in
// that form comes back exactly: a string without its NUL stays without it.
// A key is created with its missing parents, each opened with only the
// right the next step needs. Keys are named as the machine stores them, as
// the reader reads them: on 64-bit Windows each is opened in the 64-bit
// view, where the 32-bit programs' SOFTWARE is SOFTWARE\Wow6432Node. Nothing throws: an operation the registry
// refuses is noted (its key, value and the system's answer) and the next
// one is tried, so that as much is put back as can be.
#ifndef REG2750_TOOLS_SIM_MACHINE_LIVE_WRITER_H
#define REG2750_TOOLS_SIM_MACHINE_LIVE_WRITER_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "regfile/regfile.h"

namespace sim {

class LiveRegistrySink : public regfile::Sink {
 public:
  LiveRegistrySink();
  ~LiveRegistrySink() override;
  LiveRegistrySink(const LiveRegistrySink&) = delete;
  LiveRegistrySink& operator=(const LiveRegistrySink&) = delete;

  // Full paths that start "HKEY_LOCAL_MACHINE\" (any other root is refused).
  void CreateKey(std::string_view path) override;
  // The key and everything below it; a missing key is no fault.
  void DeleteKey(std::string_view path) override;
  // Of the key named last by CreateKey; a missing value is no fault to delete.
  void SetValue(std::string_view name, std::uint32_t type, std::string_view data) override;
  void DeleteValue(std::string_view name) override;

  // "set HKEY_LOCAL_MACHINE\...\KX2750 [DisplayName]: error 5",
  // one for each operation refused, in order.
  const std::vector<std::string>& failures() const { return failures_; }
  // The same, handed over and forgotten.
  std::vector<std::string> TakeFailures() { return std::move(failures_); }
  // Operations made, refused ones included.
  std::size_t operations() const { return operations_; }

 private:
  void Close();
  std::string ValueOperation(const char* what, std::string_view name) const;
  void Refused(const std::string& operation, long code);

  unsigned long view_;  // 0, or KEY_WOW64_64KEY on 64-bit Windows
  void* current_ = nullptr;  // the key named last, open for setting values
  std::string currentPath_;
  std::vector<std::string> failures_;
  std::size_t operations_ = 0;
};

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_LIVE_WRITER_H
