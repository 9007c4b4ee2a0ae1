/*
 * Turns the bytes of a whole sound file into a DecodedSound. DecodeAudioAsset looks at the leading
 * signatures: it strips one .nsound header and dispatches again, sends Ogg Opus to DecodeOggOpus
 * and hands the rest to DecodeRiffWave. The wave path copies PCM frames or ADPCM blocks as they
 * stand and lets BuildWaveFormat judge them; the Opus path has ReadOggPages rebuild the packets,
 * then decodes them to 16-bit samples at 48000 Hz. The checksum table, built once, is the only
 * state kept between calls.
 */
#include "client/audio/sound_decoders.h"

#include <opus/opus.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace native
{
namespace
{

// DecodeRiffWave accepts an ADPCM file only when its table equals this one, so DecodedSound
// carries no coefficients and BuildWaveFormat can write these back.
constexpr std::array<std::array<std::int16_t, 2>, 7> kStandardAdpcmCoefficients{
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
// The longest Opus packet, in samples per channel: 120 ms at 48000 Hz.
constexpr int kOpusMaxFrame = 5760;

bool SoundBytesStartWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text)
{
    return bytes.size() >= offset + text.size() && std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

// The offset is compared first, so the subtraction after it cannot wrap below zero.
std::uint32_t RiffU32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
    {
        throw std::runtime_error("Truncated original PCM integer");
    }
    const std::uint8_t* p = bytes.data() + offset;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t RiffU16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 2)
    {
        throw std::runtime_error("Truncated original PCM word");
    }
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Has no bounds check, unlike RiffU32: the caller must have made sure that four bytes are there.
std::uint32_t LeU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

const std::array<std::uint32_t, 256>& OggCrcTable()
{
    static const std::array<std::uint32_t, 256> table = []
    {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            // The byte starts at the top of the register because this checksum takes the highest
            // bit first. For i = 1 seven shifts reach 0x80000000 and the eighth pushes the bit
            // out, so t[1] is the polynomial itself.
            std::uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
            {
                r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
            }
            t[i] = r;
        }
        return t;
    }();
    return table;
}

// Walks the chunks from byte 12 to the end, in whatever order they come, and ignores those it does
// not know. The offset never passes the end of the bytes, which keeps the subtractions in the loop
// from wrapping.
DecodedSound DecodeRiffWave(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 12 || bytes.size() > kMaxSoundFileBytes || !SoundBytesStartWith(bytes, 0, "RIFF"))
    {
        throw std::runtime_error("Original audio asset is not a bounded RIFF file");
    }
    // A bare header gets the text for missing chunks; in the loop it would be reported as a
    // truncated chunk header.
    if (bytes.size() == 12)
    {
        throw std::runtime_error("Original PCM wave has no format or samples");
    }
    DecodedSound sound;
    bool haveFormat = false;
    bool haveData = false;
    std::size_t offset = 12;
    while (true)
    {
        if (bytes.size() - offset < 8)
        {
            throw std::runtime_error("Truncated original PCM chunk header");
        }
        const std::uint32_t length = RiffU32(bytes, offset + 4);
        // Compared with what is left after the 8 header bytes rather than by adding to the offset,
        // so a huge length cannot overflow the test.
        if (length > bytes.size() - offset - 8)
        {
            throw std::runtime_error("Truncated original PCM chunk");
        }
        const std::span<const std::uint8_t> chunk = bytes.subspan(offset + 8, length);
        if (SoundBytesStartWith(bytes, offset, "fmt "))
        {
            // A format chunk shorter than 16 bytes gets tag 0 and is refused below, so the fixed
            // fields up to byte 15 can be read afterwards. Tag 1 is PCM, 2 is MS-ADPCM.
            const std::uint16_t tag = length >= 16 ? RiffU16(chunk, 0) : 0;
            if (haveFormat || (tag != 1 && tag != 2))
            {
                throw std::runtime_error("Duplicate or unsupported original PCM format");
            }
            haveFormat = true;
            sound.channels = RiffU16(chunk, 2);
            sound.sampleRate = RiffU32(chunk, 4);
            sound.bitsPerSample = RiffU16(chunk, 14);
            if (tag == 2)
            {
                // The ADPCM format takes 50 bytes: 16 common ones, the 2-byte extra size, then 32
                // extra bytes holding samples per block, the pair count and seven pairs of 4
                // bytes.
                if (length < 50 || RiffU16(chunk, 16) < 32 || RiffU16(chunk, 20) != 7)
                {
                    throw std::runtime_error("Unsupported ADPCM wave format");
                }
                for (std::size_t i = 0; i < 7; ++i)
                {
                    const auto c1 = static_cast<std::int16_t>(RiffU16(chunk, 22 + 4 * i));
                    const auto c2 = static_cast<std::int16_t>(RiffU16(chunk, 24 + 4 * i));
                    if (c1 != kStandardAdpcmCoefficients[i][0] || c2 != kStandardAdpcmCoefficients[i][1])
                    {
                        throw std::runtime_error("ADPCM wave has non-standard coefficients");
                    }
                }
                sound.samplesPerBlock = RiffU16(chunk, 18);
                const std::uint16_t blockAlign = RiffU16(chunk, 12);
                // Each channel's block header takes 7 bytes and already holds two samples; the
                // others take half a byte each. Mono with 512 samples gives 510 / 2 + 7 = 262
                // bytes.
                if (sound.samplesPerBlock < 2 ||
                    blockAlign != static_cast<std::uint32_t>(sound.channels) * ((sound.samplesPerBlock - 2) / 2 + 7))
                {
                    throw std::runtime_error("ADPCM block size does not match its samples per block");
                }
            }
            else
            {
                sound.samplesPerBlock = 0;
            }
        }
        else if (SoundBytesStartWith(bytes, offset, "data"))
        {
            if (haveData || length == 0)
            {
                throw std::runtime_error("Duplicate or empty original PCM sample chunk");
            }
            haveData = true;
            sound.samples.assign(chunk.begin(), chunk.end());
        }
        // Chunks start on even offsets, so an odd length is followed by a pad byte: length 3 moves
        // on by 8 + 3 + 1 = 12. The pad may be absent after the last chunk.
        offset += 8 + static_cast<std::size_t>(length);
        if ((length & 1) != 0 && offset < bytes.size())
        {
            ++offset;
        }
        // The walk ends only exactly at the end of the bytes; one to seven stray bytes fail as a
        // truncated header on the next pass.
        if (offset == bytes.size())
        {
            break;
        }
    }
    if (!haveFormat || !haveData)
    {
        throw std::runtime_error("Original PCM wave has no format or samples");
    }
    // Called for its checks alone, its result dropped. It must wait until the walk is over, since
    // the data chunk may come before the format.
    BuildWaveFormat(sound);
    return sound;
}

// Frees the decoder also when a corrupt packet throws out of DecodeOggOpus.
struct OpusDecoderRelease
{
    void operator()(OpusDecoder* decoder) const { opus_decoder_destroy(decoder); }
};

} // namespace

// For a page, the caller must zero the four checksum bytes first, as ReadOggPages does on a copy.
std::uint32_t OggCrc(std::span<const std::uint8_t> bytes)
{
    const std::array<std::uint32_t, 256>& table = OggCrcTable();
    std::uint32_t crc = 0;
    for (const std::uint8_t b : bytes)
    {
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xFF];
    }
    return crc;
}

// Serves both as validator and as converter. A samplesPerBlock other than 0 selects ADPCM; the
// sample bytes must then be whole blocks, otherwise whole PCM frames.
platform::AudioWaveFormat BuildWaveFormat(const DecodedSound& sound)
{
    if (sound.channels < 1 || sound.channels > 2 || sound.sampleRate < 8000 || sound.sampleRate > 192000)
    {
        throw std::runtime_error("Unsupported original PCM wave format");
    }
    platform::AudioWaveFormat f;
    f.channels = sound.channels;
    f.samplesPerSecond = sound.sampleRate;
    if (sound.samplesPerBlock != 0)
    {
        // Narrower than the check in DecodeRiffWave: a block that is consistent in itself is still
        // refused unless it holds 32 to 512 samples in steps of 32.
        if (sound.bitsPerSample != 4 || sound.samplesPerBlock < 32 || sound.samplesPerBlock > 512 ||
            sound.samplesPerBlock % 32 != 0)
        {
            throw std::runtime_error("Unsupported ADPCM wave format");
        }
        f.formatTag = platform::kWaveFormatAdpcm;
        f.blockAlign = static_cast<std::uint16_t>(((sound.samplesPerBlock - 2) / 2 + 7) * sound.channels);
        // Bytes per block times blocks per second, rounded down: 262 * 22050 / 512 gives 11283.
        f.averageBytesPerSecond =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(f.blockAlign) * sound.sampleRate / sound.samplesPerBlock);
        f.bitsPerSample = 4;
        f.extraSize = 32;
        f.samplesPerBlock = sound.samplesPerBlock;
        f.coefficientCount = 7;
        for (std::size_t i = 0; i < 7; ++i)
        {
            f.coefficients[i][0] = kStandardAdpcmCoefficients[i][0];
            f.coefficients[i][1] = kStandardAdpcmCoefficients[i][1];
        }
    }
    else
    {
        if (sound.bitsPerSample != 8 && sound.bitsPerSample != 16 && sound.bitsPerSample != 24 &&
            sound.bitsPerSample != 32)
        {
            throw std::runtime_error("Unsupported original PCM wave format");
        }
        f.formatTag = platform::kWaveFormatPcm;
        // Bytes per frame over all channels: 24-bit stereo gives 24 * 2 / 8 = 6.
        f.blockAlign = static_cast<std::uint16_t>(sound.bitsPerSample * sound.channels / 8);
        f.averageBytesPerSecond = f.blockAlign * sound.sampleRate;
        f.bitsPerSample = sound.bitsPerSample;
        f.extraSize = 0;
    }
    if (sound.samples.empty() || sound.samples.size() > kMaxSoundFileBytes || sound.samples.size() % f.blockAlign != 0)
    {
        throw std::runtime_error("Original PCM sample extent is empty, oversized or not frame aligned");
    }
    return f;
}

std::vector<std::uint8_t> ReadNSoundHeader(std::span<const std::uint8_t> bytes)
{
    // The size test comes first because LeU32 reads unchecked. The word at 8 must equal the
    // payload length exactly, so both missing and surplus bytes are refused.
    if (bytes.size() < 16 || !SoundBytesStartWith(bytes, 0, "NSND") || LeU32(bytes.data() + 4) != 1 ||
        LeU32(bytes.data() + 12) != 0 || LeU32(bytes.data() + 8) != bytes.size() - 16)
    {
        throw std::runtime_error("Invalid .nsound header");
    }
    return {bytes.begin() + 16, bytes.end()};
}

// Rebuilds the packets of a single logical stream. Between pages it carries the unfinished packet,
// whether one is open, and the sequence number due next, which must start at 0 and rise by one.
OggPacketStream ReadOggPages(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
    {
        throw std::runtime_error("Ogg Opus stream has no last page");
    }
    OggPacketStream stream;
    std::vector<std::uint8_t> packet;
    bool open = false;
    std::uint32_t expectedSequence = 0;
    std::uint32_t serial = 0;
    std::size_t offset = 0;
    while (true)
    {
        const std::size_t left = bytes.size() - offset;
        // The 27 fixed header bytes must be present before the serial, sequence and segment count
        // are read.
        if (left < 27 || !SoundBytesStartWith(bytes, offset, "OggS") || bytes[offset + 4] != 0)
        {
            throw std::runtime_error("Malformed Ogg page header");
        }
        const std::uint8_t* page = bytes.data() + offset;
        const std::uint32_t pageSerial = LeU32(page + 14);
        if (offset == 0)
        {
            serial = pageSerial;
        }
        if (pageSerial != serial || LeU32(page + 18) != expectedSequence)
        {
            throw std::runtime_error("Ogg pages are not one ordered stream");
        }
        const std::size_t segments = page[26];
        if (left < 27 + segments)
        {
            throw std::runtime_error("Truncated Ogg segment table");
        }
        std::size_t bodySize = 0;
        for (std::size_t i = 0; i < segments; ++i)
        {
            bodySize += page[27 + i];
        }
        const std::size_t pageSize = 27 + segments + bodySize;
        if (left < pageSize)
        {
            throw std::runtime_error("Truncated Ogg page");
        }
        // The stored checksum was computed with its own field at zero, so the field is cleared in
        // a copy and the input stays untouched.
        std::vector<std::uint8_t> zeroed(page, page + pageSize);
        std::memset(zeroed.data() + 22, 0, 4);
        if (OggCrc(zeroed) != LeU32(page + 22))
        {
            throw std::runtime_error("Ogg page checksum mismatch");
        }
        const std::uint8_t flags = page[5];
        // Bit 0 says that the page begins inside a packet, which must agree with how the previous
        // page ended.
        if (((flags & 1) != 0) != open)
        {
            throw std::runtime_error("Ogg page continuation does not match the previous page");
        }
        const std::uint8_t* body = page + 27 + segments;
        for (std::size_t i = 0; i < segments; ++i)
        {
            const std::uint8_t lace = page[27 + i];
            packet.insert(packet.end(), body, body + lace);
            body += lace;
            // A segment below 255 closes its packet. A 600-byte packet is laced 255, 255, 90, and
            // one of 510 bytes needs a closing 0. Without a closing segment the bytes wait for the
            // next page.
            if (lace < 255)
            {
                stream.packets.push_back(std::move(packet));
                packet.clear();
            }
        }
        open = segments != 0 && page[27 + segments - 1] == 255;
        std::int64_t granule = 0;
        std::memcpy(&granule, page + 6, 8); // little-endian machine
        // A granule of -1 marks a page on which no packet ends, so the last real position is kept.
        if (granule != -1)
        {
            stream.lastGranule = granule;
        }
        offset += pageSize;
        if (offset < bytes.size())
        {
            if ((flags & 4) != 0)
            {
                throw std::runtime_error("Ogg Opus stream continues after its last page");
            }
            ++expectedSequence;
            continue;
        }
        // The final page must carry the end flag and leave no packet unfinished.
        if ((flags & 4) == 0 || open)
        {
            throw std::runtime_error("Ogg Opus stream has no last page");
        }
        return stream;
    }
}

DecodedSound DecodeOggOpus(std::span<const std::uint8_t> bytes)
{
    // A first page with one segment has a 28-byte header, so the Opus signature sits at 28 and
    // ends at 36.
    if (bytes.size() > kMaxSoundFileBytes || bytes.size() < 36 || !SoundBytesStartWith(bytes, 0, "OggS") ||
        !SoundBytesStartWith(bytes, 28, "OpusHead"))
    {
        throw std::runtime_error("Audio asset is not a bounded Ogg Opus stream");
    }
    const OggPacketStream stream = ReadOggPages(bytes);
    if (stream.packets.size() < 2)
    {
        throw std::runtime_error("Ogg Opus stream has no header packets");
    }
    const std::vector<std::uint8_t>& head = stream.packets[0];
    const std::vector<std::uint8_t>& tags = stream.packets[1];
    // Accepts major version 0, mapping family 0 and one or two channels. The size test comes
    // first, as it covers the bytes up to 18.
    if (head.size() < 19 || !SoundBytesStartWith(head, 0, "OpusHead") || (head[8] & 0xF0) != 0 || head[18] != 0 ||
        (head[9] != 1 && head[9] != 2) || tags.size() < 8 || !SoundBytesStartWith(tags, 0, "OpusTags"))
    {
        throw std::runtime_error("Unsupported Ogg Opus header");
    }
    const int channels = head[9];
    const std::int64_t preSkip = head[10] | head[11] << 8;
    // Also rules out a negative granule, so the later conversions to unsigned keep their value.
    if (stream.lastGranule < preSkip)
    {
        throw std::runtime_error("Ogg Opus stream ends before its pre-skip");
    }
    int error = 0;
    std::unique_ptr<OpusDecoder, OpusDecoderRelease> decoder(opus_decoder_create(48000, channels, &error));
    if (error != OPUS_OK || !decoder)
    {
        throw std::runtime_error("Cannot create the Opus decoder");
    }
    const std::uint64_t frames = static_cast<std::uint64_t>(stream.lastGranule - preSkip);
    // Dividing the limit avoids an overflow in multiplying the frames. For stereo the limit is
    // 268435456 frames.
    if (frames > kMaxOpusOutputBytes / (static_cast<std::uint64_t>(channels) * 2))
    {
        throw std::runtime_error("Ogg Opus stream is too long");
    }
    // What the packets can decode at most, known before anything is allocated: a small file
    // that claims a long last granule is refused here instead of reserving up to a gigabyte.
    std::uint64_t decodable = 0;
    for (std::size_t i = 2; i < stream.packets.size(); ++i)
    {
        const std::vector<std::uint8_t>& p = stream.packets[i];
        // An empty packet is a lost one, which the decoder fills with up to a whole frame.
        const int n = p.empty() ? kOpusMaxFrame
                                : opus_packet_get_nb_samples(p.data(), static_cast<opus_int32>(p.size()), 48000);
        if (n < 0)
        {
            throw std::runtime_error("Corrupt Opus packet");
        }
        decodable += static_cast<std::uint64_t>(n);
    }
    // Compared with the whole granule, not with the frames kept, because the pre-skip samples have
    // to be decoded too.
    if (decodable < static_cast<std::uint64_t>(stream.lastGranule))
    {
        throw std::runtime_error("Ogg Opus stream is shorter than its last granule");
    }
    std::vector<std::int16_t> decoded;
    decoded.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(decodable, stream.lastGranule + kOpusMaxFrame)) *
                    channels);
    std::vector<std::int16_t> scratch(static_cast<std::size_t>(kOpusMaxFrame) * channels);
    for (std::size_t i = 2; i < stream.packets.size(); ++i)
    {
        const std::vector<std::uint8_t>& p = stream.packets[i];
        // Null data tells libopus that the packet was lost. The scratch buffer holds the longest
        // packet, so its room always suffices.
        const int n = opus_decode(decoder.get(), p.empty() ? nullptr : p.data(), static_cast<opus_int32>(p.size()),
                                  scratch.data(), kOpusMaxFrame, 0);
        if (n < 0)
        {
            throw std::runtime_error("Corrupt Opus packet");
        }
        // Audio past the last granule is dropped anyway: it is not kept, so many tiny packets
        // that each decode a long frame cannot grow the output beyond the stream's length.
        const std::size_t wanted = static_cast<std::size_t>(stream.lastGranule) * channels;
        // The inner minimum keeps the unsigned subtraction from wrapping. In mono with a last
        // granule of 1000 and 960 samples kept, the next 960 add only 40.
        const std::size_t take = std::min(static_cast<std::size_t>(n) * channels, wanted - std::min(wanted, decoded.size()));
        decoded.insert(decoded.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(take));
    }
    // The earlier sum was an upper bound, as an empty packet may yield less than a whole frame;
    // this counts what was really decoded and guards the copy below.
    if (decoded.size() / static_cast<std::size_t>(channels) < static_cast<std::uint64_t>(stream.lastGranule))
    {
        throw std::runtime_error("Ogg Opus stream is shorter than its last granule");
    }
    DecodedSound sound;
    sound.channels = static_cast<std::uint16_t>(channels);
    sound.bitsPerSample = 16;
    sound.sampleRate = 48000;
    sound.samplesPerBlock = 0;
    // The pre-skip is cut from the front. A granule of 48312 with a pre-skip of 312 leaves 48000
    // frames, in stereo 192000 bytes.
    const std::size_t first = static_cast<std::size_t>(preSkip) * channels;
    const std::size_t count = static_cast<std::size_t>(frames) * channels;
    sound.samples.resize(count * 2);
    std::memcpy(sound.samples.data(), decoded.data() + first, count * 2);
    return sound;
}

DecodedSound DecodeAudioAsset(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 16 && SoundBytesStartWith(bytes, 0, "NSND"))
    {
        const std::vector<std::uint8_t> payload = ReadNSoundHeader(bytes);
        // Refusing a second wrapper limits the recursion to one level.
        if (payload.size() >= 16 && SoundBytesStartWith(payload, 0, "NSND"))
        {
            throw std::runtime_error("Nested .nsound");
        }
        return DecodeAudioAsset(payload);
    }
    if (bytes.size() >= 36 && SoundBytesStartWith(bytes, 0, "OggS") && SoundBytesStartWith(bytes, 28, "OpusHead"))
    {
        return DecodeOggOpus(bytes);
    }
    // Anything unrecognised also ends here, so unknown data fails with the RIFF text.
    return DecodeRiffWave(bytes);
}

} // namespace native
