// reg2750.dll as Windows (here Wine) loads it: its entry point, and the
// answers of the formatting the DLL is built with (through formatprobe.dll,
// which is built with the same flags). Neither touches the registry.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/setuphost/stack_call.h"

namespace {

std::string NextToProgram(const char* name) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
  std::string program(path, length);
  return program.substr(0, program.find_last_of("\\/") + 1) + name;
}

HMODULE Load(const char* name) {
  HMODULE module = LoadLibraryA(NextToProgram(name).c_str());
  if (!module) {
    ADD_FAILURE() << "cannot load " << name << " (error " << GetLastError() << ")";
  }
  return module;
}

// The entry point the loader calls, from the module's own PE headers.
const void* EntryPointOf(HMODULE module) {
  const BYTE* base = reinterpret_cast<const BYTE*>(module);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS32* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  if (nt->OptionalHeader.AddressOfEntryPoint == 0) return nullptr;
  return base + nt->OptionalHeader.AddressOfEntryPoint;
}

// ---- The entry point -----------------------------------------------------

struct Reason {
  const char* name;
  DWORD value;
};

void PrintTo(const Reason& reason, std::ostream* out) { *out << reason.name; }

class EntryPoint : public testing::TestWithParam<Reason> {};

TEST_P(EntryPoint, ReturnsTrueAndRemovesTwelveBytes) {
  HMODULE module = Load("reg2750.dll");
  ASSERT_NE(nullptr, module);
  const void* entry = EntryPointOf(module);
  ASSERT_NE(nullptr, entry) << "reg2750.dll has no entry point";

  long removed = 0;
  DWORD result = CallCountingArgumentBytes(entry, reinterpret_cast<DWORD>(module),
                                           GetParam().value, 0, &removed);
  EXPECT_EQ(static_cast<DWORD>(TRUE), result) << GetParam().name;
  EXPECT_EQ(static_cast<long>(kStdcallArgumentBytes), removed)
      << "the entry point is DllMain(HINSTANCE, DWORD, LPVOID), stdcall";
  FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(EveryReason, EntryPoint,
                         testing::Values(Reason{"DLL_PROCESS_ATTACH", DLL_PROCESS_ATTACH},
                                         Reason{"DLL_THREAD_ATTACH", DLL_THREAD_ATTACH},
                                         Reason{"DLL_THREAD_DETACH", DLL_THREAD_DETACH},
                                         Reason{"DLL_PROCESS_DETACH", DLL_PROCESS_DETACH}),
                         [](const testing::TestParamInfo<Reason>& info) {
                           return std::string(info.param.name);
                         });

TEST(EntryPointAddress, IsNotTheExport) {
  HMODULE module = Load("reg2750.dll");
  ASSERT_NE(nullptr, module);
  const void* exported = reinterpret_cast<const void*>(GetProcAddress(module, "AdjustKX2750Entries"));
  ASSERT_NE(nullptr, exported);
  EXPECT_NE(exported, EntryPointOf(module))
      << "the loader would run a whole reconciliation on every attach";
  FreeLibrary(module);
}

DWORD WINAPI ReturnSeven(LPVOID) { return 7; }

TEST(EntryPointAddress, ThreadsAttachAndDetach) {
  // A thread started and ended while the DLL is loaded makes the loader call
  // the entry point twice more; the DLL must stay usable.
  HMODULE module = Load("reg2750.dll");
  ASSERT_NE(nullptr, module);
  HANDLE thread = CreateThread(NULL, 0, ReturnSeven, NULL, 0, NULL);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(7u, code);
  CloseHandle(thread);
  EXPECT_NE(nullptr, GetProcAddress(module, "AdjustKX2750Entries"));
  FreeLibrary(module);
}

// ---- Bounded formatting ----------------------------------------------------

typedef BOOL(WINAPI* FormatTextProbe)(char*, DWORD, const char*, int);
typedef int(WINAPI* VsnprintfProbe)(char*, DWORD, const char*, int);

struct FormatCase {
  const char* name;
  DWORD size;        // the buffer's size as passed
  std::string text;  // "%s" argument
  int number;        // "%d" argument
  std::string out;   // what the buffer holds up to its NUL (size > 0)
  int length;        // the full text's length: vsnprintf's C99 answer
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

const std::string kLongName(150, 'S');

const FormatCase kFormatCases[] = {
    {"Fits", 16, "KX2750", 1, "KX27501", 7},
    {"FitsExactlyWithItsNul", 8, "KX2750", 1, "KX27501", 7},
    {"OneByteShort", 7, "KX2750", 1, "KX2750", 7},
    {"RoomForTheNulOnly", 1, "KX2750", 1, "", 7},
    {"NoRoomAtAll", 0, "KX2750", 1, "", 7},
    {"NegativeNumber", 16, "KX2750", -3, "KX2750-3", 8},
    {"PathBufferOverrun", 100, kLongName, 4, kLongName.substr(0, 99), 151},
    {"PathBufferExact", 100, kLongName.substr(0, 98), 4, kLongName.substr(0, 98) + "4", 99},
};

class BoundedFormat : public testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override {
    module_ = Load("formatprobe.dll");
    ASSERT_NE(nullptr, module_);
    formatText_ = reinterpret_cast<FormatTextProbe>(
        reinterpret_cast<void*>(GetProcAddress(module_, "ProbeFormatText")));
    vsnprintf_ = reinterpret_cast<VsnprintfProbe>(
        reinterpret_cast<void*>(GetProcAddress(module_, "ProbeVsnprintf")));
    ASSERT_NE(nullptr, formatText_);
    ASSERT_NE(nullptr, vsnprintf_);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }

  // A buffer of `size` bytes followed by guard bytes, all set to 0xA5.
  static std::string Guarded(DWORD size) { return std::string(size + kGuard, '\xA5'); }

  // What a C99 vsnprintf leaves: the text cut to size - 1 and a NUL, and
  // nothing written past `size`.
  static void ExpectWritten(const FormatCase& c, const std::string& buffer) {
    if (c.size == 0) {
      EXPECT_EQ(Guarded(0), buffer) << "nothing may be written into a zero-size buffer";
      return;
    }
    EXPECT_EQ(c.out, std::string(buffer.c_str())) << "the text up to the NUL";
    EXPECT_EQ('\0', buffer[c.out.size()]) << "the NUL right after the text";
    EXPECT_EQ(std::string(kGuard, '\xA5'), buffer.substr(c.size)) << "bytes past the buffer";
  }

  static const DWORD kGuard = 8;
  HMODULE module_ = nullptr;
  FormatTextProbe formatText_ = nullptr;
  VsnprintfProbe vsnprintf_ = nullptr;
};

TEST_P(BoundedFormat, VsnprintfTerminatesAndAnswersTheFullLength) {
  const FormatCase& c = GetParam();
  std::string buffer = Guarded(c.size);
  EXPECT_EQ(c.length, vsnprintf_(&buffer[0], c.size, c.text.c_str(), c.number))
      << "C99: the length the whole text needs, not -1";
  ExpectWritten(c, buffer);
}

TEST_P(BoundedFormat, FormatTextFitsOnlyWhenTheWholeTextFits) {
  const FormatCase& c = GetParam();
  std::string buffer = Guarded(c.size);
  BOOL fitted = formatText_(&buffer[0], c.size, c.text.c_str(), c.number);
  EXPECT_EQ(c.length < static_cast<int>(c.size), fitted != FALSE);
  ExpectWritten(c, buffer);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundedFormat, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
