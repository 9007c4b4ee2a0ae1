/*
 * Checks the texts that go to the page: catalogue messages against their exact JSON, delivery
 * through PostToPage, and the hello message under different launcher states. The catalogue tests
 * need no setup. The PageHello fixture loads a LauncherState from a temporary folder and supplies
 * HelloSources whose answers a test can change before it calls SendHello. The result is read in
 * two ways: names() gives the order of the members, ReadJsonFields their values. Folder variables,
 * executable path and message receiver belong to the whole process, so they are cleared after use.
 */
#include "launcher/page_catalogue.h"

#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/page_hello.h"
#include "shared/json_fields.h"

#include "platform/folders.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace launcher
{
namespace
{

TEST(PageCatalogue, MessagesAreWrittenExactly)
{
    // Each pair holds the made message and the text it must equal, member order and spacing
    // included. The expected side is a raw string, so \n there is a backslash followed by an n,
    // while the argument for window.error holds a real line break: that pair proves the escaping.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {WindowStateMessage(true, false, true),
         R"({"type":"window.state","maximized":true,"nativeCaption":false,"safeMode":true})"},
        {NavigateMessage(ViewName(7)), R"({"type":"navigate","view":"library"})"},
        {TrayErrorMessage(), R"({"type":"tray.error","message":"The desktop session could not show Lumaris in the system tray."})"},
        {WindowErrorMessage("a \"b\"\n"), R"({"type":"window.error","message":"a \"b\"\n"})"},
        {SystemResumeMessage(), R"({"type":"system.resume"})"},
        {AuthSignedInMessage(true), R"({"type":"auth","state":"signed-in","remembered":true})"},
        {AuthSignedOutMessage(), R"({"type":"auth","state":"signed-out","remembered":false})"},
        {AuthTwoFactorMessage("Enter the code"), R"({"type":"auth","state":"two-factor","message":"Enter the code"})"},
        {AuthRevealedMessage(false), R"({"type":"auth.revealed","on":false})"},
        {AuthCapsMessage(true), R"({"type":"auth.caps","on":true})"},
        {AuthFieldFocusMessage(""), R"({"type":"auth.field.focus","field":""})"},
        {AuthSubmitMessage(), R"({"type":"auth.submit"})"},
        {AuthTabMessage("before"), R"({"type":"auth.tab","direction":"before"})"},
        {ConfigMessage("d", "ready", "f", "unreal"),
         R"({"type":"config","data":"d","status":"ready","defaults":"f","client":"unreal"})"},
        {ConfigSavedMessage(false), R"({"type":"config.saved","ok":false})"},
        {RollbackListMessage("12\tfirst\n"), R"({"type":"rollback","list":"12\tfirst\n"})"},
        {RollbackErrorMessage(kRollbackNeedsStaff),
         R"({"type":"rollback","error":"Rolling back a patch needs a staff account."})"},
        {PatchingOffMessage(), R"({"type":"patch","phase":"done","version":0,"downloaded":0,"changed":0})"},
        {PatchCancelledMessage(), R"({"type":"patch","phase":"cancelled"})"},
        {PatchRestartMessage(), R"({"type":"patch","phase":"restart"})"},
        {SelfReplacementFailedMessage(),
         R"({"type":"patch","phase":"error","message":"The launcher could not replace itself. Close it and start it again."})"},
        {UpdateReadyMessage(), R"({"type":"update","phase":"ready"})"},
        {DiagnosticsSavedMessage("cancelled"), R"({"type":"diagnostics.saved","status":"cancelled"})"},
        {PlayTokenMessage(), R"({"type":"play","phase":"token"})"},
        {PlayRunningMessage(true), R"({"type":"play","phase":"running","multiClient":true})"},
        {PlayExitedMessage(false, -1), R"({"type":"play","phase":"exited","running":false,"code":-1})"},
        {PlayErrorMessage(true, "Lumaris is already running on this PC."),
         R"({"type":"play","phase":"error","running":true,"message":"Lumaris is already running on this PC."})"},
        {PlayErrorMessage("The signed-in account changed. Select Play again."),
         R"({"type":"play","phase":"error","message":"The signed-in account changed. Select Play again."})"},
        {SetupProgressMessage("copy", 25), R"({"type":"setup","step":"copy","percent":25})"},
        {SetupGameMessage(false, "C:\\Games", ""), R"({"type":"setup","step":"game","native":false,"dir":"C:\\Games","message":""})"},
        {SetupErrorMessage("running", "x"), R"({"type":"setup","step":"error","code":"running","message":"x"})"},
    };
    for (const auto& [made, expected] : cases)
    {
        EXPECT_EQ(made, expected);
    }
    // 0 and 8 lie just outside the known views 1 to 7.
    EXPECT_EQ(ViewName(0), "");
    EXPECT_EQ(ViewName(8), "");
}

TEST(PageCatalogue, PostToPageReachesTheReceiverAndIsDroppedWithoutOne)
{
    std::vector<PageMessage> received;
    // Captures received by reference, so the receiver must be gone before this test returns; the
    // empty function installed below does that as well as testing the drop.
    SetPageMessageReceiver([&](PageMessage message) { received.push_back(std::move(message)); });
    PostToPage("{\"type\":\"a\"}", u"Working", true);
    SetPageMessageReceiver({});
    PostToPage("{\"type\":\"b\"}");
    // No wait comes before this check, so it holds only if PostToPage calls the receiver before it
    // returns.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].json, "{\"type\":\"a\"}");
    EXPECT_EQ(received[0].status, u"Working");
    EXPECT_TRUE(received[0].final);
}

// Gives each test its own settings folder and a freshly loaded state, so the expected defaults do
// not depend on the settings of the user who runs the tests.
class PageHello : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The folders and the executable path have to be redirected before LoadLauncherSettings
        // runs, or the state would be loaded from the real places.
        setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (temp_ / "data").c_str(), 1);
        unsetenv("LUMARIS_SETUP_SANDBOX");
        std::filesystem::create_directories(temp_ / "portable");
        platform::SetExecutablePathForTesting(temp_ / "portable" / "LumarisLauncher");
        state_ = std::make_unique<LauncherState>();
        LoadLauncherSettings(*state_);
        // Reads fromSlot_ at the time of the call, so a test can switch it between two hellos
        // without setting the source again.
        sources_.fromLauncherSlot = [this] { return fromSlot_; };
        sources_.isInstalledLauncher = [] { return true; };
        sources_.startWithWindows = [] { return true; };
    }
    void TearDown() override
    {
        platform::SetExecutablePathForTesting(std::nullopt);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }

    // The member names in order, and the fields as the page's reader sees them.
    std::vector<std::string> names(const std::string& json)
    {
        std::vector<std::string> found;
        // Starts behind the opening brace. In {"a":1,"b":2} the quote is found at 1, the name ends
        // at 3, the value starts at 5 and the comma at 6 leads to the next name.
        std::size_t position = 1;
        while ((position = json.find("\"", position)) != std::string::npos)
        {
            const std::size_t end = json.find("\":", position + 1);
            found.push_back(json.substr(position + 1, end - position - 1));
            std::string value;
            std::size_t after = end + 2;
            // A string value is read to its end first, so that a comma or brace inside it, as in a
            // folder name, is not taken for the end of the member.
            if (json[after] == '"')
            {
                ReadJsonString(json, after, value);
            }
            position = json.find_first_of(",}", after);
            if (position == std::string::npos || json[position] == '}')
            {
                break;
            }
        }
        return found;
    }

    // Declared first and therefore destroyed last, after the state whose paths lie in it.
    platform::TestTempFolder temp_;
    std::unique_ptr<LauncherState> state_;
    HelloSources sources_;
    bool fromSlot_ = false;
};

TEST_F(PageHello, MembersComeInTheirOrderWithTheirValues)
{
    // An existing folder, so its free space can be read and diskFree appears in the list below.
    state_->gameFolder = temp_.path();
    state_->siteUrl = u"https://site.example";
    state_->deviceIdentity = "a;b;c";
    state_->sessionToken = "token";
    state_->initialView = 6;
    const std::string hello = SendHello(*state_, sources_);
    // The list has no setup members because setupMode is empty, and it has installed and
    // startWithWindows because the fixture's source says the launcher is installed.
    EXPECT_EQ(names(hello),
              (std::vector<std::string>{
                  "type", "version", "buildId", "traySupported", "transferControls", "bandwidthKiB", "installationId",
                  "legacyClient", "canUseLegacy", "rollbackPatch", "canRollback", "canLocateGame", "slotInstall",
                  "installed", "startWithWindows", "canChooseInstall", "diskFree", "initialView", "safeMode",
                  "patchListEnabled", "patchBypassed", "devSkipUpdates", "site", "client", "gameDir", "hasSession",
                  "rememberedSession", "hwidParts", "modes", "server", "closeOnPlay", "crashReports", "autoUpdate",
                  "whilePlayingAvailable", "stageWhilePlaying", "channel", "graphicsApi", "graphicsRunning"}));
    const auto fields = ReadJsonFields(hello);
    EXPECT_EQ(fields.at("type"), "hello");
    // True needs all three: no slot run, an enabled patch list and noPatch unset. The same patch
    // list makes canLocateGame false.
    EXPECT_EQ(fields.at("canRollback"), "true");
    EXPECT_EQ(fields.at("canLocateGame"), "false");
    EXPECT_EQ(fields.at("initialView"), "installation");
    EXPECT_EQ(fields.at("hasSession"), "true");
    EXPECT_EQ(fields.at("hwidParts"), "3");
    EXPECT_EQ(fields.at("server"), "-1");
    EXPECT_EQ(fields.at("autoUpdate"), "true");
    EXPECT_EQ(fields.at("channel"), "stable");
    EXPECT_EQ(fields.at("client"), "missing");
    EXPECT_EQ(fields.at("site"), "https://site.example");
    EXPECT_TRUE(hello.ends_with("\"graphicsRunning\":\"\"}"));
}

TEST_F(PageHello, SlotRunsSetupRunsAndNoPatchChangeWhatThePageMayOffer)
{
    fromSlot_ = true;
    // No such folder exists, so the free space is unknown and diskFree must be absent.
    state_->gameFolder = temp_ / "missing-drive" / "Game";
    auto fields = ReadJsonFields(SendHello(*state_, sources_));
    EXPECT_EQ(fields.at("slotInstall"), "true");
    for (const char* name : {"canUseLegacy", "canRollback", "canLocateGame", "canChooseInstall"})
    {
        EXPECT_EQ(fields.at(name), "false") << name;
    }
    EXPECT_EQ(fields.at("installed"), "true");
    EXPECT_FALSE(fields.contains("diskFree"));
    EXPECT_EQ(fields.at("hwidParts"), "0");

    fromSlot_ = false;
    state_->noPatch = true;
    fields = ReadJsonFields(SendHello(*state_, sources_));
    EXPECT_EQ(fields.at("patchBypassed"), "true");
    EXPECT_EQ(fields.at("canRollback"), "false");
    EXPECT_EQ(fields.at("canChooseInstall"), "false");

    state_->setupMode = "install";
    sources_.setupFacts = [] {
        HelloSetupFacts facts;
        facts.setupDir = "/opt/Lumaris";
        facts.setupCanChooseUnreal = true;
        return facts;
    };
    const std::string setup = SendHello(*state_, sources_);
    fields = ReadJsonFields(setup);
    EXPECT_FALSE(fields.contains("installed"));
    EXPECT_EQ(fields.at("setupMode"), "install");
    EXPECT_EQ(fields.at("setupDir"), "/opt/Lumaris");
    EXPECT_EQ(fields.at("setupCanChooseUnreal"), "true");
    const std::vector<std::string> order = names(setup);
    const auto first = std::find(order.begin(), order.end(), "setupMode");
    ASSERT_NE(first, order.end());
    EXPECT_EQ(*(first - 1), "slotInstall");
    // The setup block has 15 members, from setupMode at 0 to setupUnrealInstalled at 14, so
    // canChooseInstall follows at 15.
    EXPECT_EQ(*(first + 15), "canChooseInstall");
}

TEST_F(PageHello, AGameFolderWithQuotesReadsBackUnchanged)
{
    state_->gameFolder = temp_ / "a \"quoted\" \\ folder";
    const auto fields = ReadJsonFields(SendHello(*state_, sources_));
    // Quotes and the backslash are escaped on the way out and have to come back as the same path.
    EXPECT_EQ(fields.at("gameDir"), state_->gameFolder.string());
}

} // namespace
} // namespace launcher
