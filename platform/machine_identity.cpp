/*
 * Reads identifiers of the machine from files under /etc, /var/lib and /sys, and checks who owns
 * an open file. The identifier functions go through FirstLine or read the file whole, and turn a
 * failed read into an empty string, so callers test for empty instead of handling errors. No state
 * is kept, so every call reads the files again.
 */
#include "platform/machine_identity.h"

#include "platform/fs.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace platform
{
namespace
{

std::string FirstLine(const std::filesystem::path& path)
{
    std::optional<std::string> text = ReadRegularFileText(path, 4096);
    if (!text)
    {
        return {};
    }
    if (const std::size_t end = text->find('\n'); end != std::string::npos)
    {
        text->resize(end);
    }
    return *text;
}

} // namespace

std::string MachineGuid()
{
    std::string id = FirstLine("/etc/machine-id");
    return id.empty() ? FirstLine("/var/lib/dbus/machine-id") : id;
}

std::string RawSmbiosTable()
{
    const std::optional<std::string> table = ReadRegularFileText("/sys/firmware/dmi/tables/DMI", 1 << 20);
    if (!table || table->empty())
    {
        return {};
    }
    std::string raw(8, '\0');
    const auto length = static_cast<std::uint32_t>(table->size());
    for (int i = 0; i < 4; ++i)
    {
        // Stores the length in little-endian order whatever the host's order: 0x1234 becomes 34 12
        // 00 00 at offsets 4 to 7. The first four header bytes stay zero.
        raw[4 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    return raw + *table;
}

std::string DmiSystemUuid()
{
    return FirstLine("/sys/class/dmi/id/product_uuid");
}

std::string DmiBoardSerial()
{
    return FirstLine("/sys/class/dmi/id/board_serial");
}

std::string SystemDiskSerial()
{
    struct stat facts
    {
    };
    if (::stat("/", &facts) != 0)
    {
        return {};
    }
    std::error_code error;
    // The major:minor entry is a symbolic link, and resolving it gives the real device folder,
    // whose parent means something. For example 8:1 may resolve to a path ending in sda/sda1,
    // which the partition step shortens to sda.
    std::filesystem::path device = std::filesystem::canonical(
        "/sys/dev/block/" + std::to_string(major(facts.st_dev)) + ":" + std::to_string(minor(facts.st_dev)), error);
    if (error)
    {
        return {};
    }
    // A partition's disk is the folder above it.
    if (std::filesystem::exists(device / "partition", error))
    {
        device = device.parent_path();
    }
    const std::string serial = FirstLine(device / "device" / "serial");
    return serial.empty() ? FirstLine(device / "serial") : serial;
}

bool OwnedByCurrentUser(const File& file)
{
    struct stat facts
    {
    };
    // The order matters: the handle is used only once valid, and the owner is read only after
    // fstat filled it in.
    return file.valid() && ::fstat(file.nativeHandle(), &facts) == 0 && facts.st_uid == ::geteuid();
}

} // namespace platform
