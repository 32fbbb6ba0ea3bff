// The machine the simulator starts from when it is given no file.
#ifndef REG2750_TOOLS_SIM_MACHINE_SAMPLE_H
#define REG2750_TOOLS_SIM_MACHINE_SAMPLE_H

namespace sim {

// A REGEDIT4 file: two adapter instance services (NDIS27501, NDIS27502),
// the NDIS service Ndis2750, and one logical device (LogDevices\Dev0) whose
// Unit names instance service KX27502; the driver was never registered.
extern const char* const kSampleMachine;

}  // namespace sim

#endif  // REG2750_TOOLS_SIM_MACHINE_SAMPLE_H
