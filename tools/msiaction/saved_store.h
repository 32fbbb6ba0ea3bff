// Where the custom action keeps the saved area between its steps: a key of
// its own below HKEY_LOCAL_MACHINE, named after the install's product code,
// holding the area as one REG_BINARY value. The key's security descriptor
// is set before the value is written: owner Administrators, a protected
// DACL (nothing inherited from SOFTWARE) granting full control to SYSTEM
// and Administrators and to no one else, so that an unprivileged user can
// neither read the area nor change what the rollback would write back.
//
// The deferred step runs as SYSTEM (Impersonate="no"), and so do the
// rollback and commit steps that read and remove it; the product code is
// one of the few properties all three can read. Plain types only: the unit
// behind it includes <windows.h>.
#ifndef REG2750_TOOLS_MSIACTION_SAVED_STORE_H
#define REG2750_TOOLS_MSIACTION_SAVED_STORE_H

#include <string>

namespace msiaction {

// "SOFTWARE\ORVANTE\reg2750": the saved areas' parent, removed with the
// last saved area when it holds nothing else.
extern const char kSavedAreasPath[];
// "Saved area": the value that holds the area as a .reg file.
extern const char kSavedValueName[];
// The descriptor in SDDL: "O:BAG:SYD:P(A;;KA;;;SY)(A;;KA;;;BA)".
extern const char kSavedKeySecurity[];

// The saved area's key below HKEY_LOCAL_MACHINE for a product code
// ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"); false, with the error, for
// anything else, which must not name a key.
bool SavedKeyPath(const std::string& productCode, std::string* path, std::string* error);

// Makes the key anew (any key of that name is removed first), protects it,
// then writes the bytes. False, with the error, when any of it fails; a
// key made is then removed again.
bool SaveProtected(const std::string& keyPath, const std::string& bytes, std::string* error);
bool LoadProtected(const std::string& keyPath, std::string* bytes, bool* found,
                   std::string* error);
// Removes the key with all below it (a missing key is no fault), and then
// the parents of kSavedAreasPath that hold nothing else.
bool DiscardProtected(const std::string& keyPath, std::string* error);

}  // namespace msiaction

#endif  // REG2750_TOOLS_MSIACTION_SAVED_STORE_H
