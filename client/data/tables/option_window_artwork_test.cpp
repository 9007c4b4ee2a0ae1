#include "client/data/tables/option_window_artwork.h"

#include "client/data/tables/tables_test_support.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <stdexcept>

namespace
{

using namespace native;
using tables_test::ThrownText;

// Has the width, height and format members the loader template needs. The services fill it by
// position, so the member order must match initialisers such as {0, 0, 0, "decoded"}.
struct TestImage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    std::string origin; // "blank", "decoded" or "resampled"
};

// Game data of named files; an image file's bytes are "W H FORMAT", anything else fails to
// decode. A missing file fails both size and read, as the game data does.
struct TestArtworkData
{
    std::map<std::u16string, std::string> files;
    // Sizes reported in place of the real ones, so the 16 MiB bound can be tested with a file of a
    // few bytes.
    std::map<std::u16string, std::uint64_t> sizeOverride;
    // Makes fit throw, but only for a picture whose size differs from the slot's.
    bool failResampling = false;

    // The size, read and fit functions capture this, so the data object must outlive the services
    // it hands out.
    OptionArtworkServices<TestImage> services()
    {
        OptionArtworkServices<TestImage> s;
        s.size = [this](std::u16string_view path) -> std::uint64_t
        {
            const std::u16string key(path);
            if (sizeOverride.count(key))
                return sizeOverride.at(key);
            // A missing name makes at() throw std::out_of_range, a std::exception, which the
            // loader turns into a blank.
            return files.at(key).size();
        };
        s.read = [this](std::u16string_view path)
        {
            const std::string& text = files.at(std::u16string(path));
            return std::vector<std::uint8_t>(text.begin(), text.end());
        };
        s.decode = [](std::span<const std::uint8_t> bytes)
        {
            TestImage image{0, 0, 0, "decoded"};
            const std::string text(bytes.begin(), bytes.end());
            // All three numbers must parse: "512 256 28" gives 512 x 256 in format 28, while "not
            // an image" matches none and throws.
            if (std::sscanf(text.c_str(), "%u %u %u", &image.width, &image.height, &image.format) != 3)
                throw std::runtime_error("Unsupported image");
            return image;
        };
        s.blank = [](std::uint32_t width, std::uint32_t height) {
            return TestImage{width, height, kOptionArtworkFormatRgba8, "blank"};
        };
        s.fit = [this](TestImage image, std::uint32_t width, std::uint32_t height)
        {
            // Comes before the failure switch, so blanks and pictures of the right size pass even
            // when failResampling is set. The format is not looked at here: a 512 x 512 picture in
            // format 71 goes through unchanged, and the loader's final check replaces it.
            if (image.width == width && image.height == height)
                return image;
            if (failResampling)
                throw std::runtime_error("Interface artwork cannot be resampled to its original sprite size");
            if (image.format != kOptionArtworkFormatRgba8)
                return image;
            return TestImage{width, height, image.format, "resampled"};
        };
        return s;
    }
};

// With no files at all, every size call throws and all slots fall back. The three paths at the end
// pin the slot order at its start, at 30 and at its end.
TEST(OptionWindowArtwork, MissingArtworkGivesBlankImagesOfTheTableSizes)
{
    TestArtworkData data;
    const auto images = LoadOptionWindowArtwork(data.services());
    const auto& slots = OptionWindowArtworkSlots();
    for (std::size_t i = 0; i < kOptionArtworkSlotCount; ++i)
    {
        EXPECT_EQ(images[i].origin, "blank") << i;
        EXPECT_EQ(images[i].width, slots[i].width) << i;
        EXPECT_EQ(images[i].height, slots[i].height) << i;
        EXPECT_EQ(images[i].format, kOptionArtworkFormatRgba8) << i;
    }
    EXPECT_EQ(slots[0].path, u"interface\\option_main.tga");
    EXPECT_EQ(slots[30].path, u"interface\\2_1_levelup.tga");
    EXPECT_EQ(slots[45].path, u"interface\\6_1_playmode.tga");
}

TEST(OptionWindowArtwork, EachSlotFailsOnItsOwn)
{
    TestArtworkData data;
    data.files[u"interface\\option_main.tga"] = "";               // empty
    data.files[u"interface\\option_graphic.tga"] = "512 1024 28"; // too large
    // One byte above 16 MiB (16777216), so the size check rejects the file before it is read.
    data.sizeOverride[u"interface\\option_graphic.tga"] = 16777217;
    data.files[u"interface\\option_sound.tga"] = "not an image";
    data.files[u"interface\\option_user.tga"] = "512 512 71"; // not RGBA8 after fitting
    data.files[u"interface\\option_key.tga"] = "512 512 28";
    data.files[u"interface\\2_1_levelup.tga"] = "512 256 28";
    data.files[u"interface\\2_2_useitem.tga"] = "256 128 28";
    data.files[u"interface\\chat_check.tga"] = "16 16 28";
    // Exactly 16 MiB is still accepted, so this slot must decode.
    data.sizeOverride[u"interface\\chat_check.tga"] = 16777216;

    const auto images = LoadOptionWindowArtwork(data.services());
    // A "decoded" origin also shows that the file's size equals the slot's, since fit would
    // otherwise have relabelled the picture "resampled".
    const struct
    {
        std::size_t slot;
        const char* origin;
    } expected[] = {{0, "blank"},   {1, "blank"},    {2, "blank"},      {3, "blank"},
                    {4, "decoded"}, {30, "decoded"}, {31, "resampled"}, {16, "decoded"}};
    for (const auto& e : expected)
    {
        EXPECT_EQ(images[e.slot].origin, e.origin) << e.slot;
        EXPECT_EQ(images[e.slot].width, OptionWindowArtworkSlots()[e.slot].width) << e.slot;
        EXPECT_EQ(images[e.slot].height, OptionWindowArtworkSlots()[e.slot].height) << e.slot;
    }
}

TEST(OptionWindowArtwork, ReadsThroughTheGameData)
{
    platform::TestTempFolder folder;
    std::filesystem::create_directories(folder / "interface");
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // GameData is created.
    std::ofstream(folder / "interface" / "2_1_levelup.tga") << "512 256 28";
    std::ofstream(folder / "interface" / "option_main.tga"); // empty
    const std::u16string source = folder.path().u16string();
    GameData gameData(source, 1u << 20);

    TestArtworkData decoders;
    OptionArtworkServices<TestImage> services = decoders.services();
    // Must follow services(), because it replaces size and read while decode, blank and fit stay
    // those of the test. Slot 0 then fails on an empty file and slot 1 on an absent one.
    BindOptionArtworkGameData(services, gameData);
    const auto images = LoadOptionWindowArtwork(services);
    EXPECT_EQ(images[30].origin, "decoded");
    EXPECT_EQ(images[0].origin, "blank");
    EXPECT_EQ(images[1].origin, "blank");
}

// The loader calls fit outside its try block, so this error reaches the caller. The slots before
// option_key have no file; their blanks already have the right size and do not trigger it.
TEST(OptionWindowArtwork, ResamplingFailureEndsTheLoad)
{
    TestArtworkData data;
    data.files[u"interface\\option_key.tga"] = "64 64 28";
    data.failResampling = true;
    EXPECT_EQ(ThrownText([&] { LoadOptionWindowArtwork(data.services()); }),
              "Interface artwork cannot be resampled to its original sprite size");
}

// Both ends of the accepted range, 1 to 16777216 bytes, are inclusive.
TEST(OptionWindowArtwork, EncodedSizeBounds)
{
    for (std::uint64_t size : {0ull, 16777217ull, 1ull << 40})
        EXPECT_EQ(ThrownText([&] { CheckOptionArtworkEncodedSize(size); }),
                  "Original character-options asset has an invalid encoded size")
            << size;
    EXPECT_NO_THROW(CheckOptionArtworkEncodedSize(1));
    EXPECT_NO_THROW(CheckOptionArtworkEncodedSize(16777216));
}

} // namespace
