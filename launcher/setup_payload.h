#pragma once
// How a Setup program carries the other programs: their bytes appended after the launcher's
// own ELF image, an index of (id, offset, size) rows and a fixed trailer at the very end. The
// loader ignores bytes past the image, so the Setup still runs as the launcher it is; the
// installer reads its own file back to find what it carries.
//
// Layout, all numbers little-endian:
//   [launcher image][entry bytes ...][index: count x (u16 id, u64 offset, u64 size)]
//   [trailer: u64 image end, u64 index offset, u32 count, "LMRSPAY1"]

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace launcher::install
{

struct CarriedEntry
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct CarriedPayload
{
    std::uint64_t imageEnd = 0;                    // where the program's own image ends
    std::map<std::uint16_t, CarriedEntry> entries; // by resource id
};

// The index of a Setup program; nullopt for a file that carries nothing or a damaged index.
std::optional<CarriedPayload> ReadCarriedPayloadIndex(const std::filesystem::path& program);
// Every carried entry's bytes; empty when the program carries nothing or cannot be read.
std::map<std::uint16_t, std::string> LoadCarriedPayload(const std::filesystem::path& program);

// Writes output as the launcher program followed by the files under their ids (replacing a
// previous output whole, executable). False with a reason when an input cannot be read or
// the output cannot be written.
bool WriteSetupProgram(const std::filesystem::path& launcher,
                       const std::vector<std::pair<std::uint16_t, std::filesystem::path>>& files,
                       const std::filesystem::path& output, std::string& reason);

} // namespace launcher::install
