// Registry states the library writes, as fixture text, for building the
// expected states of scenarios: the driver's entries, an instance service
// with its defaults, a Route list.
#ifndef REG2750_TESTKIT_FRAGMENTS_H
#define REG2750_TESTKIT_FRAGMENTS_H

#include <initializer_list>
#include <string>

namespace fragments {

// The bytes of a string as fixture hex: "41,42,00".
std::string HexOf(const std::string& bytes);

// "Route"=hex(7):... listing the given instance numbers, quoted, in order.
std::string RouteValue(std::initializer_list<int> instances);

// The driver service, its Parameters and its event-log source as written,
// and its Linkage key holding `routeLine` (a whole value line, or "" for a
// Linkage key without values).
std::string DriverEntries(const std::string& routeLine);

// Instance service n as created: the service key and its Parameters with
// the twelve defaults.
std::string InstanceService(int n);

// Instance services for each number given.
std::string InstanceServices(std::initializer_list<int> instances);

// A setting of instance service n made by hand: its Parameters key with
// "IpAddr" holding `ip` (a REG_SZ with its NUL).
std::string IpAddrSetting(int n, const std::string& ip);

// Adapter instance services NDIS2750n for each number given.
std::string Adapters(std::initializer_list<int> numbers);

// The NDIS service key with the dependency the library writes.
extern const char kNdisWithDependency[];

// One logical device naming `unit`, as a REG_SZ with its NUL.
std::string Device(const std::string& name, const std::string& unit);

// Fixture text written as a 32-bit program names its keys (the setup
// program, the scenario table), as 64-bit Windows stores it: every key
// below SOFTWARE moves below SOFTWARE\Wow6432Node, the 32-bit view. The
// text itself is how 32-bit Windows, and a 64-bit program, store it.
std::string WrittenBy32BitProgram(const std::string& fixture);

extern const char kFailureMessage[];

}  // namespace fragments

#endif  // REG2750_TESTKIT_FRAGMENTS_H
