#pragma once
// The device identity the launcher sends to the site with every request: up to four hashed
// identifiers of this computer (installation, system board, system disk, board serial). Raw
// identifiers never leave the machine; placeholders and unreadable sources are left out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace launcher
{

// "m=<hash>;b=<hash>;d=<hash>;s=<hash>" with the parts that were found, in that order.
std::string ComputeDeviceIdentity();

// SHA-256 of "lumaris-hwid-v1|<kind>|<trimmed, upper-cased value>" in lower-case hex; empty
// for a placeholder.
std::string HashIdentityPart(std::string_view kind, std::string_view value);
bool IsPlaceholderIdentityValue(std::string_view value);
// Without every leading and trailing byte of value 32 or less.
std::string TrimIdentityValue(std::string_view value);

// 0 for the empty text, else the number of ";" plus one.
int IdentityPartCount(std::string_view identity);

// The raw values one identity is made of (empty when unreadable).
struct IdentitySources
{
    std::string machine;
    std::string board;
    std::string disk;
    std::string serial;
};
std::string JoinIdentityParts(const IdentitySources& sources);

struct SmbiosIdentity
{
    std::string systemUuid;     // type 1, kind "board"
    std::string baseboardSerial; // type 2, kind "serial"
};
// Reads a raw SMBIOS table as the firmware-table call returns it: an 8-byte header whose
// 32-bit field at offset 4 is the structure table's length, then the structures.
SmbiosIdentity ParseRawSmbios(const std::uint8_t* data, std::size_t size);

// This computer's sources: the machine id, the SMBIOS tables (or the readable files of the
// kernel's DMI folder), and the serial of the disk that holds the root file system.
SmbiosIdentity ReadSmbiosIdentity();
std::string ReadSystemDiskSerial();
std::string ReadMachineId();

} // namespace launcher
