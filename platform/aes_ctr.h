#pragma once
// OpenSSL's own AES-128-CTR (big-endian counter, as the library defines it). The protocol's
// streams use their own counter rule over AesKey blocks; this is the library's bulk mode,
// the yardstick their throughput is measured against.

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

} // namespace platform
