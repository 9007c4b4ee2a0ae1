#pragma once
// Content-defined chunking (FastCDC with normalised chunking of level one): the cut rule
// that the machine writing patch lists and the player's machine must share, so that pieces
// of an old file are found again in a new one.

#include "shared/patch_list.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher
{

struct CdcParameters
{
    std::uint32_t minimum = 131072;
    std::uint32_t average = 524288;
    std::uint32_t maximum = 2097152;
};

// The rolling hash's table: entry i is the (i + 1)-th output of SplitMix64 from state 0.
extern const std::array<std::uint64_t, 256> kGearTable;

// Length of the next piece of the n bytes at data (n > 0), for a valid parameter set.
std::size_t FastCdcCutLength(const std::uint8_t* data, std::size_t n, const CdcParameters& parameters);

// Cuts a whole file into pieces (cleared first, filled in file order). The stop flag is
// tested before every piece. On success fileSha256, when given, receives the whole file's
// SHA-256. False when the file cannot be opened or read or the stop flag was set; the list
// then keeps the pieces cut so far and fileSha256 is untouched.
bool ChunkFileFastCdc(const std::filesystem::path& path, const CdcParameters& parameters, std::vector<ChunkPiece>& pieces,
                      const std::atomic<std::uint8_t>* stop = nullptr, std::string* fileSha256 = nullptr);

// "hash:size" items joined by ",", the notation of a list's cdcfile record.
std::string FormatChunkList(const std::vector<ChunkPiece>& pieces);

} // namespace launcher
