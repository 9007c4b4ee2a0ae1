/*
 * Derives a device identity from up to four hardware and system values. ComputeDeviceIdentity
 * reads them, taking the two SMBIOS values from the raw table or, when that is empty, from the DMI
 * functions. JoinIdentityParts hashes each usable value and joins the hashes into one string, so
 * the result holds hashes and never the values themselves. Placeholder values are left out, and
 * with none usable the identity is empty. Changes to trimming, letter case, kind names or order
 * change the identity of existing devices.
 */
#include "launcher/device_identity.h"

#include "platform/machine_identity.h"
#include "shared/launcher_helpers.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace launcher
{
namespace
{

std::string Upper(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
        {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

} // namespace

std::string TrimIdentityValue(std::string_view value)
{
    std::size_t first = 0;
    std::size_t last = value.size();
    // Drops spaces and control characters, NUL included. Without the unsigned cast, bytes from
    // 0x80 up would be negative where char is signed and be trimmed too.
    while (first < last && static_cast<unsigned char>(value[first]) <= 32)
    {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(value[last - 1]) <= 32)
    {
        --last;
    }
    return std::string(value.substr(first, last - first));
}

bool IsPlaceholderIdentityValue(std::string_view value)
{
    // Compared with upper-cased text, so new entries must be in upper case.
    static constexpr std::array<std::string_view, 14> kPlaceholders{
        "TO BE FILLED BY O.E.M.", "DEFAULT STRING", "NONE", "N/A", "NOT SPECIFIED", "NOT APPLICABLE",
        "SYSTEM SERIAL NUMBER", "BASE BOARD SERIAL NUMBER", "123456789", "0123456789", "OEM", "INVALID", "UNKNOWN",
        "03000200-0400-0500-0006-000700080009"};
    const std::string text = Upper(TrimIdentityValue(value));
    // Also catches the empty string, so a value that could not be read counts as a placeholder.
    if (text.size() < 4)
    {
        return true;
    }
    for (std::string_view placeholder : kPlaceholders)
    {
        if (text == placeholder)
        {
            return true;
        }
    }
    // Looks for a second distinct character, ignoring dashes and spaces: "FFFF-FFFF" is a
    // placeholder, while "0000-0001" is let through at the 1.
    char only = 0;
    for (char c : text)
    {
        if (c == '-' || c == ' ')
        {
            continue;
        }
        if (only == 0)
        {
            only = c;
        }
        else if (c != only)
        {
            return false;
        }
    }
    return true; // one repeated character, or nothing but separators
}

std::string HashIdentityPart(std::string_view kind, std::string_view value)
{
    if (IsPlaceholderIdentityValue(value))
    {
        return {};
    }
    // The kind is part of the hashed text, so equal values from two sources give different hashes.
    // Trimming and upper case make " ab12 " and "AB12" the same.
    return Sha256HexOfText("lumaris-hwid-v1|" + std::string(kind) + "|" + Upper(TrimIdentityValue(value)));
}

int IdentityPartCount(std::string_view identity)
{
    if (identity.empty())
    {
        return 0;
    }
    // One more than the number of separators: "m=...;b=..." has one semicolon and so two parts.
    int count = 1;
    for (char c : identity)
    {
        count += c == ';' ? 1 : 0;
    }
    return count;
}

std::string JoinIdentityParts(const IdentitySources& sources)
{
    // The order is fixed so that the same values give the same string. The first letter of each
    // kind becomes its label, so the kinds must differ in it.
    const std::pair<std::string_view, const std::string*> parts[] = {
        {"machine", &sources.machine}, {"board", &sources.board}, {"disk", &sources.disk}, {"serial", &sources.serial}};
    std::string identity;
    for (const auto& [kind, value] : parts)
    {
        const std::string hash = HashIdentityPart(kind, *value);
        if (hash.empty())
        {
            continue;
        }
        if (!identity.empty())
        {
            identity += ';';
        }
        identity += kind[0];
        identity += '=';
        identity += hash;
    }
    return identity;
}

SmbiosIdentity ParseRawSmbios(const std::uint8_t* data, std::size_t size)
{
    SmbiosIdentity out;
    if (data == nullptr || size < 8)
    {
        return out;
    }
    const std::uint32_t declared = static_cast<std::uint32_t>(data[4]) | static_cast<std::uint32_t>(data[5]) << 8 |
                                   static_cast<std::uint32_t>(data[6]) << 16 | static_cast<std::uint32_t>(data[7]) << 24;
    // The table starts after an 8-byte header whose last four bytes hold its length, lowest byte
    // first. The smaller of the declared and the real length counts: with 108 bytes given, a
    // declared 200 ends at 108 and a declared 50 at 58.
    const std::size_t end = 8 + std::min<std::size_t>(declared, size - 8);
    std::size_t at = 8;
    while (at + 4 <= end)
    {
        const std::uint8_t type = data[at];
        const std::uint8_t length = data[at + 1];
        // A length below 4 would not even cover the structure's own header. Type 127 marks the end
        // of the table.
        if (length < 4 || type == 127)
        {
            break;
        }
        const std::size_t formattedEnd = std::min(at + length, end);
        if (type == 1 && length >= 25 && at + 24 <= end)
        {
            const std::uint8_t* u = data + at;
            char text[40];
            // The first three fields of the UUID are stored lowest byte first, hence the reversed
            // indexes: bytes 00 11 22 33 print as 33221100. The text takes 36 characters and a
            // NUL, which fit in 40.
            std::snprintf(text, sizeof text,
                          "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", u[11], u[10], u[9],
                          u[8], u[13], u[12], u[15], u[14], u[16], u[17], u[18], u[19], u[20], u[21], u[22], u[23]);
            out.systemUuid = text;
        }
        if (type == 2 && length >= 8 && at + 8 <= end)
        {
            // The serial is given as a string number counted from 1, with 0 for none. The strings
            // follow the formatted area, so for number 3 the loop steps over two of them. A number
            // past the last string leaves the serial empty.
            const std::uint8_t number = data[at + 7];
            std::string serial;
            std::size_t s = formattedEnd;
            for (std::uint8_t index = 1; number != 0 && s < end; ++index)
            {
                std::size_t stop = s;
                while (stop < end && data[stop] != 0)
                {
                    ++stop;
                }
                if (stop == s)
                {
                    break; // the empty string ends the set
                }
                if (index == number)
                {
                    serial.assign(reinterpret_cast<const char*>(data + s), stop - s);
                    break;
                }
                s = stop + 1;
            }
            out.baseboardSerial = serial;
        }
        // The next structure follows the formatted area and its strings, which end in two NULs.
        std::size_t next = formattedEnd;
        // Starts after the formatted area because that may hold zero bytes of its own. If no pair
        // of NULs is found, at lands past the end and the outer loop stops.
        while (next + 1 < end && !(data[next] == 0 && data[next + 1] == 0))
        {
            ++next;
        }
        at = next + 2;
    }
    return out;
}

SmbiosIdentity ReadSmbiosIdentity()
{
    const std::string raw = platform::RawSmbiosTable();
    if (!raw.empty())
    {
        return ParseRawSmbios(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    }
    SmbiosIdentity out;
    // Upper case matches the form ParseRawSmbios gives.
    out.systemUuid = Upper(platform::DmiSystemUuid());
    out.baseboardSerial = platform::DmiBoardSerial();
    return out;
}

std::string ReadSystemDiskSerial()
{
    return platform::SystemDiskSerial();
}

std::string ReadMachineId()
{
    return platform::MachineGuid();
}

std::string ComputeDeviceIdentity()
{
    const SmbiosIdentity smbios = ReadSmbiosIdentity();
    IdentitySources sources;
    sources.machine = ReadMachineId();
    // The names cross here: the "board" part is the system UUID, and the board's own serial goes
    // into "serial". The kinds are hashed in, so swapping the two would change the identity.
    sources.board = smbios.systemUuid;
    sources.disk = ReadSystemDiskSerial();
    sources.serial = smbios.baseboardSerial;
    return JoinIdentityParts(sources);
}

} // namespace launcher
