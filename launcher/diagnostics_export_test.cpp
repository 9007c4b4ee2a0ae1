// The diagnostics text and its save outcomes.

#include "launcher/diagnostics_export.h"

#include "launcher/account_test_support.h"
#include "launcher/launcher_entry.h"
#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

#include <fstream>

namespace launcher
{
namespace
{

// Uses one state throughout: first the text under two configurations, then each way a save can
// end.
TEST(Diagnostics, TextAndSaveOutcomes)
{
    platform::TestTempFolder temp;
    testing::WiredState wired(temp.path(), "https://site.example");
    LauncherState& state = *wired.state;
    state.clientKind = 2;
    state.operationBusy = true;
    state.noPatch = true; // --no-patch turns website updates off whatever launcher.ini says
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read. "Beta" with a capital matches no known channel, hence "Channel unknown" below.
    std::ofstream(state.iniPath) << "[Launcher]\r\nChannel=Beta\r\n";
    EXPECT_EQ(BuildDiagnosticsText(state), "Lumaris Launcher 1.0.20\r\nBuild " + BuildIdentityText() +
                                               "\r\nClient remastered\r\nChannel unknown\r\nWebsite updates off"
                                               "\r\nGame running no\r\nPatch operation active\r\n");
    std::ofstream(state.iniPath) << "[Launcher]\r\nChannel=internal\r\n";
    state.noPatch = false;
    EXPECT_NE(BuildDiagnosticsText(state).find("\r\nChannel internal\r\nWebsite updates enabled\r\n"), std::string::npos);

    // Stands in for the dialog with a fixed outcome and returns the messages posted; comparing
    // them with a one-element list also proves that nothing else was sent.
    const auto save = [&](SaveDialogOutcome outcome) {
        SaveDiagnostics(state, [&] { return outcome; });
        return wired.takeMessages();
    };
    const std::filesystem::path chosen = temp / "Lumaris-diagnostics.txt";
    EXPECT_EQ(save({SaveDialogOutcome::Kind::Cancelled, {}}),
              std::vector<std::string>{R"({"type":"diagnostics.saved","status":"cancelled"})"});
    EXPECT_FALSE(std::filesystem::exists(chosen));
    EXPECT_EQ(save({SaveDialogOutcome::Kind::Chosen, chosen}),
              std::vector<std::string>{R"({"type":"diagnostics.saved","status":"saved"})"});
    // The state has not changed since the save, so building the text again must give the same
    // bytes, line ends included.
    EXPECT_EQ(ReadFileBytes(chosen), BuildDiagnosticsText(state));
    // The folder "absent" was never created, so here the dialog succeeds and the write fails. The
    // page sees the same status as for a failed dialog.
    EXPECT_EQ(save({SaveDialogOutcome::Kind::Chosen, temp / "absent" / "x.txt"}),
              std::vector<std::string>{R"({"type":"diagnostics.saved","status":"error"})"});
    EXPECT_EQ(save({SaveDialogOutcome::Kind::Failed, {}}),
              std::vector<std::string>{R"({"type":"diagnostics.saved","status":"error"})"});
}

} // namespace
} // namespace launcher
