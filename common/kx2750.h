// The shared names, registry paths, formats and limits of reg2750.
//
// Every service name, key path, value name and buffer size the library uses
// is spelled here once; the logic in discovery/, entries/ and entry/ refers
// to these names only. Paths are relative to HKEY_LOCAL_MACHINE.
#ifndef REG2750_COMMON_KX2750_H
#define REG2750_COMMON_KX2750_H

// ---- Services -------------------------------------------------------------

#define KX_SERVICES_ROOT "SYSTEM\\CurrentControlSet\\Services"

// The kernel driver's own service.
#define KX_DRIVER_SERVICE "KX2750"
#define KX_DRIVER_PATH KX_SERVICES_ROOT "\\" KX_DRIVER_SERVICE
#define KX_LINKAGE_PATH KX_DRIVER_PATH "\\Linkage"
#define KX_DRIVER_PARAMETERS_PATH KX_DRIVER_PATH "\\Parameters"
#define KX_EVENTLOG_SOURCE_PATH \
  KX_SERVICES_ROOT "\\EventLog\\System\\" KX_DRIVER_SERVICE

// The four instance services KX27501..KX27504 ("%d" is the instance number).
#define KX_INSTANCE_SERVICE_FORMAT "KX2750%d"
#define KX_INSTANCE_PATH_FORMAT KX_SERVICES_ROOT "\\KX2750%d"
#define KX_INSTANCE_PARAMETERS_FORMAT KX_INSTANCE_PATH_FORMAT "\\Parameters"

// A Route entry: the instance service name in double quotes, then its NUL.
#define KX_ROUTE_ENTRY_FORMAT "\"KX2750%d\""

// Any service key by name ("%s" is the service name).
#define KX_SERVICE_PATH_FORMAT KX_SERVICES_ROOT "\\%s"

// The adapter instance services NDIS27501..NDIS27509, read for existence only.
#define KX_ADAPTER_PATH_FORMAT KX_SERVICES_ROOT "\\NDIS2750%d"

// The NDIS service that is made to depend on the driver service.
#define KX_NDIS_SERVICE_PATH KX_SERVICES_ROOT "\\Ndis2750"

// The software's logical devices, one subkey each, naming their unit.
#define KX_LOGDEVICES_PATH "SOFTWARE\\HALBERK\\BRELK\\LogDevices"

// On 64-bit Windows the library, a 32-bit program, runs under WoW64: its
// SOFTWARE is the 32-bit programs' view, which the machine stores (and the
// 64-bit regedit exports) as SOFTWARE\Wow6432Node, and it reads
// KX_LOGDEVICES_PATH there and, asking for the 64-bit view, in the 64-bit
// programs' SOFTWARE too. HKLM\SYSTEM is one for both. These are the
// stored names, for tools that read what a machine stores.
#define KX_WOW64_NODE "Wow6432Node"
#define KX_LOGDEVICES_32BIT_VIEW_PATH "SOFTWARE\\" KX_WOW64_NODE "\\HALBERK\\BRELK\\LogDevices"

// ---- Value names, exactly in the letter case they are written with ---------

#define KX_VALUE_DEPEND_ON_SERVICE "DependOnService"
#define KX_VALUE_ROUTE "Route"
#define KX_VALUE_UNIT "Unit"

#define KX_VALUE_DISPLAY_NAME "DisplayName"
#define KX_VALUE_ERROR_CONTROL "ErrorControl"
#define KX_VALUE_GROUP "Group"
#define KX_VALUE_IMAGE_PATH "ImagePath"
#define KX_VALUE_START "Start"
#define KX_VALUE_TYPE "Type"
#define KX_VALUE_EVENT_MESSAGE_FILE "EventMessageFile"
#define KX_VALUE_TYPES_SUPPORTED "TypesSupported"

#define KX_VALUE_DEFAULT_GATEWAY "DefaultGateway"
#define KX_VALUE_ETH_ADDR "EthAddr"
#define KX_VALUE_IP_ADDR "IpAddr"
#define KX_VALUE_SUBNET_MASK "SubnetMask"
#define KX_VALUE_LOAD_FW "LoadFW"
#define KX_VALUE_ADJUST_CLOCK "AdjustClock"
#define KX_VALUE_KEEP_ALIVE_ON "KeepAliveOn"
#define KX_VALUE_NDIS_LINKAGE "NDISLinkage"
#define KX_VALUE_TRACE_FLAGS "TRACEFlags"
#define KX_VALUE_TRACE_LEN "TRACELen"
#define KX_VALUE_GET_PHY "GetPHY"
#define KX_VALUE_SET_PHY "SetPHY"

// ---- Built-in data ----------------------------------------------------------

#define KX_DISPLAY_NAME "ORVANTE KX2750 PCI Adapter"
#define KX_GROUP "Streams Drivers"
#define KX_IMAGE_PATH "\\SystemRoot\\system32\\drivers\\kx2750.sys"
#define KX_EVENT_MESSAGE_FILE "%SystemRoot%\\system32\\drivers\\kx2750.sys"

// "DependOnService": the one entry "KX2750", its NUL and the list's NUL.
#define KX_DEPEND_ON_SERVICE_LIST KX_DRIVER_SERVICE "\0"
enum { KX_DEPEND_ON_SERVICE_BYTES = 8 };

enum {
  KX_ERROR_CONTROL_NORMAL = 1,
  KX_START_AUTO = 2,
  KX_TYPE_KERNEL_DRIVER = 1,
  KX_TYPES_SUPPORTED_ALL = 7,  // error, warning and information events
  KX_TRACE_FLAGS_DEFAULT = 0x0003007F,
  KX_TRACE_LEN_DEFAULT = 0x00010000,
  KX_PHY_DEFAULT = 0
};

// The text a failed Route write hands back to the setup program.
#define KX_FAILURE_MESSAGE \
  "Please delete registry key CurrentControlSet\\Services\\KX2750 and try again!"

// ---- Ranges and limits ------------------------------------------------------

enum {
  KX_FIRST_INSTANCE = 1,
  KX_LAST_INSTANCE = 4,
  KX_INSTANCE_COUNT = 4,
  KX_FIRST_ADAPTER = 1,
  KX_LAST_ADAPTER = 9,

  KX_PATH_CHARS = 100,          // every service path and name buffer
  // A logical device's subkey name as the 8-bit enumeration gives it, with
  // its NUL. The registry allows 255 UTF-16 units in a key name, and no
  // ANSI code page takes more than 3 bytes for one unit (the UTF-8 code
  // page does for U+0800..U+FFFF; the double-byte code pages take 2), so
  // every name a device can have fits and is read.
  KX_KEY_NAME_UNITS = 255,
  KX_ANSI_BYTES_PER_UNIT = 3,
  KX_DEVICE_NAME_BYTES = KX_KEY_NAME_UNITS * KX_ANSI_BYTES_PER_UNIT + 1,
  KX_UNIT_BYTES = 256,          // a logical device's "Unit" data
  KX_REMOVAL_SLOTS = 10,        // subkeys collected before a service is removed
  KX_REMOVAL_SLOT_CHARS = 100,  // one collected subkey name, with NUL
  KX_ROUTE_BUFFER_BYTES = 100,  // the Route list under construction
  KX_ROUTE_ENTRY_BYTES = 10     // '"', "KX2750", the digit, '"', NUL
};

#endif  // REG2750_COMMON_KX2750_H
