/*
 * Checks the decoders against sound files built in memory by the fixture writers. Valid files must
 * give the expected fields and samples, while damaged ones must fail with the exact text of the
 * check they are aimed at. Most cases go through DecodeAudioAsset; page, format and checksum tests
 * also call ReadOggPages, BuildWaveFormat and OggCrc directly. The damage is done by patching
 * single bytes at known header offsets or by assembling Ogg pages by hand.
 */
#include "client/audio/sound_decoders.h"

#include "tools/fixtures/sound_writers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// Gives the error text, or "decoded" when nothing was thrown, so an unexpected success shows up as
// a text mismatch. An exception of another type passes through and fails the test.
std::string DecodeFailure(const std::vector<std::uint8_t>& bytes)
{
    try
    {
        DecodeAudioAsset(bytes);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "decoded";
}

std::vector<std::uint8_t> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST(SoundDecoders, PcmWavesDecodeTheirChunksAndSkipOthers)
{
    const std::vector<std::int16_t> tone = ::fixtures::ToneSamples(100, 22050, 2, 440.0);
    std::vector<std::uint8_t> wave = ::fixtures::WritePcmWave16(2, 22050, tone);
    DecodedSound sound = DecodeAudioAsset(wave);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.bitsPerSample, 16);
    EXPECT_EQ(sound.sampleRate, 22050u);
    EXPECT_EQ(sound.samplesPerBlock, 0);
    // 100 frames of two 16-bit channels: 100 * 2 * 2 bytes.
    ASSERT_EQ(sound.samples.size(), 400u);
    EXPECT_EQ(std::memcmp(sound.samples.data(), tone.data(), 400), 0);

    // A form type that is not WAVE, and an odd chunk with its pad byte before the format.
    std::vector<std::uint8_t> odd(wave.begin(), wave.begin() + 12);
    std::memcpy(odd.data() + 8, "XXXX", 4);
    // Length 3, three data bytes and the pad. Were the pad not skipped, the walk would look for
    // the next chunk one byte early.
    const std::vector<std::uint8_t> extra{'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0};
    odd.insert(odd.end(), extra.begin(), extra.end());
    odd.insert(odd.end(), wave.begin() + 12, wave.end());
    // Compares whole DecodedSound values, so the added chunk may change neither the format nor the
    // samples.
    EXPECT_EQ(DecodeAudioAsset(odd), sound);
    // An odd last chunk without its pad byte ends the walk normally.
    std::vector<std::uint8_t> trailing = wave;
    const std::vector<std::uint8_t> tail{'j', 'u', 'n', 'k', 1, 0, 0, 0, 9};
    trailing.insert(trailing.end(), tail.begin(), tail.end());
    EXPECT_EQ(DecodeAudioAsset(trailing), sound);
}

TEST(SoundDecoders, BrokenWavesFailWithTheirOwnTexts)
{
    const std::vector<std::int16_t> tone = ::fixtures::ToneSamples(100, 44100, 2, 440.0);
    const std::vector<std::uint8_t> wave = ::fixtures::WritePcmWave16(2, 44100, tone);
    std::vector<std::uint8_t> threeChannels = wave;
    // Byte 22 is the channel count: 12 bytes of RIFF header, 8 of chunk header, then 2 for the
    // format tag.
    threeChannels[22] = 3;
    // A frame here is 4 bytes, and 1001 leaves a remainder of 1.
    std::vector<std::uint8_t> unaligned = ::fixtures::WritePcmWave(2, 44100, 16, std::vector<std::uint8_t>(1001, 1));
    // The data chunk still declares its full length, which now exceeds the bytes left.
    std::vector<std::uint8_t> truncated(wave.begin(), wave.end() - 10);
    std::vector<std::uint8_t> header = Bytes("RIFF\0\0\0\0WAVE");
    // The literal ends at its first zero byte when it becomes a string_view, so resizing supplies
    // the other eight bytes as zeros. The form type is not compared, and the 12-byte case is still
    // reached.
    header.resize(12);
    std::vector<std::uint8_t> shortHeader = header;
    // Three bytes after the RIFF header are too few for the 8-byte header of a chunk.
    shortHeader.insert(shortHeader.end(), {'f', 'm', 't'});
    const struct
    {
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {header, "Original PCM wave has no format or samples"},
        {Bytes("RIFX12345678"), "Original audio asset is not a bounded RIFF file"},
        {shortHeader, "Truncated original PCM chunk header"},
        {threeChannels, "Unsupported original PCM wave format"},
        {unaligned, "Original PCM sample extent is empty, oversized or not frame aligned"},
        {truncated, "Truncated original PCM chunk"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DecodeFailure(c.bytes), c.message);
    }
}

TEST(SoundDecoders, AdpcmWavesKeepTheirBlocksAndCheckTheirFormat)
{
    const std::vector<std::int16_t> tone = ::fixtures::ToneSamples(1000, 22050, 1, 300.0);
    const std::vector<std::uint8_t> wave = ::fixtures::WriteAdpcmWave(1, 22050, 512, tone);
    const DecodedSound sound = DecodeAudioAsset(wave);
    EXPECT_EQ(sound.bitsPerSample, 4);
    EXPECT_EQ(sound.samplesPerBlock, 512);
    // 1000 samples need two blocks of 512, and a mono block takes 510 / 2 + 7 = 262 bytes.
    EXPECT_EQ(sound.samples.size(), 2u * 262u);
    const platform::AudioWaveFormat format = BuildWaveFormat(sound);
    EXPECT_EQ(format.formatTag, platform::kWaveFormatAdpcm);
    EXPECT_EQ(format.blockAlign, 262);
    EXPECT_EQ(format.averageBytesPerSecond, 262u * 22050u / 512u);

    std::vector<std::uint8_t> coefficients = wave;
    // Changes the low byte of the first coefficient, turning 256 into 257.
    coefficients[20 + 22] = 1; // first coefficient pair of the fmt chunk (data at 20)
    EXPECT_EQ(DecodeFailure(coefficients), "ADPCM wave has non-standard coefficients");
    std::vector<std::uint8_t> blockSize = wave;
    // The block size 262 is 0x0106; a low byte of 7 makes it 263, which no longer fits 512
    // samples.
    blockSize[20 + 12] = 7;
    EXPECT_EQ(DecodeFailure(blockSize), "ADPCM block size does not match its samples per block");
    // 1012 samples per block is a whole block of 512 bytes, but beyond what the mixer takes.
    const std::vector<std::uint8_t> big = ::fixtures::WriteAdpcmWave(1, 22050, 1012, tone);
    // Passes the block size check in DecodeRiffWave, since 1010 / 2 + 7 is 512, and is refused by
    // BuildWaveFormat.
    EXPECT_EQ(DecodeFailure(big), "Unsupported ADPCM wave format");
}

TEST(SoundDecoders, NSoundWrapsOnePayload)
{
    const std::vector<std::uint8_t> wave = ::fixtures::WritePcmWave16(1, 8000, ::fixtures::ToneSamples(10, 8000, 1, 100.0));
    EXPECT_EQ(DecodeAudioAsset(::fixtures::WriteNSound(wave)), DecodeAudioAsset(wave));
    EXPECT_EQ(DecodeFailure(::fixtures::WriteNSound(::fixtures::WriteNSound(wave))), "Nested .nsound");
    std::vector<std::uint8_t> version = ::fixtures::WriteNSound(wave);
    // Byte 4 starts the word that must be 1.
    version[4] = 2;
    EXPECT_EQ(DecodeFailure(version), "Invalid .nsound header");
    std::vector<std::uint8_t> length = ::fixtures::WriteNSound(wave);
    // One surplus byte makes the payload longer than the length in the header.
    length.push_back(0);
    EXPECT_EQ(DecodeFailure(length), "Invalid .nsound header");
}

TEST(SoundDecoders, OggOpusDecodesToItsGranuleLengthAfterThePreSkip)
{
    const std::vector<std::int16_t> tone = ::fixtures::ToneSamples(48000, 48000, 2, 440.0);
    const std::vector<std::uint8_t> ogg = ::fixtures::WriteOggOpus(2, tone);
    const DecodedSound sound = DecodeAudioAsset(ogg);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.sampleRate, 48000u);
    EXPECT_EQ(sound.bitsPerSample, 16);
    // Exactly the frames put in, times two channels and two bytes: neither the pre-skip nor
    // padding at the end may remain.
    EXPECT_EQ(sound.samples.size(), 48000u * 2 * 2);
    // The same stream inside a .nsound.
    EXPECT_EQ(DecodeAudioAsset(::fixtures::WriteNSound(ogg)), sound);
}

TEST(SoundDecoders, OggPagesAreCheckedOneByOne)
{
    const std::vector<std::uint8_t> ogg = ::fixtures::WriteOggOpus(1, ::fixtures::ToneSamples(4800, 48000, 1, 440.0));
    const OggPacketStream stream = ReadOggPages(ogg);
    // The two header packets and at least one with audio.
    EXPECT_GE(stream.packets.size(), 3u);
    EXPECT_EQ(stream.packets[0].size(), 19u);

    // The numbers given to WriteOggPage are the flags, the granule, the serial and the sequence.
    // Flag 1 continues a packet, 2 begins the stream and 4 ends it.
    const std::vector<std::uint8_t> head = ::fixtures::WriteOggPage(2, 0, 7, 0, {stream.packets[0]});
    const std::vector<std::uint8_t> tags = ::fixtures::WriteOggPage(0, 0, 7, 1, {stream.packets[1]});
    const auto join = [](std::initializer_list<std::vector<std::uint8_t>> pages)
    {
        std::vector<std::uint8_t> out;
        for (const auto& p : pages)
        {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    std::vector<std::uint8_t> flipped = ogg;
    // Lands beyond the 27 fixed header bytes of the second page, so its signature, serial and
    // sequence still pass and the checksum has to catch it.
    flipped[head.size() + 30] ^= 1;
    // Each case breaks one rule and keeps the checks that come before it satisfied: a skipped
    // sequence number, a foreign serial, a flipped bit, no end flag, a page after the end, a false
    // continuation and a missing last byte.
    const struct
    {
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {join({head, ::fixtures::WriteOggPage(4, 0, 7, 2, {stream.packets[1]})}), "Ogg pages are not one ordered stream"},
        {join({head, ::fixtures::WriteOggPage(4, 0, 8, 1, {stream.packets[1]})}), "Ogg pages are not one ordered stream"},
        {flipped, "Ogg page checksum mismatch"},
        {join({head, tags}), "Ogg Opus stream has no last page"},
        {join({::fixtures::WriteOggPage(6, 0, 7, 0, {stream.packets[0]}), tags}),
         "Ogg Opus stream continues after its last page"},
        {join({head, ::fixtures::WriteOggPage(5, 0, 7, 1, {stream.packets[1]})}),
         "Ogg page continuation does not match the previous page"},
        {std::vector<std::uint8_t>(head.begin(), head.end() - 1), "Truncated Ogg page"},
    };
    for (const auto& c : cases)
    {
        try
        {
            ReadOggPages(c.bytes);
            // Reached only when nothing was thrown; it names the text that was expected.
            ADD_FAILURE() << c.message;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(SoundDecoders, OpusStreamsThatClaimMoreThanTheirPacketsHoldAreRefusedBeforeDecoding)
{
    // The header pages of a real stream, then one small audio packet on a last page whose
    // granule claims an hour: refused from the packets' own lengths.
    const std::vector<std::uint8_t> ogg = ::fixtures::WriteOggOpus(1, ::fixtures::ToneSamples(960, 48000, 1, 440.0));
    const OggPacketStream stream = ReadOggPages(ogg);
    std::vector<std::uint8_t> liar = ::fixtures::WriteOggPage(2, 0, 9, 0, {stream.packets[0]});
    const auto add = [&](const std::vector<std::uint8_t>& page) { liar.insert(liar.end(), page.begin(), page.end()); };
    add(::fixtures::WriteOggPage(0, 0, 9, 1, {stream.packets[1]}));
    // An hour is 172800000 mono frames, which stays below the output limit, so the sum of the
    // packet lengths has to refuse it.
    add(::fixtures::WriteOggPage(4, 48000LL * 3600, 9, 2, {stream.packets[2]}));
    EXPECT_EQ(DecodeFailure(liar), "Ogg Opus stream is shorter than its last granule");

    // A granule before the pre-skip.
    std::vector<std::uint8_t> early = ::fixtures::WriteOggPage(2, 0, 9, 0, {stream.packets[0]});
    const std::vector<std::uint8_t> tagsPage = ::fixtures::WriteOggPage(0, 0, 9, 1, {stream.packets[1]});
    early.insert(early.end(), tagsPage.begin(), tagsPage.end());
    // Granule 1 works as long as the pre-skip in the fixture's header is larger than 1.
    const std::vector<std::uint8_t> last = ::fixtures::WriteOggPage(4, 1, 9, 2, {stream.packets[2]});
    early.insert(early.end(), last.begin(), last.end());
    EXPECT_EQ(DecodeFailure(early), "Ogg Opus stream ends before its pre-skip");
}

TEST(SoundDecoders, OggCrcIsTheUnreflectedOne)
{
    // The Ogg checksum of "123456789" (CRC-32/MPEG-2 without its initial value and final XOR).
    const std::vector<std::uint8_t> text = Bytes("123456789");
    // A fixed value checks the table and the byte loop without a page around them; reflected bits
    // or another start value would give a different number.
    EXPECT_EQ(OggCrc(text), 0x89A1897Fu);
}

} // namespace
} // namespace native
