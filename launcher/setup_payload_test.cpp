/*
 * Packs small files into a Setup in a temporary folder, reads them back, and damages copies of the
 * result to see that they are refused.
 */
#include "launcher/setup_payload.h"

#include "shared/launcher_helpers.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

namespace launcher::install
{
namespace
{

TEST(SetupPayload, CarriedProgramsReadBackAndDamageCarriesNothing)
{
    platform::TestTempFolder temp;
    // The literal is split because the hex escape would otherwise take the E as another digit. The
    // image has 304 bytes.
    const std::string image = std::string("\x7f" "ELF", 4) + std::string(300, 'i');
    ASSERT_TRUE(WriteFileBytes(temp / "launcher", image));
    ASSERT_TRUE(WriteFileBytes(temp / "a", "first program"));
    ASSERT_TRUE(WriteFileBytes(temp / "empty", ""));
    std::string reason;
    ASSERT_TRUE(WriteSetupProgram(temp / "launcher", {{90, temp / "a"}, {94, temp / "empty"}}, temp / "setup", reason))
        << reason;

    const std::optional<CarriedPayload> index = ReadCarriedPayloadIndex(temp / "setup");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->imageEnd, image.size());
    const std::map<std::uint16_t, std::string> carried = LoadCarriedPayload(temp / "setup");
    EXPECT_EQ(carried, (std::map<std::uint16_t, std::string>{{90, "first program"}, {94, ""}}));
    EXPECT_EQ(ReadFileBytes(temp / "setup").substr(0, image.size()), image);

    // A plain launcher carries nothing, and a Setup is never packed twice.
    EXPECT_FALSE(ReadCarriedPayloadIndex(temp / "launcher"));
    EXPECT_FALSE(WriteSetupProgram(temp / "setup", {}, temp / "twice", reason));
    EXPECT_FALSE(WriteSetupProgram(temp / "launcher", {{90, temp / "missing"}}, temp / "none", reason));
    EXPECT_FALSE(std::filesystem::exists(temp / "none"));

    // A cut file, or an entry that points back into the image, carries nothing.
    const std::string whole = ReadFileBytes(temp / "setup");
    // Losing the first byte leaves the trailer whole, but the stored index offset 317 no longer
    // matches 380 - 28 - 36 = 316.
    ASSERT_TRUE(WriteFileBytes(temp / "cut", whole.substr(1)));
    EXPECT_FALSE(ReadCarriedPayloadIndex(temp / "cut"));
    EXPECT_TRUE(LoadCarriedPayload(temp / "cut").empty());
    std::string pointsBack = whole;
    // Back over the 28-byte trailer and two 18-byte rows, then past the 2-byte id, to the first
    // entry's offset. It is 304, stored as 30 01, so clearing two bytes makes it 0, before the
    // image end.
    const std::size_t firstRowOffset = whole.size() - 28 - 2 * 18 + 2;
    pointsBack[firstRowOffset] = 0;
    pointsBack[firstRowOffset + 1] = 0;
    ASSERT_TRUE(WriteFileBytes(temp / "back", pointsBack));
    EXPECT_FALSE(ReadCarriedPayloadIndex(temp / "back"));
}

} // namespace
} // namespace launcher::install
