/*
 * Checks the exact argument vectors for confirming and restarting, and the results of really
 * starting a program. The argument checks need no process; the start checks use /bin/true as a
 * program that exists and a path never created as one that does not.
 */
#include "launcher/bootstrap_restart.h"

#include "platform/test_temp_folder.h"
#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

namespace launcher
{
namespace
{

TEST(BootstrapConfirmation, SentOnlyForABootstrapSlotAndOnce)
{
    const std::filesystem::path bootstrap = "/opt/Lumaris/Bootstrap/LumarisBootstrap";
    const std::vector<std::string> expect{bootstrap.string(), "--confirm", "B", "17"};
    EXPECT_EQ(BootstrapConfirmationArguments(bootstrap, u"B", u"17"), expect);
    // One case for each way to fail: no slot, lower case, a letter other than A or B, then a
    // generation that is empty, signed, led by a space or ended by a letter.
    for (const auto& [slot, generation] :
         std::vector<std::pair<std::u16string, std::u16string>>{{u"", u"1"},
                                                                {u"b", u"1"},
                                                                {u"C", u"1"},
                                                                {u"A", u""},
                                                                {u"A", u"+1"},
                                                                {u"A", u" 1"},
                                                                {u"A", u"1x"}})
    {
        EXPECT_TRUE(BootstrapConfirmationArguments(bootstrap, slot, generation).empty());
    }

    std::atomic<bool> confirmed{false};
    // A refused confirmation must leave the flag clear, or a later valid one could not be sent.
    EXPECT_FALSE(ConfirmBootstrapSlot(bootstrap, u"", u"", confirmed));
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(ConfirmBootstrapSlot("/bin/true", u"A", u"3", confirmed));
    // Same arguments as the call before, so only the flag can make this one return false.
    EXPECT_FALSE(ConfirmBootstrapSlot("/bin/true", u"A", u"3", confirmed));
}

TEST(BootstrapRestart, ArgumentsAndTheLegacyBootstrap)
{
    platform::TestTempFolder temp;
    const std::filesystem::path exe = temp / "Launcher" / "A" / "LumarisLauncher";
    // noPatch and safe are both true here, yet only --safe-mode is expected. Neither bootstrap
    // exists yet, so the current name is expected.
    RestartRequest request{exe, true, 4321, u"https://x y", true, true, true};
    EXPECT_EQ(RestartArguments(request),
              (std::vector<std::string>{(temp / "Bootstrap" / "LumarisBootstrap").string(), "--after", "4321",
                                        "--site=https://x y", "--devtools", "--safe-mode"}));
    std::filesystem::create_directories(temp / "Bootstrap");
    // An empty file is enough: the legacy name is chosen by existence alone.
    launcher::WriteFileBytes(temp / "Bootstrap" / "QuillmereBootstrap", "");
    request.safe = false;
    request.devTools = false;
    request.siteOverride.clear();
    EXPECT_EQ(RestartArguments(request),
              (std::vector<std::string>{(temp / "Bootstrap" / "QuillmereBootstrap").string(), "--after",
                                        "4321", "--no-patch"}));
    request.runsFromSlot = false;
    EXPECT_EQ(RestartArguments(request),
              (std::vector<std::string>{exe.string(), "--previous-launcher", "4321", "--no-patch"}));

    EXPECT_EQ(RestartThroughBootstrap(request, true), RestartOutcome::Busy);
    // The executable under temp was never created, so the start itself fails.
    EXPECT_EQ(RestartThroughBootstrap(request, false), RestartOutcome::Failed);
    request.runningExecutable = "/bin/true";
    EXPECT_EQ(RestartThroughBootstrap(request, false), RestartOutcome::Started);
}

} // namespace
} // namespace launcher
