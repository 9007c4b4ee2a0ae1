#include "client/ui/front_end_flow.h"

#include "client/foundation/run_report.h"
#include "client/net/login_session_state.h"
#include "client/settings/original_config.h"
#include "platform/clock.h"
#include "platform/net_socket.h"
#include "platform/registry.h"
#include "platform/test_temp_folder.h"
#include "tools/realm/test_realm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace native
{
namespace
{

// A tick count that jumps by the step at every reading, so that any wait for a reply ends in
// its time-out at once.
std::atomic<std::uint64_t> g_ticks{0};
std::atomic<std::uint64_t> g_step{0};
std::uint64_t TestTicks()
{
    return g_ticks.fetch_add(g_step.load());
}

class FakeHost final : public FrontEndHost
{
  public:
    explicit FakeHost(std::filesystem::path settings) : settings_(std::move(settings)) {}

    bool setWindowTitle(std::u16string_view title) override
    {
        title_ = title;
        return titleWorks;
    }
    void focusMainWindow() override { ++focuses; }
    void releaseWindowCapture() override { ++captureReleases; }
    void resetInputForMessage() override { ++inputResets; }
    void requestQuit(const char* reason) override
    {
        if (quitReason.empty())
        {
            quitReason = reason;
        }
    }
    bool quitRequested() const override { return !quitReason.empty(); }
    bool windowMinimised() const override { return minimised; }
    bool sessionDisconnected() const override { return false; }
    void showNoticeBox(std::u16string_view text, std::u16string_view caption, std::uint32_t style) override
    {
        boxes.push_back({std::u16string(text), std::u16string(caption), style});
    }
    std::filesystem::path playerSettingsFolder() override { return settings_; }
    void setAuthorityLevel(std::uint8_t level) override { authority = level; }
    std::int64_t now() override { return clock += 1'000'000; }
    bool splashRunning() const override { return false; }
    std::int32_t viewportWidth() const override { return 1024; }
    std::int32_t viewportHeight() const override { return 768; }
    void installCharacterScene(const CharacterSelectBackground& background) override
    {
        installedWorlds.push_back(background.worldPath);
    }
    void uploadSlotEquipment(std::int32_t slot, const CharacterAppearance&) override
    {
        equipmentSlots.push_back(slot);
    }
    void startSelectionAudio(std::uint8_t faction) override { music.push_back(faction); }
    void fadeOutMusic() override { music.push_back(-1); }
    void promoteAmbient() override { music.push_back(-2); }
    void setCreationPreviewModel(const CreationPreviewCharacter&) override { ++previewsShown; }
    void clearCreationPreviewModel() override { ++previewsCleared; }
    bool characterOptionsReady() const override { return optionsReady; }
    bool worldEntryRunning() const override { return entering; }
    bool worldShown() const override { return worldOn; }
    bool characterOptionsOpen() const override { return optionsOpen; }
    void openCharacterOptions() override { optionsOpen = true; }
    bool closeCharacterOptions() override
    {
        if (optionsOpen && !optionsCloseFails)
            optionsOpen = false;
        return !optionsOpen;
    }

    struct Box
    {
        std::u16string text;
        std::u16string caption;
        std::uint32_t style = 0;
    };
    std::vector<Box> boxes;
    std::string quitReason;
    std::u16string title_;
    bool titleWorks = true;
    bool minimised = false;
    int captureReleases = 0;
    int focuses = 0;
    int inputResets = 0;
    std::uint8_t authority = 255;
    std::int64_t clock = 0;
    std::vector<std::u16string> installedWorlds;
    std::vector<std::int32_t> equipmentSlots;
    std::vector<int> music;
    int previewsShown = 0;
    int previewsCleared = 0;
    bool optionsReady = false;
    bool optionsOpen = false;
    bool optionsCloseFails = false;
    bool entering = false;
    bool worldOn = false;

  private:
    std::filesystem::path settings_;
};

realm::TestRealmConfig RealmConfig()
{
    realm::TestRealmConfig config;
    config.lifetimeMs = 30000;
    config.accounts = {{"wanderer", "s3cret-pass", 0, 77, 3}};
    for (int status = 1; status <= 15; ++status)
    {
        config.accounts.push_back(
            {"status" + std::to_string(status), "pw", static_cast<std::uint8_t>(status), 1, 0});
    }
    config.servers = {{1, 0, 10, 1000, "Ashfall", {127, 0, 0, 1}, 0},
                      {2, 1, 0, 1000, "Closed", {127, 0, 0, 1}, 0},
                      {3, 0, 0, 1000, "Full", {127, 0, 0, 1}, 253}};
    config.characters = {realm::ParseRealmCharacter("0:101:Aria:0:2:7"),
                         realm::ParseRealmCharacter("2:103:Cato:0:1:3:d")};
    config.faction = 0;
    return config;
}

class FrontEndFlow : public ::testing::Test
{
  protected:
    void SetUp() override { platform::SetRegistryFolderForTesting(temp_.path() / "registry"); }
    void TearDown() override
    {
        frontEnd_.reset();
        platform::SetRegistryFolderForTesting(std::nullopt);
    }

    void start(realm::TestRealmConfig config, bool live = true, CharacterSelectLoader loader = {},
               CreationAssets assets = {})
    {
        realm_ = std::make_unique<realm::TestRealm>(std::move(config));
        FrontEndConfig frontEndConfig;
        frontEndConfig.endpoints.address = realm_->address();
        frontEndConfig.endpoints.loginPort = realm_->port();
        frontEndConfig.endpoints.characterPort = realm_->characterPort();
        frontEndConfig.endpoints.pins = {realm_->modulusDigest()};
        frontEndConfig.liveRun = live;
        frontEndConfig.unattended = true;
        frontEndConfig.loadBackground = std::move(loader);
        frontEndConfig.ostrelArtwork = ostrelArtwork_;
        frontEndConfig.creationAssets = std::move(assets);
        frontEndConfig.enterWorld = [this](std::int32_t slot) { enteredSlots.push_back(slot); };
        frontEnd_ = std::make_unique<FrontEnd>(host_, report_, std::move(frontEndConfig));
        frontEnd_->createLoginControls();
    }

    // Frames until the condition holds (bounded by real time).
    bool frames(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end)
        {
            frontEnd_->LoginScreenUpdate();
            if (done())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Signs in and chooses the first server; the roster's screen (or the faction choice) opens.
    void reachCharacterScreen()
    {
        typeLogin(u"wanderer", u"s3cret-pass");
        frontEnd_->ApplyDialogResult(kActionLogin);
        ASSERT_TRUE(frames([&] { return !frontEnd_->serverList.empty(); }));
        frontEnd_->ScrollLoginList(0);
        frontEnd_->ApplyDialogResult(kActionChooseServer);
        ASSERT_TRUE(frames([&] { return frontEnd_->characterScreenActive; })) << report_.run.ui_message;
    }

    void type(std::u16string_view text)
    {
        for (const char16_t unit : text)
        {
            ASSERT_TRUE(frontEnd_->loginCharacter(unit));
        }
    }

    void typeLogin(std::u16string_view id, std::u16string_view password)
    {
        frontEnd_->inputs.focus = LoginFocus::Id;
        frontEnd_->inputs.id.clear();
        frontEnd_->inputs.password.clear();
        type(id);
        frontEnd_->inputs.moveFocus(); // Tab, as the pump routes it
        type(password);
    }

    platform::TestTempFolder temp_;
    FakeHost host_{temp_ / "game.toml"};
    RunReport report_;
    std::unique_ptr<realm::TestRealm> realm_;
    std::unique_ptr<FrontEnd> frontEnd_;
    bool ostrelArtwork_ = false; // the artwork whose screen offers delete and restore
    std::vector<std::int32_t> enteredSlots;
};

TEST_F(FrontEndFlow, TypedLoginReachesTheCharacterScreenThroughServerChoice)
{
    start(RealmConfig());
    typeLogin(u"wanderer", u"s3cret-pass");
    EXPECT_EQ(frontEnd_->inputs.focus, LoginFocus::Password);

    frontEnd_->ApplyDialogResult(kActionLogin);
    ASSERT_TRUE(frontEnd_->loginTask.valid());
    EXPECT_FALSE(static_cast<bool>(frontEnd_->loginSession)); // the step holds it
    frontEnd_->ApplyDialogResult(kActionLogin);               // a second OK starts nothing
    ASSERT_TRUE(frames([&] { return frontEnd_->serverSelectionActive; }));
    EXPECT_TRUE(realm_->waitForEvent("login wanderer", 1000));
    EXPECT_TRUE(frontEnd_->inputs.password.text().empty());
    EXPECT_EQ(host_.authority, 3);
    EXPECT_EQ(ReadOriginalConfigValue(temp_ / "game.toml", u"LOGIN", u"ID"),
              std::optional<std::u16string>(u"wanderer"));
    EXPECT_EQ(ReadOriginalConfigValue(temp_ / "game.toml", u"INTERFACE", u"LOGIN_ID_SAVE"),
              std::optional<std::u16string>(u"TRUE"));

    ASSERT_TRUE(frames([&] { return frontEnd_->serverList.size() == 3; }));
    EXPECT_TRUE(report_.login.server_list_received);
    EXPECT_EQ(report_.login.server_count, 3u);

    // The unavailable row: a message, nothing sent.
    frontEnd_->ScrollLoginList(1);
    frontEnd_->ScrollLoginList(1);
    EXPECT_EQ(frontEnd_->highlightedServerRow, 1);
    EXPECT_FALSE(frontEnd_->IsLoginActionAvailable(kActionChooseServer));
    const int focuses = host_.focuses;
    frontEnd_->ChooseServer();
    EXPECT_EQ(frontEnd_->characterBox, kBoxClientMessage);
    EXPECT_EQ(frontEnd_->boxText, u"GetMsg Error 10079");
    // The box takes the keys: held input is let go and the main window has the focus.
    EXPECT_EQ(host_.inputResets, 1);
    EXPECT_EQ(host_.focuses, focuses + 1);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    EXPECT_EQ(frontEnd_->characterBox, kBoxNone);

    // A refused server (253) gives the login connection back and the list stays.
    frontEnd_->ScrollLoginList(1);
    frontEnd_->ApplyDialogResult(kActionChooseServer);
    ASSERT_TRUE(frames([&] { return !frontEnd_->serverTask.valid(); }));
    EXPECT_EQ(frontEnd_->boxText, u"GetMsg Error 10073");
    EXPECT_TRUE(static_cast<bool>(frontEnd_->loginSession));
    EXPECT_TRUE(frontEnd_->serverSelectionActive);
    frontEnd_->ApplyDialogResult(kActionBoxOk);

    frontEnd_->ScrollLoginList(-2);
    EXPECT_EQ(frontEnd_->highlightedServerRow, 0);
    frontEnd_->ApplyDialogResult(kActionChooseServer);
    ASSERT_TRUE(frames([&] { return frontEnd_->characterScreenActive; })) << report_.run.ui_message;
    EXPECT_FALSE(frontEnd_->serverSelectionActive);
    EXPECT_TRUE(static_cast<bool>(frontEnd_->characterSession));
    EXPECT_FALSE(static_cast<bool>(frontEnd_->loginSession));
    EXPECT_EQ(frontEnd_->characterWorld->worldPath, u"world\\select_A.wld");
    EXPECT_EQ(frontEnd_->slotOccupied, (std::array<bool, 5>{true, false, true, false, false}));
    EXPECT_TRUE(frontEnd_->slotPendingDeletion[2]);
    EXPECT_EQ(frontEnd_->selectedSlot, 0);
    EXPECT_TRUE(report_.login.character_roster_received);
    EXPECT_EQ(report_.login.occupied_character_slots, 2u);
    EXPECT_EQ(report_.login.character_slot_count, 5u);

    // Escape from the character screen: back to the login screen, reconnecting, the selection
    // music fading out.
    host_.music.clear();
    frontEnd_->ReturnToLoginScreen();
    EXPECT_EQ(host_.music, (std::vector<int>{-1, -2}));
    EXPECT_FALSE(frontEnd_->characterScreenActive);
    EXPECT_FALSE(static_cast<bool>(frontEnd_->characterSession));
    EXPECT_TRUE(frontEnd_->reconnectRequested);
    EXPECT_EQ(frontEnd_->inputs.focus, LoginFocus::Password);
    EXPECT_FALSE(frontEnd_->IsLoginActionAvailable(kActionLogin) && frontEnd_->reconnectRequested &&
                 (frontEnd_->ConfirmLoginScreen(), frontEnd_->loginTask.valid()));
    ASSERT_TRUE(frames([&] { return static_cast<bool>(frontEnd_->loginSession); }));
    EXPECT_EQ(report_.frontEnd.server_cancel_actions, 1u);
}

TEST_F(FrontEndFlow, AccountWithoutFactionChoosesOneBeforeTheRoster)
{
    realm::TestRealmConfig config = RealmConfig();
    config.faction = 2;
    start(config);
    typeLogin(u"wanderer", u"s3cret-pass");
    frontEnd_->ApplyDialogResult(kActionLogin);
    ASSERT_TRUE(frames([&] { return !frontEnd_->serverList.empty(); }));
    frontEnd_->ScrollLoginList(0);
    frontEnd_->ApplyDialogResult(kActionChooseServer);
    ASSERT_TRUE(frames([&] { return frontEnd_->factionScreenOpen; })) << report_.run.ui_message;
    EXPECT_FALSE(frontEnd_->IsLoginActionAvailable(kActionFactionConfirm)); // nothing chosen yet

    // A press on the left card chooses faction 1; Confirm runs the faction step.
    const FrontEndRect card = FactionCardRect(1, 1024, 768);
    frontEnd_->UpdateFactionChoiceHover(card.x + 1, card.y + 1, true);
    EXPECT_EQ(frontEnd_->chosenFaction, 1);
    frontEnd_->ApplyDialogResult(kActionFactionConfirm);
    EXPECT_TRUE(frontEnd_->factionStepRunning);
    ASSERT_TRUE(frames([&] { return !frontEnd_->factionScreenOpen && !frontEnd_->factionTask.valid(); }));
    EXPECT_TRUE(frontEnd_->characterScreenActive);
    EXPECT_TRUE(static_cast<bool>(frontEnd_->characterSession));
    EXPECT_EQ(frontEnd_->characterWorld->worldPath, u"world\\select_B.wld");
}

// The faction's background cannot load: the step fails without its connection, the return
// reaches the login screen and the failure shows as a message; a live run reconnects.
TEST_F(FrontEndFlow, FailedFactionStepReturnsToTheLoginScreenWithItsMessage)
{
    realm::TestRealmConfig config = RealmConfig();
    config.faction = 2;
    start(config, true,
          [](std::u16string_view path, const CharacterRoster&,
             const LoginSession&) -> std::shared_ptr<CharacterSelectBackground>
          {
              if (path == u"world\\select_B.wld")
              {
                  throw std::runtime_error("select_B.wld is missing");
              }
              return std::make_shared<CharacterSelectBackground>();
          });
    typeLogin(u"wanderer", u"s3cret-pass");
    frontEnd_->ApplyDialogResult(kActionLogin);
    ASSERT_TRUE(frames([&] { return !frontEnd_->serverList.empty(); }));
    frontEnd_->ScrollLoginList(0);
    frontEnd_->ApplyDialogResult(kActionChooseServer);
    ASSERT_TRUE(frames([&] { return frontEnd_->factionScreenOpen; })) << report_.run.ui_message;
    const FrontEndRect card = FactionCardRect(1, 1024, 768);
    frontEnd_->UpdateFactionChoiceHover(card.x + 1, card.y + 1, true);
    frontEnd_->ApplyDialogResult(kActionFactionConfirm);
    ASSERT_TRUE(frames([&] { return !frontEnd_->factionTask.valid(); }));
    EXPECT_FALSE(frontEnd_->characterScreenActive);
    EXPECT_FALSE(frontEnd_->factionScreenOpen);
    EXPECT_FALSE(static_cast<bool>(frontEnd_->characterSession));
    EXPECT_EQ(frontEnd_->characterBox, kBoxClientMessage);
    EXPECT_EQ(report_.run.ui_message, "select_B.wld is missing");
    EXPECT_FALSE(frontEnd_->exitAfterMessage);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    EXPECT_TRUE(host_.quitReason.empty());
    ASSERT_TRUE(frames([&] { return static_cast<bool>(frontEnd_->loginSession); }));
}

// Deletion and restoration take the selected slot through the realm and open their done
// boxes.
TEST_F(FrontEndFlow, DeleteAndRestoreReachTheRealmAndTheirBoxes)
{
    realm::TestRealmConfig config = RealmConfig();
    ostrelArtwork_ = true;
    start(config);
    typeLogin(u"wanderer", u"s3cret-pass");
    frontEnd_->ApplyDialogResult(kActionLogin);
    ASSERT_TRUE(frames([&] { return !frontEnd_->serverList.empty(); }));
    frontEnd_->ScrollLoginList(0);
    frontEnd_->ApplyDialogResult(kActionChooseServer);
    ASSERT_TRUE(frames([&] { return frontEnd_->characterScreenActive; })) << report_.run.ui_message;

    ASSERT_EQ(frontEnd_->selectedSlot, 0);
    frontEnd_->ApplyDialogResult(kActionDelete);
    EXPECT_EQ(frontEnd_->characterBox, kBoxDeleteConfirm);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    ASSERT_TRUE(frontEnd_->characterActionTask.valid());
    ASSERT_TRUE(frames([&] { return !frontEnd_->characterActionTask.valid(); }));
    EXPECT_TRUE(realm_->waitForEvent("delete 101", 1000));
    EXPECT_EQ(frontEnd_->characterBox, kBoxDeletionDone);
    EXPECT_TRUE(frontEnd_->slotPendingDeletion[0]);
    EXPECT_EQ(frontEnd_->selectedSlot, -1);
    EXPECT_TRUE(report_.frontEnd.character_error.empty());
    // No live character is left: closing the box offers the faction reset; Cancel keeps the
    // roster and clears the selection.
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    EXPECT_EQ(frontEnd_->characterBox, kBoxFactionReset);
    frontEnd_->ApplyDialogResult(kActionBoxCancel);
    EXPECT_EQ(frontEnd_->characterBox, kBoxNone);
    EXPECT_EQ(frontEnd_->selectedSlot, -1);
    EXPECT_TRUE(frontEnd_->selectionUsable);

    // A click on the slot pending deletion offers its restoration; every slot click is counted.
    EXPECT_EQ(report_.frontEnd.character_mouse_selections, 0u);
    frontEnd_->ApplyDialogResult(kActionSlot0 + 2);
    EXPECT_EQ(frontEnd_->characterBox, kBoxRestoreConfirm);
    EXPECT_EQ(report_.frontEnd.character_mouse_selections, 1u);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    ASSERT_TRUE(frames([&] { return !frontEnd_->characterActionTask.valid(); }));
    EXPECT_TRUE(realm_->waitForEvent("restore 103", 1000));
    EXPECT_EQ(frontEnd_->characterBox, kBoxRestorationDone);
    EXPECT_FALSE(frontEnd_->slotPendingDeletion[2]);
    EXPECT_TRUE(frontEnd_->selectionUsable);
}

// A rename-required slot asks for a name: a name the rules refuse never reaches the realm, a
// taken name comes back with its message and the box again, a free one clears the flag.
TEST_F(FrontEndFlow, RenameChecksLocallyThenAsksTheRealm)
{
    realm::TestRealmConfig config = RealmConfig();
    config.characters.push_back(realm::ParseRealmCharacter("1:102:Bryn:0:1:2:r"));
    config.takenNames = {"Taken"};
    ostrelArtwork_ = true;
    start(config);
    typeLogin(u"wanderer", u"s3cret-pass");
    frontEnd_->ApplyDialogResult(kActionLogin);
    ASSERT_TRUE(frames([&] { return !frontEnd_->serverList.empty(); }));
    frontEnd_->ScrollLoginList(0);
    frontEnd_->ApplyDialogResult(kActionChooseServer);
    ASSERT_TRUE(frames([&] { return frontEnd_->characterScreenActive; })) << report_.run.ui_message;
    ASSERT_TRUE(frontEnd_->slotRenameRequired[1]);

    const auto typeName = [&](std::u16string_view name)
    {
        ASSERT_EQ(frontEnd_->characterBox, kBoxRenameInput);
        for (const char16_t unit : name)
        {
            ASSERT_TRUE(frontEnd_->loginCharacter(unit));
        }
        frontEnd_->ApplyDialogResult(kActionBoxOk);
    };

    frontEnd_->ApplyDialogResult(kActionSlot0 + 1);
    EXPECT_EQ(frontEnd_->renameSlot, 1);
    typeName(u"Ab");
    EXPECT_EQ(frontEnd_->characterBox, kBoxClientMessage);
    EXPECT_EQ(frontEnd_->boxText, u"GetMsg Error 5039");
    EXPECT_FALSE(frontEnd_->renameTask.valid());
    frontEnd_->ApplyDialogResult(kActionBoxOk); // the message closes onto the name box again
    EXPECT_TRUE(frontEnd_->inputs.characterName.text().empty());

    typeName(u"Taken");
    EXPECT_EQ(frontEnd_->characterBox, kBoxRenameConfirm);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    ASSERT_TRUE(frontEnd_->renameTask.valid());
    ASSERT_TRUE(frames([&] { return !frontEnd_->renameTask.valid(); }));
    EXPECT_EQ(frontEnd_->boxText, u"GetMsg Error 5046");
    EXPECT_EQ(frontEnd_->renameSlot, 1);
    frontEnd_->ApplyDialogResult(kActionBoxOk);

    // Cancel on the confirmation asks again; Cancel on the name box gives up.
    typeName(u"Nova");
    frontEnd_->ApplyDialogResult(kActionBoxCancel);
    EXPECT_EQ(frontEnd_->characterBox, kBoxRenameInput);
    frontEnd_->ApplyDialogResult(kActionBoxCancel);
    EXPECT_EQ(frontEnd_->characterBox, kBoxNone);
    EXPECT_EQ(frontEnd_->renameSlot, -1);

    frontEnd_->ApplyDialogResult(kActionSlot0 + 1);
    typeName(u"Nova");
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    ASSERT_TRUE(frames([&] { return !frontEnd_->renameTask.valid(); }));
    EXPECT_TRUE(realm_->waitForEvent("rename 102 Nova", 1000));
    EXPECT_FALSE(frontEnd_->slotRenameRequired[1]);
    EXPECT_EQ(frontEnd_->renameSlot, -1);
    EXPECT_EQ(frontEnd_->characterBox, kBoxNone);
    for (const std::string& event : realm_->events())
    {
        EXPECT_NE(event, "rename 102 Ab");
    }
}

TEST_F(FrontEndFlow, EveryLoginStatusShowsItsMessageAndStaysOnTheLoginScreen)
{
    start(RealmConfig());
    for (int status = 1; status <= 15; ++status)
    {
        SCOPED_TRACE(status);
        const std::string name = "status" + std::to_string(status);
        typeLogin(std::u16string(name.begin(), name.end()), u"pw");
        frontEnd_->ApplyDialogResult(kActionLogin);
        ASSERT_TRUE(frames([&] { return !frontEnd_->loginTask.valid(); }));
        EXPECT_EQ(report_.login.login_result_status, status);
        const std::string number = std::to_string(LoginStatusMessageId(static_cast<std::uint8_t>(status)));
        EXPECT_EQ(report_.run.ui_message, "GetMsg Error " + number);
        EXPECT_EQ(frontEnd_->characterBox, kBoxClientMessage);
        EXPECT_FALSE(frontEnd_->serverSelectionActive);
        EXPECT_TRUE(static_cast<bool>(frontEnd_->loginSession)); // a refusal keeps the connection
        EXPECT_FALSE(frontEnd_->IsLoginActionAvailable(kActionLogin));
        frontEnd_->ApplyDialogResult(kActionBoxOk);
    }
    EXPECT_EQ(LoginStatusMessageId(6), LoginStatusMessageId(8));
    EXPECT_EQ(LoginStatusMessageId(11), 10029u);
    EXPECT_EQ(LoginStatusMessageId(15), 808u);
    EXPECT_TRUE(host_.quitReason.empty());
}

TEST_F(FrontEndFlow, EmptyFieldsStartNothing)
{
    start(RealmConfig());
    typeLogin(u"wanderer", u"");
    frontEnd_->ApplyDialogResult(kActionLogin);
    EXPECT_FALSE(frontEnd_->loginTask.valid());
    EXPECT_EQ(frontEnd_->characterBox, kBoxNone);
}

// The test realm never answers the login; the tick count jumps past the deadline.
TEST_F(FrontEndFlow, LoginTimeoutKeepsTheConnectionAndOtherFailuresDropIt)
{
    realm::TestRealmConfig config = RealmConfig();
    config.faults = {{realm::FaultStage::Login, realm::FaultAction::Silence}};
    start(config);
    typeLogin(u"wanderer", u"s3cret-pass");
    // The start-up's connection, opened on the real clock.
    frontEnd_->AdoptLoginSession(CreateLoginSession(
        realm_->address(), realm_->port(), 5000, AdmissionSetting::SessionTicket, {realm_->modulusDigest()}));
    g_ticks = platform::TickCount64();
    g_step = 31000;
    platform::SetTickSourceForTesting(&TestTicks);
    frontEnd_->ApplyDialogResult(kActionLogin);
    const bool collected = frames([&] { return !frontEnd_->loginTask.valid(); });
    platform::SetTickSourceForTesting(nullptr);
    ASSERT_TRUE(collected);
    EXPECT_EQ(report_.run.ui_message, "GetMsg Error 10021");
    EXPECT_TRUE(static_cast<bool>(frontEnd_->loginSession));
    EXPECT_FALSE(frontEnd_->exitAfterMessage);
    EXPECT_FALSE(report_.login.network_error.empty());
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    EXPECT_TRUE(host_.quitReason.empty());
}

TEST_F(FrontEndFlow, FailedConnectionInsideTheLoginStepEndsTheClientAfterItsMessage)
{
    start(RealmConfig());
    realm_->stop();
    realm_->wait();
    typeLogin(u"wanderer", u"s3cret-pass");
    frontEnd_->ApplyDialogResult(kActionLogin);
    ASSERT_TRUE(frames([&] { return !frontEnd_->loginTask.valid(); }));
    EXPECT_EQ(report_.run.ui_message, "GetMsg Error 10069");
    EXPECT_TRUE(frontEnd_->exitAfterMessage);
    EXPECT_FALSE(static_cast<bool>(frontEnd_->loginSession));
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    EXPECT_EQ(host_.quitReason, "message closed after an exit notice");
}

TEST_F(FrontEndFlow, BackFromTheServerListReconnectsOnlyInALiveRun)
{
    for (const bool live : {true, false})
    {
        SCOPED_TRACE(live);
        start(RealmConfig(), live);
        typeLogin(u"wanderer", u"s3cret-pass");
        frontEnd_->ApplyDialogResult(kActionLogin);
        ASSERT_TRUE(frames([&] { return frontEnd_->serverSelectionActive; }));
        frontEnd_->ApplyDialogResult(kActionLeaveServers);
        EXPECT_FALSE(frontEnd_->serverSelectionActive);
        EXPECT_FALSE(static_cast<bool>(frontEnd_->loginSession));
        EXPECT_EQ(frontEnd_->reconnectRequested, live);
        // The ID is kept, so the password entry takes the keys.
        EXPECT_EQ(frontEnd_->inputs.focus, LoginFocus::Password);
        if (live)
        {
            // OK is ignored until the new connection is there.
            frontEnd_->ConfirmLoginScreen();
            EXPECT_FALSE(frontEnd_->loginTask.valid());
            ASSERT_TRUE(frames([&] { return static_cast<bool>(frontEnd_->loginSession); }));
        }
        frontEnd_.reset();
        realm_.reset();
    }
}

// Back on the login screen with no ID (a scripted sign-in keeps none), the ID entry takes the
// keys: typing into the masked password entry first would put the password into the plain one.
TEST_F(FrontEndFlow, BackToAnEmptyIdFocusesTheIdEntry)
{
    start(RealmConfig(), true);
    typeLogin(u"wanderer", u"s3cret-pass");
    frontEnd_->ApplyDialogResult(kActionLogin);
    ASSERT_TRUE(frames([&] { return frontEnd_->serverSelectionActive; }));
    frontEnd_->inputs.id.setText(u"");
    frontEnd_->ApplyDialogResult(kActionLeaveServers);
    EXPECT_EQ(frontEnd_->inputs.focus, LoginFocus::Id);
}

// The choices read ahead (while the start waits for its device) are the ones the controls get,
// once; a later creation reads the settings again.
TEST_F(FrontEndFlow, LoginChoicesReadAheadFillTheControlsOnce)
{
    const std::filesystem::path settings = temp_ / "game.toml";
    WriteOriginalConfigValues(settings, {{u"INTERFACE", u"LOGIN_ID_SAVE", u"TRUE"}, {u"LOGIN", u"ID", u"wanderer"}});
    frontEnd_ = std::make_unique<FrontEnd>(host_, report_, FrontEndConfig{});
    frontEnd_->prepareLoginChoices();
    WriteOriginalConfigValues(settings, {{u"LOGIN", u"ID", u"later"}});
    frontEnd_->createLoginControls();
    EXPECT_EQ(frontEnd_->inputs.id.text(), u"wanderer");
    EXPECT_EQ(frontEnd_->choices.savedId, u"wanderer");
    EXPECT_EQ(frontEnd_->inputs.focus, LoginFocus::Password);

    frontEnd_->createLoginControls();
    EXPECT_EQ(frontEnd_->inputs.id.text(), u"later");
}

TEST_F(FrontEndFlow, MinimisedWindowDelaysCollection)
{
    start(RealmConfig());
    typeLogin(u"wanderer", u"s3cret-pass");
    frontEnd_->ApplyDialogResult(kActionLogin);
    host_.minimised = true;
    ASSERT_TRUE(realm_->waitForEvent("login wanderer", 5000));
    frontEnd_->loginTask.wait();
    frontEnd_->LoginScreenUpdate();
    EXPECT_TRUE(frontEnd_->loginTask.valid());
    host_.minimised = false;
    frontEnd_->LoginScreenUpdate();
    EXPECT_TRUE(frontEnd_->serverSelectionActive);
}

// The idle roster refresh comes first in a frame, before the steps are collected: in the
// frame that collects a step, the connection the step hands back is not polled yet, and a
// character the service pushed meanwhile shows one frame later.
TEST_F(FrontEndFlow, TheFrameThatCollectsAStepLeavesTheRosterRefreshToTheNextFrame)
{
    ostrelArtwork_ = true; // the artwork whose screen offers delete
    start(RealmConfig());
    reachCharacterScreen();
    ASSERT_EQ(frontEnd_->selectedSlot, 0);
    host_.minimised = true; // nothing is collected or polled while minimised
    frontEnd_->ApplyDialogResult(kActionDelete);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    ASSERT_TRUE(frontEnd_->characterActionTask.valid());
    ASSERT_TRUE(realm_->waitForEvent("delete 101", 5000));
    frontEnd_->characterActionTask.wait();
    // The service pushes a character while the step's result waits to be collected.
    realm_->pushCharacter(realm::ParseRealmCharacter("1:105:Eryn:0:3:9"));
    ASSERT_TRUE(realm_->waitForEvent("push 1 Eryn", 5000));
    host_.minimised = false;

    frontEnd_->LoginScreenUpdate();
    EXPECT_FALSE(frontEnd_->characterActionTask.valid());
    EXPECT_EQ(frontEnd_->characterBox, kBoxDeletionDone);
    EXPECT_FALSE(frontEnd_->slotOccupied[1]);
    ASSERT_TRUE(frames([&] { return frontEnd_->slotOccupied[1]; }));
}

// The default slot, the scene the screen installs and its music; a character the service
// pushes while the screen is idle rebuilds the scene with the records' values, and the
// selection stays on a usable character.
TEST_F(FrontEndFlow, RosterFillsTheSlotsAndAPushedCharacterRebuildsTheScene)
{
    realm::TestRealmConfig config = RealmConfig();
    config.characters.push_back(realm::ParseRealmCharacter("3:104:Dara:0:1:5:r"));
    std::vector<CharacterRoster> loaded;
    start(config, true,
          [&](std::u16string_view, const CharacterRoster& roster, const LoginSession&)
          {
              loaded.push_back(roster);
              auto background = std::make_shared<CharacterSelectBackground>();
              background->defaultSlot = 2; // pending deletion: the first usable slot wins
              return background;
          });
    reachCharacterScreen();
    EXPECT_EQ(frontEnd_->slotOccupied, (std::array<bool, 5>{true, false, true, true, false}));
    EXPECT_EQ(frontEnd_->slotRenameRequired, (std::array<bool, 5>{false, false, false, true, false}));
    EXPECT_EQ(frontEnd_->selectedSlot, 0);
    EXPECT_TRUE(frontEnd_->selectionUsable);
    EXPECT_EQ(host_.installedWorlds, (std::vector<std::u16string>{u"world\\select_A.wld"}));
    EXPECT_EQ(host_.music, (std::vector<int>{0}));

    // The service pushes a new character into slot 1.
    realm_->pushCharacter(realm::ParseRealmCharacter("1:105:Eryn:0:3:9"));
    ASSERT_TRUE(frames([&] { return frontEnd_->slotOccupied[1]; }));
    EXPECT_TRUE(realm_->waitForEvent("push 1 Eryn", 1000));
    EXPECT_EQ(report_.login.occupied_character_slots, 4u);
    EXPECT_EQ(frontEnd_->selectedSlot, 0);
    // The first scene's roster and the rebuild's carry values A and B of each character record.
    ASSERT_GE(loaded.size(), 2u);
    EXPECT_EQ(loaded.front().slots[0].recordValueA, loaded.back().slots[0].recordValueA);
    EXPECT_EQ(loaded.front().slots[3].recordValueA, 103);
    EXPECT_EQ(loaded.back().slots[1].recordValueA, 101);
    EXPECT_EQ(loaded.back().slots[1].recordValueB, 9);
    EXPECT_EQ(loaded.back().slots[3].recordValueA, 103);
    ASSERT_GE(host_.equipmentSlots.size(), 4u);
    EXPECT_EQ(std::vector<std::int32_t>(host_.equipmentSlots.end() - 4, host_.equipmentSlots.end()),
              (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(host_.installedWorlds.size(), loaded.size());

    // Start closes the Character Options first: while they keep edits they cannot apply the
    // world is not entered; once they close, Start hands the selected slot to world entry and
    // remembers its character, which a later rebuild selects again.
    host_.optionsOpen = true;
    host_.optionsCloseFails = true;
    frontEnd_->ApplyDialogResult(kActionStart);
    EXPECT_TRUE(enteredSlots.empty());
    EXPECT_TRUE(host_.optionsOpen);
    host_.optionsCloseFails = false;
    frontEnd_->ApplyDialogResult(kActionStart);
    EXPECT_FALSE(host_.optionsOpen);
    EXPECT_EQ(enteredSlots, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(frontEnd_->reselectCharacterId, 101u);
    frontEnd_->reselectCharacterId = 105;
    frontEnd_->ChooseDefaultCharacterSlot(true);
    EXPECT_EQ(frontEnd_->selectedSlot, 1);
    EXPECT_FALSE(frontEnd_->reselectPending);
}

// Deleting the last live character and accepting the faction reset opens the faction choice
// on the same connection; a faction chosen there opens the character screen again.
TEST_F(FrontEndFlow, FactionResetAfterTheLastDeletionChoosesAgain)
{
    ostrelArtwork_ = true;
    start(RealmConfig());
    reachCharacterScreen();
    frontEnd_->ApplyDialogResult(kActionDelete);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    ASSERT_TRUE(frames([&] { return !frontEnd_->characterActionTask.valid(); }));
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    ASSERT_EQ(frontEnd_->characterBox, kBoxFactionReset);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    EXPECT_EQ(frontEnd_->characterBox, kBoxNone);
    EXPECT_TRUE(frontEnd_->factionScreenOpen);
    EXPECT_EQ(frontEnd_->slotOccupied, (std::array<bool, 5>{}));
    EXPECT_EQ(frontEnd_->selectedSlot, -1);
    EXPECT_EQ(host_.music.back(), -1); // faded out
    EXPECT_FALSE(frontEnd_->IsLoginActionAvailable(kActionFactionConfirm));

    const FrontEndRect card = FactionCardRect(1, 1024, 768);
    frontEnd_->UpdateFactionChoiceHover(card.x + 1, card.y + 1, true);
    frontEnd_->ApplyDialogResult(kActionFactionConfirm);
    ASSERT_TRUE(frames([&] { return !frontEnd_->factionTask.valid(); }));
    EXPECT_TRUE(realm_->waitForEvent("faction 1", 1000));
    EXPECT_FALSE(frontEnd_->factionScreenOpen);
    EXPECT_TRUE(frontEnd_->characterScreenActive);
    EXPECT_TRUE(static_cast<bool>(frontEnd_->characterSession));
    EXPECT_EQ(frontEnd_->characterWorld->worldPath, u"world\\select_B.wld");
    EXPECT_EQ(host_.music.back(), 1);
    EXPECT_EQ(report_.login.character_slot_count, 5u);
    // The service's roster for the new faction arrives afterwards and is taken in while idle.
    ASSERT_TRUE(frames([&] { return frontEnd_->slotOccupied[0]; }));
}

// A refused deletion keeps the connection and the slot; a deletion that times out (the clock
// jumps past every deadline) ends in the time-out notice and keeps the connection too.
TEST_F(FrontEndFlow, RefusedAndUnansweredDeletions)
{
    for (const realm::FaultAction action : {realm::FaultAction::Refuse, realm::FaultAction::Silence})
    {
        SCOPED_TRACE(static_cast<int>(action));
        realm::TestRealmConfig config = RealmConfig();
        config.faults = {{realm::FaultStage::Request, action}};
        ostrelArtwork_ = true;
        start(config);
        reachCharacterScreen();
        frontEnd_->ApplyDialogResult(kActionDelete);
        const bool silent = action == realm::FaultAction::Silence;
        if (silent)
        {
            g_ticks = platform::TickCount64();
            g_step = 31000;
            platform::SetTickSourceForTesting(&TestTicks);
        }
        frontEnd_->ApplyDialogResult(kActionBoxOk);
        const bool collected = frames([&] { return !frontEnd_->characterActionTask.valid(); });
        platform::SetTickSourceForTesting(nullptr);
        ASSERT_TRUE(collected);
        EXPECT_TRUE(static_cast<bool>(frontEnd_->characterSession));
        EXPECT_FALSE(frontEnd_->slotPendingDeletion[0]);
        EXPECT_EQ(frontEnd_->pendingCharacterSlot, -1);
        if (silent)
        {
            EXPECT_EQ(report_.frontEnd.character_error, "Login network operation timed out");
            EXPECT_EQ(frontEnd_->characterBox, kBoxClientMessage);
        }
        else
        {
            EXPECT_EQ(report_.frontEnd.character_error,
                      "Character deletion was refused by the character service");
            EXPECT_EQ(frontEnd_->characterBox, kBoxNone);
        }
        frontEnd_.reset();
        realm_.reset();
    }
}

// The rename's other refusals: a status other than 2 shows 5041 and asks again.
// A frame cut short by the close of the connection while the server list shows: the session
// ends, and the reason is in the report and the log rather than nowhere.
TEST_F(FrontEndFlow, ServerListCutShortByACloseIsReported)
{
    start(RealmConfig());
    std::uint32_t code = 0;
    platform::Socket listener = platform::ListenTcp({127, 0, 0, 1}, 0, 1, code);
    ASSERT_TRUE(listener.valid()) << code;
    platform::Socket own = platform::CreateTcpSocket(code);
    ASSERT_EQ(platform::StartConnect(own, {127, 0, 0, 1}, platform::LocalPort(listener).value_or(0)), 0u);
    platform::SocketReadiness readiness;
    ASSERT_EQ(platform::WaitSocket(listener, false, 5000, readiness, code), 1);
    platform::Socket peer = platform::AcceptConnection(listener, code);
    ASSERT_TRUE(peer.valid()) << code;
    ASSERT_EQ(platform::SetNonBlocking(own), 0u);
    auto state = std::make_unique<LoginSessionState>(AdmissionSetting::OriginalClient);
    state->socket = std::move(own);
    state->reassembler = std::make_unique<FrameReassembler>(nullptr);
    state->loggedIn = true;
    frontEnd_->loginSession = LoginSession(std::move(state));
    frontEnd_->serverSelectionActive = true;

    // Half of a server list frame, then the close.
    const std::vector<std::uint8_t> frame = SendFrame(
        WorldPacket{kOpcodeServerList, std::vector<std::uint8_t>(1 + kServerListEntrySize, 1)}, nullptr);
    ASSERT_EQ(platform::SendSome(peer, frame.data(), frame.size() / 2, code),
              static_cast<std::ptrdiff_t>(frame.size() / 2));
    peer.close();
    ASSERT_TRUE(frames([&] { return !frontEnd_->loginSession; }));
    EXPECT_EQ(report_.login.network_error, "Truncated login stream frame");
    EXPECT_TRUE(frontEnd_->serverList.empty());
}

TEST_F(FrontEndFlow, RenameRefusedWithAnotherStatusShowsItsMessage)
{
    realm::TestRealmConfig config = RealmConfig();
    config.characters.push_back(realm::ParseRealmCharacter("1:102:Bryn:0:1:2:r"));
    config.takenNames = {"Taken"};
    config.takenRenameStatus = 3;
    ostrelArtwork_ = true;
    start(config);
    reachCharacterScreen();
    frontEnd_->ApplyDialogResult(kActionSlot0 + 1);
    type(u"Taken");
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    ASSERT_TRUE(frames([&] { return !frontEnd_->renameTask.valid(); }));
    EXPECT_EQ(frontEnd_->boxText, u"GetMsg Error 5041");
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    EXPECT_EQ(frontEnd_->characterBox, kBoxRenameInput);
}

// A rename that times out (the clock jumps past every deadline) keeps the connection and the
// slot, so the name is asked for again once the notice is closed.
TEST_F(FrontEndFlow, UnansweredRenameAsksAgain)
{
    realm::TestRealmConfig config = RealmConfig();
    config.characters.push_back(realm::ParseRealmCharacter("1:102:Bryn:0:1:2:r"));
    config.faults = {{realm::FaultStage::Request, realm::FaultAction::Silence}};
    ostrelArtwork_ = true;
    start(config);
    reachCharacterScreen();
    frontEnd_->ApplyDialogResult(kActionSlot0 + 1);
    type(u"Nova");
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    g_ticks = platform::TickCount64();
    g_step = 31000;
    platform::SetTickSourceForTesting(&TestTicks);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    const bool collected = frames([&] { return !frontEnd_->renameTask.valid(); });
    platform::SetTickSourceForTesting(nullptr);
    ASSERT_TRUE(collected);
    EXPECT_EQ(report_.frontEnd.character_error, "Login network operation timed out");
    EXPECT_TRUE(static_cast<bool>(frontEnd_->characterSession));
    EXPECT_EQ(frontEnd_->renameSlot, 1);
    EXPECT_TRUE(frontEnd_->slotRenameRequired[1]);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    EXPECT_EQ(frontEnd_->characterBox, kBoxRenameInput);
}

TEST_F(FrontEndFlow, OptionsButtonTogglesTheCharacterOptionsAndCreateClosesThemFirst)
{
    ostrelArtwork_ = true;
    start(RealmConfig());
    reachCharacterScreen();
    EXPECT_FALSE(frontEnd_->IsLoginActionAvailable(kActionOptions)); // no options loaded
    host_.optionsReady = true;
    ASSERT_TRUE(frontEnd_->IsLoginActionAvailable(kActionOptions));
    frontEnd_->ApplyDialogResult(kActionOptions);
    EXPECT_TRUE(host_.optionsOpen);
    frontEnd_->ApplyDialogResult(kActionOptions);
    EXPECT_FALSE(host_.optionsOpen);

    // Edits that cannot be applied keep the window, and the creation screen stays shut.
    frontEnd_->ApplyDialogResult(kActionOptions);
    host_.optionsCloseFails = true;
    frontEnd_->ApplyDialogResult(kActionCreate);
    EXPECT_TRUE(host_.optionsOpen);
    EXPECT_FALSE(frontEnd_->creation.open);

    // Leaving the character screen closes them too, and edits they cannot apply keep the screen.
    frontEnd_->ReturnToLoginScreen();
    EXPECT_TRUE(frontEnd_->characterScreenActive);
    host_.optionsCloseFails = false;
    frontEnd_->ReturnToLoginScreen();
    EXPECT_FALSE(host_.optionsOpen);
    EXPECT_FALSE(frontEnd_->characterScreenActive);
}

struct PreviewCharacter final : CreationPreviewCharacter
{
    CreationAppearance appearance{};
};

class CreationFlow : public FrontEndFlow
{
  protected:
    void open(realm::TestRealmConfig config)
    {
        config.maxCreationMode = 3;
        config.accounts[0].detail = 200; // not a staff account: the reserved rule applies
        CreationAssets assets;
        assets.listChoices = [](const CreationAppearance& body)
        {
            // Bodies of class 0 offer no second face; the female bodies their own hair.
            CreationChoiceLists lists;
            lists.faces = body[5] == 0 ? std::vector<std::uint8_t>{1} : std::vector<std::uint8_t>{1, 2, 4};
            lists.hair = body[6] == 0 ? std::vector<std::uint8_t>{1, 3} : std::vector<std::uint8_t>{5, 6};
            return lists;
        };
        assets.buildPreview =
            [this](const CharacterSlot& entry) -> std::shared_ptr<const CreationPreviewCharacter>
        {
            auto built = std::make_shared<PreviewCharacter>();
            built->hasModel = true;
            built->appearance = entry.creation;
            ++previewBuilds;
            return built;
        };
        ostrelArtwork_ = true;
        start(config, true, {}, assets);
        // These steps point at the modern screen's class cards.
        frontEnd_->modernCharacterScreen = true;
        reachCharacterScreen();
        ASSERT_TRUE(frontEnd_->IsLoginActionAvailable(kActionCreate));
        frontEnd_->ApplyDialogResult(kActionCreate);
        ASSERT_TRUE(frontEnd_->creation.open);
    }

    void clickClass(std::int32_t classId)
    {
        const FrontEndRect card = EchoHallClassRow(classId, frontEnd_->creation.faction, 1024, 768);
        frontEnd_->clickCreationHallChoice(card.x + 2, card.y + 2, true);
    }

    void action(std::int32_t number)
    {
        ASSERT_TRUE(frontEnd_->IsLoginActionAvailable(number)) << number;
        frontEnd_->ApplyDialogResult(number);
    }

    void typeName(std::u16string_view name)
    {
        action(kCreationNameField);
        type(name);
    }

    // Runs a name check or create and waits for its result.
    void request(std::int32_t number)
    {
        action(number);
        ASSERT_TRUE(frames([&] { return !frontEnd_->creationTask.valid(); }));
    }

    void closeMessage(std::u16string_view expected)
    {
        EXPECT_EQ(frontEnd_->characterBox, kBoxCreationMessage);
        EXPECT_EQ(frontEnd_->boxText, expected);
        frontEnd_->ApplyDialogResult(kActionBoxOk);
        EXPECT_EQ(frontEnd_->creation.messageId, 0);
    }

    std::atomic<int> previewBuilds{0};
};

TEST_F(CreationFlow, ChoicesPreviewNameCheckAndCreate)
{
    realm::TestRealmConfig config = RealmConfig();
    config.takenNames = {"Taken"};
    open(config);
    CreationState& c = frontEnd_->creation;
    // The way back from the creation screen is its own back button, not the character screen's.
    frontEnd_->ReturnToLoginScreen();
    ASSERT_TRUE(c.open);
    ASSERT_TRUE(frontEnd_->characterScreenActive);
    EXPECT_EQ(c.slot, 1);
    EXPECT_EQ(c.faction, 0);
    EXPECT_EQ(c.highestMode, 3);
    EXPECT_FALSE(frontEnd_->IsLoginActionAvailable(kCreationSizeLeft)); // no class yet

    // A class card chosen by pointer gives its lists and starts a preview.
    clickClass(2);
    EXPECT_EQ(c.classId, 2);
    EXPECT_EQ(c.allowedFaces, (std::vector<std::uint8_t>{1, 2, 4}));
    EXPECT_EQ(c.face, 1);
    EXPECT_EQ(c.hair, 1);
    ASSERT_TRUE(frames([&] { return host_.previewsShown == 1; }));
    // Steps while no build runs; the shown preview is always the latest appearance.
    action(kCreationFaceLeft);
    EXPECT_EQ(c.face, 4);
    action(kCreationSizeRight);
    EXPECT_EQ(c.size, 3);
    action(kCreationFemale);
    EXPECT_EQ(c.hair, 5); // hair 1 is not offered for this body
    EXPECT_EQ(c.face, 4); // face 4 is
    ASSERT_TRUE(frames([&] { return host_.previewsShown >= 2 && !frontEnd_->previewTask.valid(); }));
    EXPECT_EQ(frontEnd_->previewRequested, (CreationAppearance{1, 2, 5, 4, 3, 2, 1}));
    // The chosen card again clears the class and the preview; the lists stay.
    clickClass(2);
    EXPECT_EQ(c.classId, -1);
    EXPECT_EQ(host_.previewsCleared, 1);
    EXPECT_EQ(c.allowedFaces.size(), 3u);
    clickClass(2);

    // A name the rules refuse never leaves the client.
    typeName(u"Ab");
    action(kCreationCheckName);
    EXPECT_FALSE(frontEnd_->creationTask.valid());
    closeMessage(u"GetMsg Error 5039");
    typeName(u"Gmork");
    action(kCreationCheckName);
    closeMessage(u"GetMsg Error 5042");

    typeName(u"Taken");
    request(kCreationCheckName);
    EXPECT_TRUE(realm_->waitForEvent("name-check Taken", 1000));
    closeMessage(u"GetMsg Error 5046");
    EXPECT_TRUE(c.checkedName.empty());
    action(kCreationContinue);
    closeMessage(u"GetMsg Error 5581");

    typeName(u"Nova");
    request(kCreationCheckName);
    closeMessage(u"GetMsg Error 5580");
    EXPECT_EQ(c.checkedName, u"Nova");
    // A change of letter case after the check needs a new one.
    typeName(u"nova");
    action(kCreationContinue);
    closeMessage(u"GetMsg Error 5581");
    EXPECT_TRUE(c.checkedName.empty());
    typeName(u"Nova");
    request(kCreationCheckName);
    closeMessage(u"GetMsg Error 5580");
    action(kCreationContinue);
    EXPECT_TRUE(c.modePageShown);

    // The mode page: the same card twice chooses nothing; create needs a mode.
    EXPECT_FALSE(frontEnd_->IsLoginActionAvailable(kCreationCreate));
    action(kCreationUltimateMode);
    action(kCreationUltimateMode);
    EXPECT_EQ(c.selectedMode, -1);
    EXPECT_THROW(BuildCreationRequest(c), std::runtime_error);
    action(kCreationBasicMode);
    request(kCreationCreate);
    EXPECT_TRUE(realm_->waitForEvent("create 1 Nova", 1000));
    EXPECT_FALSE(frontEnd_->creation.open);
    EXPECT_EQ(frontEnd_->characterBox, kBoxNone);
    EXPECT_EQ(frontEnd_->slotOccupied, (std::array<bool, 5>{true, true, true, false, false}));
    EXPECT_EQ(report_.login.occupied_character_slots, 3u);
    EXPECT_EQ(frontEnd_->roster.slots[1].name(), "Nova");
    EXPECT_EQ(frontEnd_->roster.slots[1].creation, (std::array<std::uint8_t, 7>{1, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(host_.installedWorlds.size(), 2u);
    EXPECT_TRUE(static_cast<bool>(frontEnd_->characterSession));
}

// Status 1 (the name was taken meanwhile) shows 5046, status 2 (the slot was taken) 5500; both
// go back to the first step with the mode cleared and the name to be checked again.
TEST_F(CreationFlow, RefusedCreatesGoBackToTheFirstStep)
{
    open(RealmConfig());
    clickClass(0);
    for (const bool slotTaken : {false, true})
    {
        SCOPED_TRACE(slotTaken);
        typeName(slotTaken ? u"Vale" : u"Nova");
        request(kCreationCheckName);
        closeMessage(u"GetMsg Error 5580");
        action(kCreationContinue);
        action(kCreationBasicMode);
        realm_->pushCharacter(realm::ParseRealmCharacter(slotTaken ? "1:120:Other" : "4:121:Nova"));
        ASSERT_TRUE(realm_->waitForEvent(slotTaken ? "push 1" : "push 4", 2000));
        request(kCreationCreate);
        closeMessage(slotTaken ? u"GetMsg Error 5500" : u"GetMsg Error 5046");
        EXPECT_TRUE(frontEnd_->creation.open);
        EXPECT_FALSE(frontEnd_->creation.modePageShown);
        EXPECT_EQ(frontEnd_->creation.selectedMode, -1);
        EXPECT_TRUE(frontEnd_->creation.checkedName.empty());
        EXPECT_EQ(frontEnd_->creation.classId, 0);
    }
}

// A request that times out (the clock jumps past every deadline) keeps creation open on the
// first step and the connection; a closed connection leaves creation and drops it.
TEST_F(CreationFlow, TimeoutKeepsCreationAndOtherFailuresLeaveIt)
{
    realm::TestRealmConfig silent = RealmConfig();
    silent.faults = {{realm::FaultStage::Request, realm::FaultAction::Silence}};
    open(silent);
    clickClass(1);
    typeName(u"Nova");
    g_ticks = platform::TickCount64();
    g_step = 31000;
    platform::SetTickSourceForTesting(&TestTicks);
    action(kCreationCheckName);
    const bool collected = frames([&] { return !frontEnd_->creationTask.valid(); });
    platform::SetTickSourceForTesting(nullptr);
    ASSERT_TRUE(collected);
    EXPECT_TRUE(static_cast<bool>(frontEnd_->characterSession));
    EXPECT_TRUE(frontEnd_->creation.open);
    EXPECT_FALSE(frontEnd_->creation.creating);
    EXPECT_TRUE(frontEnd_->creation.checkedName.empty());
    EXPECT_EQ(report_.frontEnd.character_error, "Login network operation timed out");
    frontEnd_->ApplyDialogResult(kActionBoxOk);

    frontEnd_.reset();
    realm_.reset();
    open(RealmConfig());
    clickClass(1);
    typeName(u"Nova");
    request(kCreationCheckName);
    closeMessage(u"GetMsg Error 5580");
    action(kCreationContinue);
    action(kCreationBasicMode);
    realm_->stop();
    realm_->wait();
    request(kCreationCreate);
    EXPECT_FALSE(static_cast<bool>(frontEnd_->characterSession));
    EXPECT_FALSE(frontEnd_->creation.open);
    EXPECT_FALSE(report_.frontEnd.character_error.empty());
}

TEST_F(CreationFlow, FullRosterAndMissingFactionRefuseToOpen)
{
    realm::TestRealmConfig config = RealmConfig();
    for (const char* extra : {"1:102:Bryn", "3:104:Dara", "4:105:Eryn"})
    {
        config.characters.push_back(realm::ParseRealmCharacter(extra));
    }
    config.maxCreationMode = 3;
    ostrelArtwork_ = true;
    start(config);
    reachCharacterScreen();
    frontEnd_->ApplyDialogResult(kActionCreate);
    EXPECT_FALSE(frontEnd_->creation.open);
    EXPECT_EQ(frontEnd_->characterBox, kBoxCreationMessage);
    EXPECT_EQ(frontEnd_->boxText, u"GetMsg Error 5063");
    frontEnd_->ApplyDialogResult(kActionBoxOk);

    frontEnd_.reset();
    realm_.reset();
    config = RealmConfig();
    config.maxCreationMode = 1;
    start(config);
    reachCharacterScreen();
    // A realm that offers no creation mode is an answer a realm may give: the player is told on
    // the character screen, which stays usable.
    EXPECT_NO_THROW(frontEnd_->ApplyDialogResult(kActionCreate));
    EXPECT_FALSE(frontEnd_->creation.open);
    EXPECT_TRUE(frontEnd_->characterScreenActive);
    EXPECT_EQ(frontEnd_->characterBox, kBoxClientMessage);
    EXPECT_EQ(frontEnd_->boxText, kCreationUnavailableText);
    frontEnd_->ApplyDialogResult(kActionBoxOk);
    EXPECT_EQ(frontEnd_->characterBox, kBoxNone);
    EXPECT_TRUE(frontEnd_->IsLoginActionAvailable(kActionStart));
}

TEST(FrontEndScroll, EndThenWheelMovesTheViewNotTheHighlight)
{
    platform::TestTempFolder temp;
    FakeHost host(temp / "game.toml");
    RunReport report;
    FrontEnd frontEnd(host, report, FrontEndConfig{});
    frontEnd.serverSelectionActive = true;
    frontEnd.serverList.resize(20);
    frontEnd.ScrollLoginList(-20); // Home with no highlight: row 0
    EXPECT_EQ(frontEnd.highlightedServerRow, 0);
    frontEnd.ScrollLoginList(20);
    EXPECT_EQ(frontEnd.highlightedServerRow, 19);
    EXPECT_EQ(frontEnd.firstVisibleServerRow, 7u);
    frontEnd.ScrollServerListView(-1);
    EXPECT_EQ(frontEnd.firstVisibleServerRow, 6u);
    EXPECT_EQ(frontEnd.highlightedServerRow, 19);
    frontEnd.serverList.resize(13);
    frontEnd.firstVisibleServerRow = 0;
    frontEnd.ScrollServerListView(1);
    EXPECT_EQ(frontEnd.firstVisibleServerRow, 0u);
}

TEST(FrontEndActions, BoxesAndLoginChoices)
{
    platform::TestTempFolder temp;
    FakeHost host(temp / "game.toml");
    RunReport report;
    FrontEndConfig config;
    FrontEnd frontEnd(host, report, config);
    // Show Password needs the Ostrel artwork.
    frontEnd.ApplyDialogResult(kActionShowPassword);
    EXPECT_FALSE(frontEnd.choices.showPassword);
    frontEnd.ApplyDialogResult(kActionSaveId);
    EXPECT_FALSE(frontEnd.choices.saveId);

    // One-button boxes ignore Cancel; OK closes them.
    frontEnd.showClientMessage(u"hello");
    frontEnd.ApplyDialogResult(kActionBoxCancel);
    EXPECT_EQ(frontEnd.characterBox, kBoxClientMessage);
    frontEnd.ApplyDialogResult(kActionBoxOk);
    EXPECT_EQ(frontEnd.characterBox, kBoxNone);

    // A restore confirmation closed by Cancel leaves no slot selected.
    frontEnd.characterScreenActive = true;
    frontEnd.slotOccupied = {true, true, false, false, false};
    frontEnd.selectedSlot = 1;
    frontEnd.characterBox = kBoxRestoreConfirm;
    frontEnd.ApplyDialogResult(kActionBoxCancel);
    EXPECT_EQ(frontEnd.selectedSlot, -1);
    EXPECT_TRUE(frontEnd.selectionUsable);

    // Delete with no selection opens box 5; a box blocks Escape.
    frontEnd.characterInterfaceEp64 = true;
    frontEnd.characterSession = LoginSession();
    frontEnd.ApplyDialogResult(kActionDelete); // needs the character session: refused
    EXPECT_EQ(frontEnd.characterBox, kBoxNone);
    frontEnd.characterBox = kBoxDeleteConfirm;
    frontEnd.ReturnToLoginScreen();
    EXPECT_TRUE(frontEnd.characterScreenActive);
    frontEnd.characterBox = kBoxNone;

    // Exit on the Ostrel screen quits; on the plain screen it goes back.
    frontEnd.ApplyDialogResult(kActionExit);
    EXPECT_EQ(host.quitReason, "character screen Exit");
    host.quitReason.clear();
    frontEnd.characterInterfaceEp64 = false;
    frontEnd.ApplyDialogResult(kActionExit);
    EXPECT_FALSE(frontEnd.characterScreenActive);
    EXPECT_TRUE(host.quitReason.empty());

    // Cancel on the login panel quits.
    frontEnd.ApplyDialogResult(kActionCancelLogin);
    EXPECT_EQ(host.quitReason, "LoginCancel");
}

TEST(FrontEndActions, ARunningWorldEntryHoldsTheCharacterScreenAndTheWorldHoldsEveryButton)
{
    using Actions = std::initializer_list<std::int32_t>;
    platform::TestTempFolder temp;
    FakeHost host(temp / "game.toml");
    host.optionsReady = true;
    RunReport report;
    FrontEndConfig config;
    FrontEnd frontEnd(host, report, config);
    frontEnd.characterScreenActive = true;
    frontEnd.characterInterfaceEp64 = true;
    frontEnd.slotOccupied = {true, true, false, false, false};
    frontEnd.selectedSlot = 0;

    host.entering = true;
    for (const std::int32_t action : Actions{kActionSlot0, kActionSlot0 + 1, kActionExit, kActionOptions})
        EXPECT_FALSE(frontEnd.IsLoginActionAvailable(action)) << action;
    EXPECT_TRUE(frontEnd.screenChangePending()); // the screen's buttons stand greyed
    // Exit while the world loads neither quits nor leaves the screen.
    frontEnd.ApplyDialogResult(kActionExit);
    EXPECT_TRUE(host.quitReason.empty());
    EXPECT_TRUE(frontEnd.characterScreenActive);

    host.entering = false;
    for (const std::int32_t action : Actions{kActionSlot0, kActionExit, kActionOptions})
        EXPECT_TRUE(frontEnd.IsLoginActionAvailable(action)) << action;
    EXPECT_FALSE(frontEnd.screenChangePending());

    // In the world (or behind its loading screen) only a box's buttons answer.
    host.worldOn = true;
    frontEnd.characterScreenActive = false;
    for (const std::int32_t action : Actions{kActionCancelLogin, kActionSaveId, kActionLogin})
        EXPECT_FALSE(frontEnd.IsLoginActionAvailable(action)) << action;
    frontEnd.ApplyDialogResult(kActionCancelLogin);
    EXPECT_TRUE(host.quitReason.empty());
    frontEnd.showClientMessage(u"notice");
    EXPECT_TRUE(frontEnd.IsLoginActionAvailable(kActionBoxOk));
}

TEST(FrontEndActions, SelectPreviewBackEndsTheClient)
{
    platform::TestTempFolder temp;
    FakeHost host(temp / "game.toml");
    RunReport report;
    FrontEndConfig config;
    config.selectPreview = true;
    FrontEnd frontEnd(host, report, config);
    frontEnd.characterScreenActive = true;
    frontEnd.ReturnToLoginScreen();
    EXPECT_EQ(host.quitReason, "character preview leave");
}

TEST(FrontEndHitTests, PlainLoginPanelAndBoxes)
{
    platform::TestTempFolder temp;
    FakeHost host(temp / "game.toml");
    RunReport report;
    FrontEnd frontEnd(host, report, FrontEndConfig{});
    // Log in at (1024 / 2 - 74, 768 - 24 - 117) = (438, 627), 65 x 25.
    EXPECT_EQ(frontEnd.HitTestLoginScreen(438, 627), kActionLogin);
    EXPECT_EQ(frontEnd.HitTestLoginScreen(438 + 64, 627 + 24), kActionLogin);
    EXPECT_EQ(frontEnd.HitTestLoginScreen(438 + 65, 627), 0); // right edge is outside
    frontEnd.showClientMessage(u"x");
    EXPECT_EQ(frontEnd.HitTestLoginScreen(512 - 33, 384 - 14), kActionBoxOk);
    host.minimised = true;
    EXPECT_EQ(frontEnd.HitTestLoginScreen(512 - 33, 384 - 14), 0);
}

TEST(FrontEndHitTests, LoginFieldsCaretFromAClickAndServerRows)
{
    platform::TestTempFolder temp;
    FakeHost host(temp / "game.toml");
    RunReport report;
    FrontEnd frontEnd(host, report, FrontEndConfig{});
    // The older panel stands at (401, 468): the ID field at (482, 521), the password 24 lower.
    for (const std::int32_t field : {0, 1})
    {
        const std::optional<FrontEndRect> box = frontEnd.LoginFieldRect(field);
        ASSERT_TRUE(box);
        EXPECT_EQ(482, box->x);
        EXPECT_EQ(521 + 24 * field, box->y);
        EXPECT_EQ(122, box->width);
        EXPECT_EQ(15, box->height);
    }
    EXPECT_FALSE(frontEnd.LoginFieldRect(2));

    // With the drawing's measure the caret goes to the nearest character edge.
    frontEnd.inputs.id.setText(u"abcdef");
    frontEnd.setTextMeasure([](std::u16string_view text) { return static_cast<std::int32_t>(text.size() * 10); });
    frontEnd.focusLoginField(0, 24);
    EXPECT_EQ(2u, frontEnd.inputs.id.caret());
    frontEnd.focusLoginField(0, 26);
    EXPECT_EQ(3u, frontEnd.inputs.id.caret());
    frontEnd.focusLoginField(0, 500);
    EXPECT_EQ(6u, frontEnd.inputs.id.caret());

    // The server list: 22-pixel rows from y = 358, only as many as the list holds.
    EXPECT_EQ(-1, frontEnd.HitTestServerRow(390, 360));
    frontEnd.serverSelectionActive = true;
    EXPECT_FALSE(frontEnd.LoginFieldRect(0));
    frontEnd.serverList.resize(3);
    EXPECT_EQ(0, frontEnd.HitTestServerRow(390, 360));
    EXPECT_EQ(1, frontEnd.HitTestServerRow(390, 381));
    EXPECT_EQ(-1, frontEnd.HitTestServerRow(390, 378)); // between two bands
    EXPECT_EQ(-1, frontEnd.HitTestServerRow(390, 425)); // a fourth row does not exist
    EXPECT_EQ(-1, frontEnd.HitTestServerRow(380, 360));
    frontEnd.firstVisibleServerRow = 1;
    EXPECT_EQ(2, frontEnd.HitTestServerRow(390, 381));
}

} // namespace
} // namespace native
