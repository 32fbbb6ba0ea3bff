// File access on Windows: inputs, the system's side of OutputFiles
// (file_platform.h) and the removal of temporary files when a console
// event (Ctrl+C, Ctrl+Break, the console closed) stops the process. Names
// are UTF-8 outside this unit and UTF-16 towards the system. This unit
// includes <windows.h> and none of the in-memory registry's headers.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // GetFinalPathNameByHandleW
#endif
#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <vector>

#include "regfile/regfile.h"
#include "tools/sim/files/file_io.h"
#include "tools/sim/files/file_platform.h"

// The C run-time's own split of the wide command line (msvcrt.dll).
struct StartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment,
                              int expandWildcards, StartupInfo* info);

namespace sim {

namespace {

// The first call only measures, the second fills. The length is passed explicitly, so no
// terminator is counted: "a.txt" gives 5 units. Empty text returns early because the system call
// treats a length of 0 as an error.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), NULL, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
  return wide;
}

// Measured and filled like Wide; the byte count can exceed the number of units, as "é" is one unit
// but two bytes.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), NULL,
                                    0, NULL, NULL);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, NULL,
                      NULL);
  return utf8;
}

std::string ErrorText(DWORD code) {
  char text[256] = "";
  // Some system messages contain placeholders such as %1. IGNORE_INSERTS leaves them as text,
  // since no arguments are passed to fill them.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0, text,
                 sizeof text, NULL);
  std::string words = text;
  // System messages end in a line break, which would split the error line they are put into.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
    words.pop_back();
  char number[32];
  std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
  // Code 5 reads "Access is denied. (error 5)" on an English system; a code without a message
  // gives just its number.
  return words.empty() ? number : words + " (" + number + ")";
}

// Takes the calling thread's last error, so no other system call may come between the failure and
// this one.
std::string Reason(const std::string& what, const std::string& path) {
  return what + " '" + path + "': " + ErrorText(GetLastError());
}

bool WriteAllTo(HANDLE handle, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t left = bytes.size() - done;
    // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 GiB: 2.5 GiB takes
    // at least three calls. A call that succeeds but writes nothing is treated as a failure, or
    // the loop would not end.
    const DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, piece, &written, NULL) || written == 0)
      return false;
    done += written;
  }
  return true;
}

// Volume serial number and file index play the part of device and inode. Consoles, pipes and NUL
// are not disk files and keep the default identity.
FileIdentity IdentityOf(HANDLE handle) {
  FileIdentity id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info))
    return id;
  id.known = true;
  id.device = info.dwVolumeSerialNumber;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 2 give 4294967298.
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return id;
}

// The path of an open file or directory, links followed.
std::wstring FinalPath(HANDLE handle) {
  // On success the call returns the length without the terminator, when the buffer is too small
  // the size needed with it. So n >= size means a second try with more room, and if that fails too
  // the result is empty and callers fall back on the path they had.
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n >= path.size()) {
    path.resize(n + 1);
    n = GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (n == 0 || n >= path.size()) return std::wstring();
  path.resize(n);
  return path;
}

// Asking for no access at all is enough to query a file, and works even while another program
// holds it without sharing. BACKUP_SEMANTICS is what allows a directory to be opened.
HANDLE OpenForInfo(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
}

// A spelling that compares as the file system's names do (letter case
// aside).
std::string Comparable(const std::wstring& path) {
  // "C:\Out.txt" and "c:\out.TXT" both become "C:\OUT.TXT". The result serves for comparing only;
  // files are opened by the path as it was.
  std::wstring folded = path;
  for (wchar_t& c : folded) c = static_cast<wchar_t>(std::towupper(c));
  return Utf8(folded);
}

// Both kinds of slash separate names here, and a bare file name lies in ".".
std::wstring ParentOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

std::wstring LeafOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// ---- Temporary files removed on a console event ----------------------------------
//
// The handler runs on a thread of its own: it takes the lock, removes the
// files and keeps the lock, so that nothing is made or renamed after it,
// and lets the default handler end the process. The temporary files are
// opened with FILE_SHARE_DELETE, so that they can be removed while open.

CRITICAL_SECTION* Lock() {
  static CRITICAL_SECTION lock;
  // The initialiser of a function's static runs once, even when the main thread and the console
  // thread get here together. A critical section may be entered again by the thread that holds it,
  // so Forget works inside a StopsHeld.
  static bool made = [] {
    InitializeCriticalSection(&lock);
    return true;
  }();
  (void)made;
  return &lock;
}

// To be touched only with Lock() held, since the console handler walks the list from another
// thread.
std::vector<std::wstring>& Temps() {
  static std::vector<std::wstring> temps;
  return temps;
}

// Entering waits until a running StopsHeld or Forget is finished, so the list is whole when it is
// walked.
BOOL WINAPI RemoveTempsAndStop(DWORD) {
  EnterCriticalSection(Lock());
  for (const std::wstring& temp : Temps()) DeleteFileW(temp.c_str());
  return FALSE;  // the default handler ends the process, the lock still held
}

// Compares exact text. That works because CreateTemp records the wide form of the very path it
// returns, and RemoveTemp and ReplaceWith convert the same path again.
void Forget(const std::wstring& path) {
  EnterCriticalSection(Lock());
  std::vector<std::wstring>& temps = Temps();
  for (std::size_t i = 0; i < temps.size(); ++i) {
    if (temps[i] == path) {
      temps.erase(temps.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  LeaveCriticalSection(Lock());
}

}  // namespace

// ---- The process -------------------------------------------------------------------

void PrepareStandardStreams() {}

std::vector<std::string> CommandLine(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = NULL;
  wchar_t** environment = NULL;
  StartupInfo info = {0};
  // The 0 turns wildcard expansion off, so an argument such as *.reg arrives as typed. If the call
  // fails, the narrow argv is used as it is.
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) != 0 || wide == NULL)
    return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  return arguments;
}

bool IsColourTerminal(int fd) {
  HANDLE handle = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, so output sent to a file or a pipe gives false.
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A pipe counts as data before anything has arrived. Consoles and NUL are character devices and
// fall to the default case.
bool StandardInputHoldsData() {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  LARGE_INTEGER size;
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE:
      return true;
    case FILE_TYPE_DISK:
      return GetFileSizeEx(handle, &size) && size.QuadPart > 0;
    default:
      return false;
  }
}

ColourMode::ColourMode(int fd) {
  HANDLE handle = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    on_ = false;
    return;
  }
  const DWORD kVirtualTerminal = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
  // Colours were already on: console_ stays null and the destructor leaves the mode alone.
  if ((mode & kVirtualTerminal) != 0) return;
  // Older consoles refuse the flag; the call then fails and on() tells the caller to write without
  // colours.
  on_ = SetConsoleMode(handle, mode | kVirtualTerminal) != 0;
  if (on_) {
    // Remembered only after a successful switch, so the destructor puts back just what was changed
    // here.
    console_ = handle;
    oldMode_ = mode;
  }
}

ColourMode::~ColourMode() {
  if (console_ != nullptr) SetConsoleMode(static_cast<HANDLE>(console_), oldMode_);
}

// ---- Inputs --------------------------------------------------------------------------

struct InputFile::Handles {
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE keep = INVALID_HANDLE_VALUE;  // the temporary file what is read is kept in
};

InputFile::InputFile() : handles_(std::make_unique<Handles>()) {}

// The standard input handle belongs to the process and is not closed. Closing the kept file also
// deletes it, as it was opened to be deleted on close.
InputFile::~InputFile() {
  if (handles_->file != INVALID_HANDLE_VALUE && !standardInput_) CloseHandle(handles_->file);
  if (handles_->keep != INVALID_HANDLE_VALUE) CloseHandle(handles_->keep);
}

bool InputFile::Open(const std::string& path, bool keep, std::string* error) {
  path_ = name_ = path;
  const std::wstring wide = Wide(path);
  // Asked before opening because CreateFileW refuses a directory with "access denied", which would
  // hide the real reason. A name that is not there passes on to CreateFileW, which reports it.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = "cannot read '" + path + "': it is a directory";
    return false;
  }
  // All three kinds of sharing are granted, so an input that another program has open for writing
  // can still be read.
  handles_->file = CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (handles_->file == INVALID_HANDLE_VALUE) {
    *error = Reason("cannot open", path);
    return false;
  }
  identity_ = IdentityOf(handles_->file);
  // A pipe or a device cannot be read twice; a file is opened again instead.
  return !keep || GetFileType(handles_->file) == FILE_TYPE_DISK || Keep(error);
}

bool InputFile::OpenStandardInput(bool keep, std::string* error) {
  name_ = "standard input";
  standardInput_ = true;
  handles_->file = GetStdHandle(STD_INPUT_HANDLE);
  identity_ = IdentityOf(handles_->file);
  // Kept even when it was redirected from a file, as Reopen has no name to open it by.
  return !keep || Keep(error);
}

bool InputFile::Keep(std::string* error) {
  platform::Handle keep = platform::kNoHandle;
  if (!platform::CreateScratch(name_, &keep, error)) return false;
  // platform::Handle is an integer on both systems, so the system's handle is cast on its way in
  // and out.
  handles_->keep = reinterpret_cast<HANDLE>(keep);
  return true;
}

// What was kept takes precedence; without it a named file is opened afresh by path, which also
// checks it again and renews identity_. The copy contains only what Read has delivered, so it is
// complete once the first pass has reached the end.
bool InputFile::Reopen(std::string* error) {
  if (handles_->keep != INVALID_HANDLE_VALUE) {
    // Writing left the position at the end of the copy. Seeking to 0 returns 0 on success, so the
    // failure value cannot be mistaken for a position.
    if (SetFilePointer(handles_->keep, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
      *error = Reason("cannot read again what was kept of", name_);
      return false;
    }
    if (handles_->file != INVALID_HANDLE_VALUE && !standardInput_) CloseHandle(handles_->file);
    handles_->file = handles_->keep;
    // From here on Read must not keep what it reads, since it would write into the file it is
    // reading. It also leaves one owner for the handle.
    handles_->keep = INVALID_HANDLE_VALUE;
    standardInput_ = false;  // the kept copy is closed like a file
    return true;
  }
  if (standardInput_) {
    *error = "standard input cannot be read a second time";
    return false;
  }
  if (handles_->file != INVALID_HANDLE_VALUE) CloseHandle(handles_->file);
  handles_->file = INVALID_HANDLE_VALUE;
  return Open(path_, false, error);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  DWORD got = 0;
  // A request above 1 GiB is cut down; a short read is allowed, and callers continue until they
  // get 0.
  const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (!ReadFile(handles_->file, buffer, want, &got, NULL)) {
    const DWORD code = GetLastError();
    // When the writing end of a pipe is closed, ReadFile fails instead of returning 0 bytes. That
    // is the normal end of piped input, not a fault.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;  // the writer is done
    throw regfile::Error(name_, 0, "cannot read: " + ErrorText(code));
  }
  // The copy is written before the bytes are handed on, so a failure to keep them surfaces at once
  // and not at the second pass.
  if (got > 0 && handles_->keep != INVALID_HANDLE_VALUE &&
      !WriteAllTo(handles_->keep, std::string_view(buffer, got)))
    throw regfile::Error(name_, 0, "cannot keep what was read: " + ErrorText(GetLastError()));
  return got;
}

// ---- Outputs ---------------------------------------------------------------------------

namespace platform {

// Fills target in one of two ways: an existing file is opened and the system asked for its final
// path and identity, while for a missing one only the directory is resolved and the name appended.
// Either way resolved holds one comparable spelling per file.
bool ResolveOutput(const std::string& name, OutputTarget* target, std::string* error) {
  const std::wstring wide = Wide(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      *error = "it is a directory";
      return false;
    }
    HANDLE handle = OpenForInfo(wide);  // through a link to its target
    if (handle == INVALID_HANDLE_VALUE) {
      *error = ErrorText(GetLastError());
      return false;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {  // a device: written to as it is
      CloseHandle(handle);
      target->kind = OutputTarget::Kind::Stream;
      target->path = name;
      return true;
    }
    target->identity = IdentityOf(handle);
    const std::wstring final = FinalPath(handle);
    CloseHandle(handle);
    // Some file systems cannot report a final path; the name as given then has to do.
    const std::wstring path = final.empty() ? wide : final;
    target->path = Utf8(path);
    target->directory = Utf8(ParentOf(path));
    target->resolved = Comparable(path);
    return true;
  }
  // Only "not found" means a new file. Another failure, such as access denied, is reported, since
  // the file may well exist.
  const DWORD missing = GetLastError();
  if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) {
    *error = ErrorText(missing);
    return false;
  }
  // Not there yet: its directory must be.
  std::wstring full(MAX_PATH, L'\0');
  // Follows the same size rule as FinalPath: a result not below the buffer's size is the room
  // needed. Making the name absolute gives even a bare "o.txt" a parent that can be checked.
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], NULL);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), &full[0], NULL);
  }
  full.resize(n);
  const std::wstring parent = ParentOf(full);
  const DWORD parentAttributes = GetFileAttributesW(parent.c_str());
  // A failed GetFullPathNameW leaves full empty and its parent ".", which would pass the directory
  // test, so n is checked as well.
  if (n == 0 || parentAttributes == INVALID_FILE_ATTRIBUTES ||
      !(parentAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = "no directory '" + Utf8(parent) + "'";
    return false;
  }
  // Going through a handle resolves links in the directory's path, so two routes to one directory
  // give the same resolved path for a new file.
  HANDLE handle = OpenForInfo(parent);
  const std::wstring finalParent = handle == INVALID_HANDLE_VALUE ? parent : FinalPath(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  const std::wstring directory = finalParent.empty() ? parent : finalParent;
  const std::wstring path = directory + L"\\" + LeafOf(full);
  target->path = Utf8(path);
  target->directory = Utf8(directory);
  target->resolved = Comparable(path);
  return true;
}

bool CreateScratch(const std::string& what, Handle* handle, std::string* error) {
  wchar_t dir[MAX_PATH + 1];
  wchar_t temp[MAX_PATH + 1];
  // With 0 as its number, GetTempFileNameW picks a free name and creates an empty file under it,
  // which reserves the name until it is opened below.
  if (!GetTempPathW(MAX_PATH + 1, dir) || !GetTempFileNameW(dir, L"rsi", 0, temp)) {
    *error = Reason("cannot keep " + what + " in a temporary file in", Utf8(dir));
    return false;
  }
  // The file vanishes when its last handle is closed, which the system also does when the process
  // ends in whatever way. It therefore needs no entry in Temps().
  HANDLE file = CreateFileW(temp, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, NULL,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                            NULL);
  if (file == INVALID_HANDLE_VALUE) {
    *error = Reason("cannot keep " + what + " in", Utf8(temp));
    // The empty file made along with the name is still there and would otherwise be left behind.
    DeleteFileW(temp);
    return false;
  }
  *handle = reinterpret_cast<Handle>(file);
  return true;
}

bool Rewind(Handle handle) {
  return SetFilePointer(reinterpret_cast<HANDLE>(handle), 0, NULL, FILE_BEGIN) !=
         INVALID_SET_FILE_POINTER;
}

// Returns the bytes read, 0 at the end of the file and -1 on failure, as on POSIX.
long long ReadSome(Handle handle, char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (!ReadFile(reinterpret_cast<HANDLE>(handle), buffer, piece, &got, NULL)) return -1;
  return got;
}

FileIdentity StandardStreamFile(int fd) {
  return IdentityOf(GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE));
}

std::string TempDirectory() {
  wchar_t dir[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  // A value above MAX_PATH is the size needed, not a length, and dir then holds no path; it is
  // treated like a failure and ends as ".".
  std::wstring path(dir, n > MAX_PATH ? 0 : n);
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path.empty() ? "." : Utf8(path);
}

bool CreateTemp(const std::string& directory, const std::string& stem, Handle* handle,
                std::string* path, std::string* error) {
  // The handler is registered once, on the first call, before the first temporary file exists.
  static bool installed = SetConsoleCtrlHandler(RemoveTempsAndStop, TRUE) != 0;
  (void)installed;
  static unsigned counter = 0;
  const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The counter makes each try differ even within one clock tick. The seed need not be unique,
    // because CREATE_NEW refuses a name that is taken and the loop moves on to the next.
    unsigned long seed = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ (++counter * 2654435761u);
    std::string suffix;
    // Writes the seed in base 36, lowest digit first: 37 gives 1, 1 and four zeros, so "bbaaaa".
    for (int i = 0; i < 6; ++i, seed /= 36) suffix += kLetters[seed % 36];
    const std::string temp = directory + "\\" + stem + ".tmp-" + suffix;
    const std::wstring wide = Wide(temp);
    // Held for one attempt at a time: it is released at the end of each turn, also by the continue
    // below.
    StopsHeld held;  // no stop between its making and its record
    // FILE_SHARE_DELETE lets the console handler delete the file while this handle is open. Others
    // may read it but not write to it.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      *error = Reason("cannot create a file in", directory);
      return false;
    }
    Temps().push_back(wide);
    *handle = reinterpret_cast<Handle>(file);
    *path = temp;
    return true;
  }
  *error = "cannot create a file in '" + directory + "': every name tried is taken";
  return false;
}

// Deleted first and forgotten second, so a console event in between finds it still listed and at
// worst tries a second delete.
void RemoveTemp(const std::string& path) {
  const std::wstring wide = Wide(path);
  DeleteFileW(wide.c_str());
  Forget(wide);
}

bool ReplaceWith(const std::string& temp, const std::string& path) {
  const std::wstring wide = Wide(temp);
  // No copying is allowed for, so the move fails across volumes, and temp has to be on the volume
  // of path. WRITE_THROUGH makes the call return only after the move has reached the disk.
  if (!MoveFileExW(wide.c_str(), Wide(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return false;
  Forget(wide);
  return true;
}

// Returns true once the old file is available as backup. With a hard link it also remains at path;
// where the file system has none, it is moved and path stays empty until the new file arrives.
// False with missing set means there was nothing to keep.
bool KeepAside(const std::string& path, const std::string& backup, bool* missing) {
  *missing = false;
  const std::wstring from = Wide(path), to = Wide(backup);
  // CreateHardLinkW fails if its new name exists, so a leftover backup has to go first.
  DeleteFileW(to.c_str());
  if (CreateHardLinkW(to.c_str(), from.c_str(), NULL)) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
    *missing = true;
    return false;
  }
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {  // what is there now is no file: left alone
    // Sets the reason that LastError will report, as the attribute query before it succeeded.
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool WriteAll(Handle handle, std::string_view bytes) {
  return WriteAllTo(reinterpret_cast<HANDLE>(handle), bytes);
}

bool Close(Handle handle) { return CloseHandle(reinterpret_cast<HANDLE>(handle)) != 0; }

std::string LastError() { return ErrorText(GetLastError()); }

bool CopyToStream(const std::string& temp, const std::string& stream, std::string* error) {
  // Writing is not shared here, so the open fails while the handle from CreateTemp is still open
  // for writing: the temporary file has to be closed first.
  HANDLE in = CreateFileW(Wide(temp).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                          NULL, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (in == INVALID_HANDLE_VALUE) {
    *error = Reason("cannot read", temp);
    return false;
  }
  // An empty stream stands for standard output. A named one must exist already; OPEN_EXISTING
  // keeps a device name from turning into a new file.
  HANDLE out = stream.empty()
                   ? GetStdHandle(STD_OUTPUT_HANDLE)
                   : CreateFileW(Wide(stream).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  // GetStdHandle gives NULL, not the invalid value, when the process has no standard output.
  if (out == INVALID_HANDLE_VALUE || out == NULL) {
    *error = ErrorText(GetLastError());
    CloseHandle(in);
    return false;
  }
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, NULL)) {
      *error = Reason("cannot read", temp);
      ok = false;
      break;
    }
    if (got == 0) break;
    // A failure here is the receiver's, so its message carries no file name, unlike that of a
    // failed read of the temporary file.
    if (!WriteAllTo(out, std::string_view(buffer.data(), got))) {
      *error = ErrorText(GetLastError());
      ok = false;
      break;
    }
  }
  CloseHandle(in);
  if (!stream.empty()) CloseHandle(out);
  return ok;
}

// Takes the lock the console handler needs, so a stop waits until the object goes. If the handler
// came first, this thread waits here until the process ends. Unlike the signal mask on POSIX, the
// lock counts its entries, so one object inside another keeps the outer hold.
StopsHeld::StopsHeld() { EnterCriticalSection(Lock()); }

StopsHeld::~StopsHeld() { LeaveCriticalSection(Lock()); }

}  // namespace platform

}  // namespace sim
