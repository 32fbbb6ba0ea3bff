// Access rights and volatility as the registry keeps them, each answer with
// its exact code: the rights each of the seven operations needs of its
// handle, what a predefined root allows, how volatile keys nest, and what a
// key whose security refuses rights lets through. The same source runs on
// the host against the in-memory registry and under Wine against Wine's
// registry (access_backend.h). Where the two answer differently, the row
// gives both and says why: the in-memory registry then keeps the check that
// Windows documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/registry/access_backend.h"
#include "tests/registry/scratch_key_test.h"

namespace {

using accessreg::OpenAndClose;

// The handle is closed at once, so a caller learns the result code and, if it passes
// `disposition`, whether the key was made or opened. `options` matters only for keys this call has
// to make; a key that exists keeps the volatility it has.
LONG CreateAndClose(HKEY parent, const char* subkey, REGSAM sam,
                    DWORD options = REG_OPTION_NON_VOLATILE, DWORD* disposition = NULL) {
  HKEY key = NULL;
  LONG result = RegCreateKeyExA(parent, subkey, 0, NULL, options, sam, NULL, &key, disposition);
  if (result == ERROR_SUCCESS) RegCloseKey(key);
  return result;
}

// The size 2 covers the letter and its terminating NUL, since the size of a REG_SZ value counts
// the terminator.
LONG SetText(HKEY key, const char* name) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 2);
}

// Passing no type, data or size pointer reduces the query to its code: ERROR_SUCCESS for a value
// that is there, ERROR_FILE_NOT_FOUND for one that is not, ERROR_ACCESS_DENIED when the handle may
// not query.
LONG QueryExists(HKEY key, const char* name) {
  return RegQueryValueExA(key, name, NULL, NULL, NULL, NULL);
}

// Asks for index 0, so success needs at least one subkey; a key without any gives
// ERROR_NO_MORE_ITEMS. `name` is written only on success.
LONG EnumFirst(HKEY key, std::string* name = NULL) {
  char buffer[300];
  // Goes in as the buffer's size and comes back as the name's length without its NUL, which is why
  // the assign below takes it as the length.
  DWORD chars = sizeof buffer;
  LONG result = RegEnumKeyExA(key, 0, buffer, &chars, NULL, NULL, NULL, NULL);
  if (result == ERROR_SUCCESS && name) name->assign(buffer, chars);
  return result;
}

const char* RegistryName() {
  return accessreg::Answering() == accessreg::Registry::kWine ? "Wine's registry"
                                                              : "the in-memory registry";
}

class RightsAndVolatility : public accessreg::ScratchKeyTest {
 protected:
  // Creates `subkey` below the scratch key with every right.
  LONG Make(const char* subkey, DWORD options = REG_OPTION_NON_VOLATILE) {
    // RegCreateKeyExA makes the missing keys on the way as well, with the same options, so
    // Make("K\\Sub") on an empty scratch key leaves both K and K\Sub.
    return CreateAndClose(scratch_, subkey, KEY_ALL_ACCESS, options);
  }

  bool Exists(const std::string& subkey) {
    // Asking no right: a key that refuses rights still opens.
    return OpenAndClose(scratch_, subkey.c_str(), 0) == ERROR_SUCCESS;
  }

  // Volatility as the API shows it: a non-volatile subkey cannot be made
  // below a volatile key.
  bool IsVolatile(const std::string& subkey) {
    // The probe is a plain non-volatile create one level below `subkey`. The key must exist
    // already: a missing one below a non-volatile parent would be made by the probe itself and
    // then be reported as non-volatile.
    const std::string probe = subkey + "\\reg2750-volatility-probe";
    const LONG result = Make(probe.c_str());
    if (result == ERROR_SUCCESS) {
      // The probe key has to go again, or it would stay as a child of the key under test and be
      // found by a later enumeration or block a later delete.
      EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(scratch_, probe.c_str()));
      return false;
    }
    // Only this code proves volatility. Another failure, such as a refused right, says nothing
    // about it, so it is recorded as a test failure although the function still answers true.
    EXPECT_EQ(ERROR_CHILD_MUST_BE_VOLATILE, result)
        << "probing whether " << subkey << " is volatile";
    return true;
  }
};

// ---- The rights of a handle ------------------------------------------------------

struct HandleRights {
  const char* name;
  REGSAM sam;  // the handle was opened or created asking these
  // The codes expected from SetText, QueryExists and EnumFirst through that handle. Opening,
  // creating and deleting have no column because their answer is the same in every row.
  LONG set, query, enumerate;
};

TEST_F(RightsAndVolatility, EachOperationNeedsTheseRightsOfItsHandle) {
  // RegSetValueExA needs KEY_SET_VALUE, RegQueryValueExA KEY_QUERY_VALUE and
  // RegEnumKeyExA KEY_ENUMERATE_SUB_KEYS. No mask stops opening, creating
  // or deleting a subkey through the handle: Windows checks creation against
  // the key's security, not the handle's rights, and the handle's rights do
  // not affect a delete.
  const HandleRights rows[] = {
      {"no right", 0, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"KEY_QUERY_VALUE", KEY_QUERY_VALUE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {"KEY_SET_VALUE", KEY_SET_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"KEY_CREATE_SUB_KEY", KEY_CREATE_SUB_KEY, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       ERROR_ACCESS_DENIED},
      {"KEY_ENUMERATE_SUB_KEYS", KEY_ENUMERATE_SUB_KEYS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       ERROR_SUCCESS},
      {"DELETE", DELETE, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"KEY_READ", KEY_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
      {"KEY_EXECUTE", KEY_EXECUTE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
      {"KEY_WRITE", KEY_WRITE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"KEY_ALL_ACCESS", KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
      {"GENERIC_READ", GENERIC_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
      {"GENERIC_WRITE", GENERIC_WRITE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"GENERIC_EXECUTE", GENERIC_EXECUTE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
      {"GENERIC_ALL", GENERIC_ALL, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
      {"MAXIMUM_ALLOWED", MAXIMUM_ALLOWED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
      {"KEY_WOW64_64KEY, a view and no right", KEY_WOW64_64KEY, ERROR_ACCESS_DENIED,
       ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
  };
  // Each mask is tried through both functions, as RegCreateKeyExA on an existing key opens it and
  // must give the handle the same rights as RegOpenKeyExA. The 16 rows thus make 32 rounds.
  for (bool viaCreate : {false, true}) {
    for (const HandleRights& row : rows) {
      SCOPED_TRACE(std::string(row.name) +
                   (viaCreate ? ", from RegCreateKeyExA" : ", from RegOpenKeyExA"));
      // A round leaves K\New behind and removes K\Del, so without a new scratch key the next round
      // would find New already made and have no Del to delete.
      Fresh();
      // Sub gives the enumeration something to find and the open something to open; Del is there
      // to be deleted.
      ASSERT_EQ(ERROR_SUCCESS, Make("K\\Sub"));
      ASSERT_EQ(ERROR_SUCCESS, Make("K\\Del"));
      HKEY full = NULL;
      // The value V is written through a separate handle with every right, because most masks
      // under test could not write it and the query would then fail for lack of a value, not of a
      // right.
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, "K", 0, KEY_ALL_ACCESS, &full));
      ASSERT_EQ(ERROR_SUCCESS, SetText(full, "V"));
      ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(full));

      HKEY key = NULL;
      // K exists by now, so the create opens it and its options of 0 change nothing.
      ASSERT_EQ(ERROR_SUCCESS, viaCreate ? RegCreateKeyExA(scratch_, "K", 0, NULL, 0, row.sam, NULL,
                                                           &key, NULL)
                                         : RegOpenKeyExA(scratch_, "K", 0, row.sam, &key));
      // The set uses a new name, W, so that the check at the end can tell whether this call wrote
      // anything; V is there in any case.
      EXPECT_EQ(row.set, SetText(key, "W"));
      EXPECT_EQ(row.query, QueryExists(key, "V"));
      EXPECT_EQ(row.enumerate, EnumFirst(key));
      // From here to the delete the mask plays no part. In the "no right" row the three calls
      // above are all denied, yet Sub opens, New is made and Del is removed through the same
      // handle.
      EXPECT_EQ(ERROR_SUCCESS, OpenAndClose(key, "Sub", KEY_ALL_ACCESS));
      EXPECT_EQ(ERROR_SUCCESS, CreateAndClose(key, "Sub", KEY_ALL_ACCESS));
      EXPECT_EQ(ERROR_SUCCESS, CreateAndClose(key, "New", KEY_ALL_ACCESS));
      EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key, "Del"));
      EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
      EXPECT_TRUE(Exists("K\\New"));
      EXPECT_FALSE(Exists("K\\Del"));
      // W is looked up through a second handle because the first may be unable to query: in the
      // KEY_SET_VALUE row the set succeeds but a query through `key` is denied. In the KEY_READ
      // row the set is denied, so the lookup must give ERROR_FILE_NOT_FOUND.
      HKEY check = NULL;
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, "K", 0, KEY_QUERY_VALUE, &check));
      EXPECT_EQ(row.set == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND,
                QueryExists(check, "W"))
          << "a refused set writes nothing";
      EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(check));
    }
  }
}

TEST_F(RightsAndVolatility, AKeyOpenedThroughAHandleGetsTheRightsItAsksForNotTheHandles) {
  ASSERT_EQ(ERROR_SUCCESS, Make("K\\Sub"));
  HKEY none = NULL, sub = NULL;
  // This handle has no right at all, yet it serves as the parent of an open asking KEY_ALL_ACCESS.
  // The set through `sub` then shows that the rights were really granted and not cut down to the
  // parent's.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, "K", 0, 0, &none));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(none, "Sub", 0, KEY_ALL_ACCESS, &sub));
  EXPECT_EQ(ERROR_SUCCESS, SetText(sub, "V"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(sub));

  // No subkey opens the handle's own key again, checked against the key.
  HKEY read = NULL, again = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, "K", 0, KEY_READ, &read));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(read, "", 0, KEY_ALL_ACCESS, &again));
  // The new open must give a second handle and leave the first as it was: after it, `read` still
  // refuses the set that `again` allows. Both refer to the same key and both need closing.
  EXPECT_NE(read, again);
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetText(read, "V"));
  EXPECT_EQ(ERROR_SUCCESS, SetText(again, "V"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(again));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(read));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(none));
}

TEST_F(RightsAndVolatility, APredefinedRootAllowsEveryOperation) {
  // Asking only KEY_READ, no subkey gives back the predefined handle itself.
  HKEY root = NULL;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &root));
  EXPECT_EQ(HKEY_LOCAL_MACHINE, root);
  // Not found is the wanted answer here: it shows that the query got past the rights check, which
  // would have given ERROR_ACCESS_DENIED.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, QueryExists(HKEY_LOCAL_MACHINE, "reg2750-no-such-value"));
  // The enumeration needs at least one key below the root, and the path of the scratch key
  // provides it.
  EXPECT_EQ(ERROR_SUCCESS, EnumFirst(HKEY_LOCAL_MACHINE));
  const std::string made = Below("ThroughTheRoot");
  EXPECT_EQ(ERROR_SUCCESS, CreateAndClose(HKEY_LOCAL_MACHINE, made.c_str(), KEY_ALL_ACCESS));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, made.c_str()));
  // `root` is this same predefined handle, so it gets no close of its own; closing a predefined
  // root is allowed and succeeds.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
}

TEST_F(RightsAndVolatility, AMissingRightComesBeforeADeletedKey) {
  ASSERT_EQ(ERROR_SUCCESS, Make("Gone"));
  HKEY query = NULL, set = NULL;
  // Two handles with one right each, both opened before the delete, let every call below be tried
  // with its right present or missing. The right is checked first: `query` gets
  // ERROR_ACCESS_DENIED for a set but ERROR_KEY_DELETED for a query, and `set` gets the reverse.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, "Gone", 0, KEY_QUERY_VALUE, &query));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, "Gone", 0, KEY_SET_VALUE, &set));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(scratch_, "Gone"));

  EXPECT_EQ(ERROR_ACCESS_DENIED, SetText(query, "V"));
  EXPECT_EQ(ERROR_KEY_DELETED, QueryExists(query, "V"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, EnumFirst(query));
  // Opening and creating need no right of the handle, so these two go straight to the check for a
  // deleted key, even though `query` has neither KEY_CREATE_SUB_KEY nor KEY_ENUMERATE_SUB_KEYS.
  EXPECT_EQ(ERROR_KEY_DELETED, OpenAndClose(query, "Sub", KEY_ALL_ACCESS));
  EXPECT_EQ(ERROR_KEY_DELETED, CreateAndClose(query, "Sub", KEY_ALL_ACCESS));
  EXPECT_EQ(ERROR_KEY_DELETED, SetText(set, "V"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, QueryExists(set, "V"));
  // A handle outlives the key it was opened on, so it still has to be closed, and closing it
  // succeeds.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(query));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(set));
}

// ---- Volatile keys ----------------------------------------------------------------

struct VolatileCreate {
  const char* name;
  const char* through;  // the key whose handle the create goes through; "" the scratch key
  // Relative to the key of `through`, and possibly several levels deep, so that keys missing on
  // the way are tested along with the last one.
  const char* subkey;
  DWORD options;
  LONG result;
  DWORD disposition;  // on success
  // The first two lists must name keys that exist after the create, since IsVolatile probes below
  // them. The third shows that a failed create left nothing behind, which is why it names the
  // first key the call would have had to make.
  std::vector<std::string> volatileAfter, nonVolatileAfter, absentAfter;  // below the scratch key
};

TEST_F(RightsAndVolatility, VolatileKeysHoldOnlyVolatileKeys) {
  const DWORD kVolatile = REG_OPTION_VOLATILE;
  const DWORD kNonVolatile = REG_OPTION_NON_VOLATILE;
  const VolatileCreate rows[] = {
      {"volatile below non-volatile", "", "N\\X", kVolatile, ERROR_SUCCESS, REG_CREATED_NEW_KEY,
       {"N\\X"}, {"N"}, {}},
      {"non-volatile below volatile", "", "V\\X", kNonVolatile, ERROR_CHILD_MUST_BE_VOLATILE, 0,
       {"V"}, {}, {"V\\X"}},
      {"volatile below volatile", "", "V\\X", kVolatile, ERROR_SUCCESS, REG_CREATED_NEW_KEY,
       {"V\\X"}, {}, {}},
      {"non-volatile, a missing key on the way below volatile", "", "V\\A\\B", kNonVolatile,
       ERROR_CHILD_MUST_BE_VOLATILE, 0, {}, {}, {"V\\A"}},
      {"non-volatile, missing keys below a volatile subkey", "", "V\\W\\X\\Y", kNonVolatile,
       ERROR_CHILD_MUST_BE_VOLATILE, 0, {"V\\W"}, {}, {"V\\W\\X"}},
      {"volatile makes every missing key on the way volatile", "", "V\\A\\B", kVolatile,
       ERROR_SUCCESS, REG_CREATED_NEW_KEY, {"V\\A", "V\\A\\B"}, {}, {}},
      {"volatile below non-volatile makes the missing key on the way volatile", "", "P\\Q",
       kVolatile, ERROR_SUCCESS, REG_CREATED_NEW_KEY, {"P", "P\\Q"}, {}, {}},
      {"an existing volatile key opens with non-volatile options", "", "V", kNonVolatile,
       ERROR_SUCCESS, REG_OPENED_EXISTING_KEY, {"V"}, {}, {}},
      {"an existing volatile subkey of a volatile key opens too", "", "V\\W", kNonVolatile,
       ERROR_SUCCESS, REG_OPENED_EXISTING_KEY, {"V\\W"}, {}, {}},
      {"an existing non-volatile key stays non-volatile", "", "N", kVolatile, ERROR_SUCCESS,
       REG_OPENED_EXISTING_KEY, {}, {"N"}, {}},
      {"non-volatile through a handle of a volatile key", "V", "X", kNonVolatile,
       ERROR_CHILD_MUST_BE_VOLATILE, 0, {}, {}, {"V\\X"}},
      {"volatile through a handle of a volatile key", "V", "X", kVolatile, ERROR_SUCCESS,
       REG_CREATED_NEW_KEY, {"V\\X"}, {}, {}},
  };
  for (const VolatileCreate& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    // Every row starts from the same three keys: V and V\W volatile, N non-volatile. W has to be
    // volatile itself, or its own creation below V would fail. In the row for V\W\X\Y the call
    // finds W, may not make X non-volatile below it and fails, so V\W\X must be absent.
    ASSERT_EQ(ERROR_SUCCESS, Make("V", kVolatile));
    ASSERT_EQ(ERROR_SUCCESS, Make("V\\W", kVolatile));
    ASSERT_EQ(ERROR_SUCCESS, Make("N"));

    HKEY through = scratch_;
    // An empty name keeps the scratch key's handle, so the same path rules are tried both from
    // above a volatile key and through a handle of it.
    if (*row.through) {
      ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, row.through, 0, KEY_ALL_ACCESS, &through));
    }
    HKEY key = NULL;
    DWORD disposition = 0;
    EXPECT_EQ(row.result, RegCreateKeyExA(through, row.subkey, 0, NULL, row.options, KEY_ALL_ACCESS,
                                          NULL, &key, &disposition));
    // The handle and the disposition have meaning only after a success, so they are neither
    // compared nor closed for a row that expects a failure.
    if (row.result == ERROR_SUCCESS) {
      EXPECT_EQ(row.disposition, disposition);
      EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    }
    // Only a handle opened in this loop is closed here; `scratch_` belongs to the fixture and is
    // needed for the checks below.
    if (through != scratch_) {
      EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(through));
    }

    // The probes run after the handles are closed and remove what they make, so the order of the
    // paths in a list does not matter. An empty list checks nothing.
    for (const std::string& path : row.volatileAfter) EXPECT_TRUE(IsVolatile(path)) << path;
    for (const std::string& path : row.nonVolatileAfter) EXPECT_FALSE(IsVolatile(path)) << path;
    for (const std::string& path : row.absentAfter) EXPECT_FALSE(Exists(path)) << path;
  }
}

// ---- Keys that refuse rights ---------------------------------------------------------

struct Refusal {
  const char* name;
  REGSAM refused;          // what the key D refuses (D holds the subkey Child)
  // Gets the scratch key's handle, not D's, so each act opens or creates D in its own way. It is a
  // plain function pointer, so the lambdas in the table cannot capture anything.
  LONG (*act)(HKEY scratch);
  LONG onWine, inMemory;
  // Checked both ways: after a failure the key must be absent. For a create of several levels that
  // should fail, this is the first missing key, such as D\Deep for D\Deep\Er, so a half-made path
  // would show.
  const char* madeOnSuccess = nullptr;  // a key the act makes exactly when it succeeds
  const char* goneOnSuccess = nullptr;  // a key the act removes exactly when it succeeds
};

// Opens D asking MAXIMUM_ALLOWED, answers what a set, or else a query,
// through that handle gives.
LONG SetThroughMaximumAllowed(HKEY scratch) {
  // MAXIMUM_ALLOWED asks for whatever the key grants, so the open succeeds and the refused right
  // is simply absent from the handle; the denial then comes from the set.
  // QueryThroughMaximumAllowed shows for the same refusal that the open does work.
  HKEY key = NULL;
  LONG result = RegOpenKeyExA(scratch, "D", 0, MAXIMUM_ALLOWED, &key);
  if (result != ERROR_SUCCESS) return result;
  result = SetText(key, "W");
  RegCloseKey(key);
  return result;
}

// V was written before D began to refuse, so a success here means the handle got KEY_QUERY_VALUE.
LONG QueryThroughMaximumAllowed(HKEY scratch) {
  HKEY key = NULL;
  LONG result = RegOpenKeyExA(scratch, "D", 0, MAXIMUM_ALLOWED, &key);
  if (result != ERROR_SUCCESS) return result;
  result = QueryExists(key, "V");
  RegCloseKey(key);
  return result;
}

// What the enumeration of the scratch key gives at D's place; a name other
// than D answers ERROR_INVALID_DATA.
LONG ListedByItsParent(HKEY scratch) {
  // D is the only key directly below the scratch key, so it must be the one at index 0. The name
  // is compared because a success alone would not show which key was listed.
  std::string name;
  LONG result = EnumFirst(scratch, &name);
  if (result == ERROR_SUCCESS && name != "D") return 13;  // ERROR_INVALID_DATA
  return result;
}

// RegDeleteKeyA does not remove a key that has subkeys, so Child goes first and D's own delete
// decides the result. With DELETE refused on the in-memory registry, Child is deleted, D gives
// ERROR_ACCESS_DENIED and D stays.
LONG DeleteAfterItsSubkey(HKEY scratch) {
  LONG result = RegDeleteKeyA(scratch, "D\\Child");
  return result != ERROR_SUCCESS ? result : RegDeleteKeyA(scratch, "D");
}

TEST_F(RightsAndVolatility, AKeyThatRefusesRightsLetsThroughOnlyWhatItGrants) {
  const LONG kOk = ERROR_SUCCESS;
  const LONG kDenied = ERROR_ACCESS_DENIED;
  const Refusal rows[] = {
      // The discovery scan's case: a logical device whose key refuses
      // KEY_ALL_ACCESS is listed, and its open fails.
      {"refusing KEY_SET_VALUE, it is listed by its parent", KEY_SET_VALUE, ListedByItsParent,
       kOk, kOk},
      {"refusing KEY_SET_VALUE, KEY_ALL_ACCESS does not open it", KEY_SET_VALUE,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_ALL_ACCESS); }, kDenied, kDenied},
      {"refusing KEY_SET_VALUE, KEY_WRITE does not open it", KEY_SET_VALUE,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_WRITE); }, kDenied, kDenied},
      {"refusing KEY_SET_VALUE, KEY_SET_VALUE does not open it", KEY_SET_VALUE,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_SET_VALUE); }, kDenied, kDenied},
      {"refusing KEY_SET_VALUE, GENERIC_ALL does not open it", KEY_SET_VALUE,
       [](HKEY s) { return OpenAndClose(s, "D", GENERIC_ALL); }, kDenied, kDenied},
      {"refusing KEY_SET_VALUE, KEY_READ opens it", KEY_SET_VALUE,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_READ); }, kOk, kOk},
      {"refusing KEY_SET_VALUE, KEY_QUERY_VALUE opens it", KEY_SET_VALUE,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_QUERY_VALUE); }, kOk, kOk},
      {"refusing KEY_SET_VALUE, MAXIMUM_ALLOWED opens it without KEY_SET_VALUE", KEY_SET_VALUE,
       SetThroughMaximumAllowed, kDenied, kDenied},
      {"refusing KEY_SET_VALUE, MAXIMUM_ALLOWED opens it with KEY_QUERY_VALUE", KEY_SET_VALUE,
       QueryThroughMaximumAllowed, kOk, kOk},
      {"refusing KEY_SET_VALUE, RegCreateKeyExA of it with KEY_ALL_ACCESS fails", KEY_SET_VALUE,
       [](HKEY s) { return CreateAndClose(s, "D", KEY_ALL_ACCESS); }, kDenied, kDenied},
      {"refusing KEY_SET_VALUE, RegCreateKeyExA of it with KEY_READ opens it", KEY_SET_VALUE,
       [](HKEY s) { return CreateAndClose(s, "D", KEY_READ); }, kOk, kOk},
      {"refusing KEY_SET_VALUE, its subkey opens with KEY_ALL_ACCESS", KEY_SET_VALUE,
       [](HKEY s) { return OpenAndClose(s, "D\\Child", KEY_ALL_ACCESS); }, kOk, kOk},
      {"refusing KEY_SET_VALUE, a subkey is made below it and does not refuse", KEY_SET_VALUE,
       [](HKEY s) {
         // The second step opens the new key again with every right: if D's refusal were passed on
         // to its subkeys, this open would be denied.
         LONG result = CreateAndClose(s, "D\\New", KEY_ALL_ACCESS);
         return result != ERROR_SUCCESS ? result : OpenAndClose(s, "D\\New", KEY_ALL_ACCESS);
       },
       kOk, kOk, "D\\New"},
      {"refusing KEY_SET_VALUE, a create with a missing key below it opens it as asked",
       KEY_SET_VALUE, [](HKEY s) { return CreateAndClose(s, "D\\Deep\\Er", KEY_ALL_ACCESS); },
       kDenied, kDenied, "D\\Deep"},
      {"refusing KEY_SET_VALUE, a create with a missing key below it asking KEY_READ",
       KEY_SET_VALUE, [](HKEY s) { return CreateAndClose(s, "D\\Deep\\Er", KEY_READ); }, kOk, kOk,
       "D\\Deep\\Er"},
      {"refusing KEY_SET_VALUE, it fails a create further down its path", KEY_SET_VALUE,
       [](HKEY s) { return CreateAndClose(s, "D\\Child\\Miss\\Leaf", KEY_ALL_ACCESS); }, kDenied,
       kDenied, "D\\Child\\Miss"},
      {"refusing KEY_SET_VALUE, through a handle of it a create is not checked against it",
       KEY_SET_VALUE,
       [](HKEY s) {
         HKEY d = NULL;
         // KEY_QUERY_VALUE is not among the refused rights, so D opens. The create then starts
         // below D and never opens D by name, which is why it succeeds here while a create of
         // D\Deep\Er from the scratch key with the same KEY_ALL_ACCESS is denied.
         LONG result = RegOpenKeyExA(s, "D", 0, KEY_QUERY_VALUE, &d);
         if (result != ERROR_SUCCESS) return result;
         result = CreateAndClose(d, "Miss\\Leaf", KEY_ALL_ACCESS);
         RegCloseKey(d);
         return result;
       },
       kOk, kOk, "D\\Miss\\Leaf"},
      {"refusing KEY_SET_VALUE, it is deleted once its subkey is", KEY_SET_VALUE,
       DeleteAfterItsSubkey, kOk, kOk, NULL, "D"},
      // KEY_WRITE and KEY_READ share READ_CONTROL: refusing KEY_WRITE
      // refuses KEY_READ too.
      {"refusing KEY_WRITE, KEY_READ does not open it", KEY_WRITE,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_READ); }, kDenied, kDenied},
      {"refusing KEY_WRITE, KEY_QUERY_VALUE opens it", KEY_WRITE,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_QUERY_VALUE); }, kOk, kOk},
      {"refusing KEY_ENUMERATE_SUB_KEYS, KEY_READ does not open it", KEY_ENUMERATE_SUB_KEYS,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_READ); }, kDenied, kDenied},
      {"refusing KEY_ENUMERATE_SUB_KEYS, KEY_WRITE opens it", KEY_ENUMERATE_SUB_KEYS,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_WRITE); }, kOk, kOk},
      {"refusing KEY_CREATE_SUB_KEY, KEY_ALL_ACCESS does not open it", KEY_CREATE_SUB_KEY,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_ALL_ACCESS); }, kDenied, kDenied},
      // Windows checks the creation of a subkey against the key's security
      // (KEY_CREATE_SUB_KEY); Wine does not.
      {"refusing KEY_CREATE_SUB_KEY, a subkey is made below it on Wine only", KEY_CREATE_SUB_KEY,
       [](HKEY s) { return CreateAndClose(s, "D\\New", KEY_ALL_ACCESS); }, kOk, kDenied, "D\\New"},
      {"refusing DELETE, KEY_ALL_ACCESS does not open it", DELETE,
       [](HKEY s) { return OpenAndClose(s, "D", KEY_ALL_ACCESS); }, kDenied, kDenied},
      // Wine grants DELETE asked alone, and RegDeleteKeyA, which opens the
      // key with DELETE, deletes it; Windows refuses both.
      {"refusing DELETE, DELETE alone opens it on Wine only", DELETE,
       [](HKEY s) { return OpenAndClose(s, "D", DELETE); }, kOk, kDenied},
      {"refusing DELETE, it is deleted on Wine only", DELETE, DeleteAfterItsSubkey, kOk, kDenied,
       NULL, "D"},
  };
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    ASSERT_EQ(ERROR_SUCCESS, Make("D\\Child"));
    HKEY d = NULL;
    // D gets its subkey and its value before the refusal is set. Afterwards, in a row refusing
    // KEY_SET_VALUE, this open with KEY_ALL_ACCESS would itself be denied.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, "D", 0, KEY_ALL_ACCESS, &d));
    ASSERT_EQ(ERROR_SUCCESS, SetText(d, "V"));
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(d));
    accessreg::DenyAccess(Below("D"), row.refused);

    const LONG expected =
        accessreg::Answering() == accessreg::Registry::kWine ? row.onWine : row.inMemory;
    const LONG result = row.act(scratch_);
    EXPECT_EQ(expected, result) << "on " << RegistryName();
    if (row.madeOnSuccess) {
      // Compared with the result that came back, not with the expected one, so the state of the
      // key is checked against the answer even when that answer is wrong. For a refused
      // KEY_CREATE_SUB_KEY, Wine answers success and D\New must exist; the in-memory registry
      // denies it and D\New must be absent.
      EXPECT_EQ(result == ERROR_SUCCESS, Exists(row.madeOnSuccess)) << row.madeOnSuccess;
    }
    if (row.goneOnSuccess) {
      // The reverse of the check above: the key must still be there exactly when the act failed.
      EXPECT_EQ(result != ERROR_SUCCESS, Exists(row.goneOnSuccess)) << row.goneOnSuccess;
    }
  }
}

TEST_F(RightsAndVolatility, AHandleOpenedBeforeTheRefusalKeepsItsRights) {
  ASSERT_EQ(ERROR_SUCCESS, Make("D"));
  HKEY before = NULL;
  // This open has to come before the refusal. Rights are settled when a handle is opened, so the
  // later change does not reach this one, and the set through it still succeeds.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(scratch_, "D", 0, KEY_ALL_ACCESS, &before));
  accessreg::DenyAccess(Below("D"), KEY_SET_VALUE);
  EXPECT_EQ(ERROR_SUCCESS, SetText(before, "V"));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(before));
  // A new open is checked against the key's security as it is now, which proves that the refusal
  // did take effect and that the set above passed because of the older handle.
  EXPECT_EQ(ERROR_ACCESS_DENIED, OpenAndClose(scratch_, "D", KEY_ALL_ACCESS));
}

}  // namespace
