#pragma once
// Payload verification of cooked containers, bound to a generated root verifier. Includes
// FlatBuffers: only the .cpp files of cooked readers and writers include this header.

#include "client/data/cooked/cooked_container.h"

#include <flatbuffers/flatbuffers.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace native
{

// The verifier options every cooked payload is checked with. The 2 GiB size bound is checked
// by CheckCookedHeader, and no file identifier is used (the container header does that job).
inline flatbuffers::Verifier::Options CookedVerifierOptions()
{
    flatbuffers::Verifier::Options options;
    options.max_depth = 64;
    options.max_tables = 1000000;
    options.check_alignment = true;
    options.check_nested_flatbuffers = true;
    return options;
}

// Checks the header, verifies the payload as a buffer whose root is a Root table and returns
// that root. The bytes must stay alive while the root is used.
template <typename Root>
const Root* VerifyCookedHeader(std::span<const std::uint8_t> bytes, std::uint32_t tableId, const char* tag)
{
    const std::span<const std::uint8_t> payload = CheckCookedHeader(bytes, tableId, tag);
    flatbuffers::Verifier verifier(payload.data(), payload.size(), CookedVerifierOptions());
    if (!verifier.VerifyBuffer<Root>(nullptr))
    {
        RaiseCookedError("payload failed verification");
    }
    return flatbuffers::GetRoot<Root>(payload.data());
}

// The verifier checks alignment relative to the payload start; this keeps the payload on an
// 8-byte boundary in memory too, copying the bytes only when the caller's buffer is not.
class CookedBytes
{
  public:
    explicit CookedBytes(std::span<const std::uint8_t> bytes)
    {
        if (reinterpret_cast<std::uintptr_t>(bytes.data()) % 8 == 0)
        {
            view_ = bytes;
            return;
        }
        copy_.resize((bytes.size() + 7) / 8);
        if (!bytes.empty())
        {
            std::memcpy(copy_.data(), bytes.data(), bytes.size());
        }
        view_ =
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(copy_.data()), bytes.size());
    }

    CookedBytes(const CookedBytes&) = delete;
    CookedBytes& operator=(const CookedBytes&) = delete;

    std::span<const std::uint8_t> view() const { return view_; }

  private:
    std::vector<std::uint64_t> copy_;
    std::span<const std::uint8_t> view_;
};

} // namespace native
