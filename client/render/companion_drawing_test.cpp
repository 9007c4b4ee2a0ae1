#include "client/render/companion_drawing.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

// The own character's companion is the world's own kind at the owner's opacity; another player
// carries the kind and the hiding its facts give, a player without facts none.
TEST(CompanionSettings, EachOwnerCarriesItsOwnCompanion)
{
    CompanionDrawing companions;
    companions.ownId = 10;
    companions.ownCompanion = 4002;
    companions.others[20] = {4001, false, false};
    companions.others[30] = {4003, true, true};

    const CompanionOwnerSettings own = CompanionSettingsOf(companions, 10, true, 100.0f / 255.0f);
    EXPECT_EQ(own.companion, 4002);
    EXPECT_EQ(own.mounted, 1);
    EXPECT_FLOAT_EQ(own.opacity, 100.0f / 255.0f);
    EXPECT_EQ(own.hideCompanion, 0);

    const CompanionOwnerSettings other = CompanionSettingsOf(companions, 20, false, 0.5f);
    EXPECT_EQ(other.companion, 4001);
    EXPECT_EQ(other.mounted, 0);
    EXPECT_FLOAT_EQ(other.opacity, 0.5f);

    const CompanionOwnerSettings hidden = CompanionSettingsOf(companions, 30, false, 1.0f);
    EXPECT_EQ(hidden.companion, 4003);
    EXPECT_EQ(hidden.hideCompanion, 1);
    EXPECT_EQ(hidden.concealed, 1);

    EXPECT_EQ(CompanionSettingsOf(companions, 40, false, 1.0f).companion, 0) << "no facts: no companion";
}

} // namespace
} // namespace native
