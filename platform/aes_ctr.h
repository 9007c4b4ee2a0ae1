#pragma once
// AES-128 in counter mode: OpenSSL's own (big-endian counter, as the library defines it), the
// yardstick the protocol's streams are measured against, and the protocol's own counter rule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform
{

class AesCtrStream
{
  public:
    // key: 16 bytes, counter: 16 bytes. Throws std::runtime_error for other lengths or when
    // the library fails.
    AesCtrStream(std::span<const std::uint8_t> key, std::span<const std::uint8_t> counter);
    ~AesCtrStream();
    AesCtrStream(const AesCtrStream&) = delete;
    AesCtrStream& operator=(const AesCtrStream&) = delete;

    void apply(std::uint8_t* bytes, std::size_t count);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// AES-128 in counter mode with the counter read as one 128-bit little-endian number (its
// first byte the lowest) that wraps to zero past the top: the rule of the protocol's streams.
// Where the processor has AES instructions, the rounds, the counter steps and the XOR run in
// one loop over the data (sixteen blocks at a time in 256-bit registers where its AES
// instructions take those); elsewhere counter blocks go through the library's ECB in bulk and
// are XORed after. Both give the same bytes.
class LittleEndianAesCtr
{
  public:
    enum class Engine
    {
        Fastest, // the processor's AES instructions where it has them
        Library, // always the library's ECB blocks
    };

    // key: 16 bytes. Throws std::runtime_error for another length or when the library fails.
    explicit LittleEndianAesCtr(std::span<const std::uint8_t> key, Engine engine = Engine::Fastest);
    ~LittleEndianAesCtr();
    LittleEndianAesCtr(const LittleEndianAesCtr&) = delete;
    LittleEndianAesCtr& operator=(const LittleEndianAesCtr&) = delete;

    // out = in ^ the keystream of `blocks` whole blocks from `counter`, which moves on by
    // `blocks`; out may be in. Throws std::runtime_error when the library fails.
    void applyBlocks(std::uint8_t* out, const std::uint8_t* in, std::size_t blocks,
                     std::array<std::uint8_t, 16>& counter) const;

    // True when the processor's loop runs; it pays even for a single block, where the
    // library's path pays only in bulk.
    bool fused() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
