/*
 * Holds the built-in sample machine as the text of a .reg file, which Source::Reader hands to the
 * same line reader as a real file and main prints unchanged for --print-sample.
 */
#include "tools/sim/machine/sample.h"

namespace sim {

// Source::Reader measures this text with strlen, so it may hold no NUL. It has no Wow6432Node key,
// so without --machine the sample is taken for 32-bit Windows.
const char* const kSampleMachine =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\HALBERK\\BRELK\\LogDevices\\Dev0]\r\n"
    "\"Unit\"=\"KX27502\"\r\n"
    "\"Description\"=\"Line printer gateway\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NDIS27501]\r\n"
    "\"DisplayName\"=\"ORVANTE KX2750 PCI Adapter #1\"\r\n"
    "\"Start\"=dword:00000003\r\n"
    "\"Type\"=dword:00000004\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NDIS27501\\Parameters]\r\n"
    "\"BusNumber\"=dword:00000000\r\n"
    "\"SlotNumber\"=dword:0000000b\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NDIS27502]\r\n"
    "\"DisplayName\"=\"ORVANTE KX2750 PCI Adapter #2\"\r\n"
    "\"Start\"=dword:00000003\r\n"
    "\"Type\"=dword:00000004\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NDIS27502\\Parameters]\r\n"
    "\"BusNumber\"=dword:00000000\r\n"
    "\"SlotNumber\"=dword:0000000c\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Ndis2750]\r\n"
    "\"DisplayName\"=\"KX2750 NDIS Miniport\"\r\n"
    "\"ErrorControl\"=dword:00000001\r\n"
    "\"Start\"=dword:00000003\r\n"
    "\"Type\"=dword:00000001\r\n"
    "\r\n";

}  // namespace sim
