#pragma once
// The machine's identifying sources an ordinary user can read (MachineGuid, the raw SMBIOS
// firmware table, the system disk's storage descriptor): the machine id, the kernel's DMI
// table or the DMI files it leaves readable, and the serial of the disk holding "/".
// Each is empty when it cannot be read.

#include <string>

namespace platform
{

// /etc/machine-id (or D-Bus's copy), first line.
std::string MachineGuid();
// The SMBIOS structure table as the firmware-table call returns it: an 8-byte header whose
// 32-bit field at offset 4 is the table's length, then the structures. Usually root only.
std::string RawSmbiosTable();
// What the kernel's DMI folder gives when the raw table is closed: the system UUID and the
// baseboard serial (each readable only where the system allows it).
std::string DmiSystemUuid();
std::string DmiBoardSerial();
// The serial of the disk that holds the root file system.
std::string SystemDiskSerial();

// File ownership: whether the open file belongs to the calling user.
class File;
bool OwnedByCurrentUser(const File& file);

} // namespace platform
