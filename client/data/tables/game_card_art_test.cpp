/*
 * Checks the texture loaders against a temporary game data folder and fake image services, so no
 * real image decoding is involved. A test writes small text files, the fixture's decode function
 * reads a size from them, and each FakeImage records in its origin how it was made. The loaders
 * append to the fixture's names and images lists, and the tests compare the returned indices with
 * what stands at those positions.
 */
#include "client/data/tables/game_card_art.h"

#include "client/data/tables/original_tables_test_support.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// A stand-in image: its size and where it came from.
struct FakeImage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string origin;
};

class GameCardArtFiles : public testing_support::OriginalTableFolder
{
  protected:
    GameCardArtFiles()
    {
        // The members are initialised before this body runs, so gameData can already be bound
        // here.
        BindInterfaceTextureGameData(services, *gameData);
        // "Decodes" a file whose bytes are "<width>x<height>"; anything else is undecodable.
        services.decode = [](std::span<const std::uint8_t> bytes)
        {
            // "64x32" splits at the x into 64 and 32. Text with an x needs a number on both sides,
            // because std::stoul otherwise throws std::invalid_argument, which the loaders do not
            // catch.
            const std::string text(bytes.begin(), bytes.end());
            const std::size_t x = text.find('x');
            if (x == std::string::npos)
            {
                // The type matters: the loaders replace an image by a blank only for
                // std::runtime_error.
                throw std::runtime_error("cannot decode");
            }
            return FakeImage{static_cast<std::uint32_t>(std::stoul(text.substr(0, x))),
                             static_cast<std::uint32_t>(std::stoul(text.substr(x + 1))), "decoded"};
        };
        services.blank = [](std::uint32_t width, std::uint32_t height) {
            return FakeImage{width, height, "blank"};
        };
        services.fit = [](FakeImage image, std::uint32_t width, std::uint32_t height) {
            // The suffix shows whether an image went through fit; a blank is made at the target
            // size and must not carry it.
            return FakeImage{width, height, image.origin + " fitted"};
        };
    }
    void putText(std::string_view name, const std::string& text)
    {
        put(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    // The read service holds a reference to this object. Declared before services, it is destroyed
    // after it.
    std::unique_ptr<GameData> gameData = data();
    InterfaceTextureServices<FakeImage> services;
    std::vector<std::u16string> names;
    std::vector<FakeImage> images;
};

TEST_F(GameCardArtFiles, FiftyThreeTexturesInTheirOrderWithBlanksForMissingFiles)
{
    putText("interface\\gamecard\\game_card0.tga", "64x32");
    putText("interface\\gamecard\\game_card22.tga", "not an image");
    putText("interface\\tarocard\\tarocard5.tga", "100x200");
    putText("interface\\slotbutton.tga", "10x10");

    // The lists struct holds references, so the temporary still fills the fixture's own vectors.
    const GameCardArt art = LoadGameCardArt(services, SceneTextureLists<FakeImage>{names, images});
    ASSERT_EQ(images.size(), 53u);
    ASSERT_EQ(names.size(), 53u);
    // Game cards take 0 to 22 and tarot cards 23 to 45, which leaves 46 to 52 for the screen
    // parts.
    for (int n = 0; n < 23; ++n)
    {
        EXPECT_EQ(art.gameCards[n], n);
        EXPECT_EQ(art.taroCards[n], 23 + n);
    }
    EXPECT_EQ(art.slotButton, 46);
    EXPECT_EQ(art.cardButton, 47);
    EXPECT_EQ(art.slotMain, 48);
    EXPECT_EQ(art.cardMain, 49);
    EXPECT_EQ(art.batNo, 50);
    EXPECT_EQ(art.batLine, 51);
    EXPECT_EQ(art.batLine2, 52);

    EXPECT_EQ(names[7], u"interface\\gamecard\\game_card7.tga");
    EXPECT_EQ(names[23 + 12], u"interface\\tarocard\\tarocard12.tga");
    EXPECT_EQ(names[52], u"interface\\batline2.tga");

    const auto shows = [&](int index, std::uint32_t width, std::uint32_t height, const std::string& origin)
    {
        EXPECT_EQ(images[index].width, width) << index;
        EXPECT_EQ(images[index].height, height) << index;
        EXPECT_EQ(images[index].origin, origin) << index;
    };
    shows(0, 64, 32, "decoded");  // own size
    shows(7, 128, 128, "blank");  // missing game card
    shows(22, 128, 128, "blank"); // undecodable game card
    shows(23 + 5, 100, 200, "decoded");
    shows(23 + 6, 256, 256, "blank"); // missing tarot card
    // The 10x10 file is decoded and then brought to the sprite's size, unlike the cards, which
    // keep their own.
    shows(46, 1024, 256, "decoded fitted");
    shows(47, 512, 256, "blank");
    shows(51, 256, 128, "blank");
}

TEST_F(GameCardArtFiles, IndicesFollowWhatTheSceneAlreadyHolds)
{
    // Both lists need the same length beforehand, since an index is taken from images but must fit
    // names too.
    names.assign(3, u"earlier");
    images.resize(3);
    const std::int32_t index =
        AddInterfaceTexture(services, SceneTextureLists<FakeImage>{names, images}, GameCardPath(1), 128);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(images.size(), 4u);

    // A failed resampling is not hidden behind a blank image.
    putText("interface\\cardmain.tga", "5x5");
    services.fit = [](FakeImage, std::uint32_t, std::uint32_t) -> FakeImage
    { throw std::runtime_error("Interface artwork cannot be resampled to its original sprite size"); };
    EXPECT_THROW(AddInterfaceSprite(services, SceneTextureLists<FakeImage>{names, images},
                                    u"interface\\cardmain.tga", 1024, 1024),
                 std::runtime_error);
}

} // namespace
} // namespace native
