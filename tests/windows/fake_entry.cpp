// Deliberately wrong stand-ins for reg2750.dll, one per build variant, for
// the checks that must catch them: kx-setuphost's stack and message checks,
// and the file checks on exports and imports.
//
//   KX_FAKE_CDECL           AdjustKX2750Entries is cdecl: it leaves its
//                           12 bytes of arguments on the stack
//   KX_FAKE_WIDE            stdcall with a fourth argument: removes 16 bytes
//   KX_FAKE_STALE           stdcall, but never writes the message out
//   KX_FAKE_NO_EXPORT       exports only another name
//   KX_FAKE_FOREIGN_IMPORT  correct, but imports USER32.dll
#include <windows.h>

extern "C" {

#if defined(KX_FAKE_CDECL)
__declspec(dllexport) BOOL __cdecl AdjustKX2750Entries(DWORD, DWORD, LPSTR* messageOut) {
  if (messageOut) *messageOut = NULL;
  return TRUE;
}
#elif defined(KX_FAKE_WIDE)
__declspec(dllexport) BOOL WINAPI AdjustKX2750Entries(DWORD, DWORD, LPSTR* messageOut, DWORD) {
  if (messageOut) *messageOut = NULL;
  return TRUE;
}
#elif defined(KX_FAKE_STALE)
__declspec(dllexport) BOOL WINAPI AdjustKX2750Entries(DWORD, DWORD, LPSTR*) { return TRUE; }
#elif defined(KX_FAKE_NO_EXPORT)
__declspec(dllexport) BOOL WINAPI AdjustOtherEntries(DWORD, DWORD, LPSTR* messageOut) {
  if (messageOut) *messageOut = NULL;
  return TRUE;
}
#elif defined(KX_FAKE_FOREIGN_IMPORT)
__declspec(dllexport) BOOL WINAPI AdjustKX2750Entries(DWORD, DWORD, LPSTR* messageOut) {
  if (messageOut) *messageOut = NULL;
  GetDesktopWindow();
  return TRUE;
}
#else
#error "choose a KX_FAKE_ variant"
#endif

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

}  // extern "C"
