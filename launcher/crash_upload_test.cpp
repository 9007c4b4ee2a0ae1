// Crash reports: which files are taken (after the mark, oldest first, five a start, never
// dumps, links, other users' or oversized files) and the upload against the test site,
// each report once.

#include "launcher/crash_upload.h"

#include "launcher/account_test_support.h"
#include "launcher/launcher_settings.h"
#include "launcher/site_account.h"
#include "platform/fs.h"
#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

#include <fstream>

namespace launcher
{
namespace
{

void Write(const std::filesystem::path& path, const std::string& bytes)
{
    // Creates missing parent folders, so a test can name a folder it has not made. Binary mode
    // keeps the line endings as given.
    platform::CreateFolders(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Stems(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::string> out;
    for (const auto& path : paths)
    {
        // Includes the folder's name, as in "a/crash-20261126-031500-007", to show which copy of a
        // shared name was taken.
        out.push_back(path.parent_path().filename().string() + "/" + path.stem().string());
    }
    return out;
}

TEST(CrashReports, NamesAndBodies)
{
    // The second is not set below but is expected as 00, so this relies on LocalTime starting out
    // as zeros.
    platform::LocalTime time;
    time.year = 2026;
    time.month = 11;
    time.day = 26;
    time.hour = 3;
    time.minute = 15;
    time.milliseconds = 7;
    EXPECT_EQ(FormatCrashReportName(time), u"crash-20261126-031500-007");
    EXPECT_TRUE(IsCrashReportName(u"crash-20261126-031500-007"));
    // In order: no milliseconds, a letter in place of a digit, a capital C, and milliseconds one
    // digit short.
    for (std::u16string_view refused : {u"crash-20261126-031500", u"crash-2026112a-031500-007", u"Crash-20261126-031500-007",
                                        u"crash-20261126-031500-07"})
    {
        EXPECT_FALSE(IsCrashReportName(refused)) << std::string(refused.begin(), refused.end());
    }
    // The explicit length of 6 covers a, CR, LF, 0x01, 0xE9 and z. The last two before z each
    // become a question mark, while CR and LF are kept and appear as JSON escapes.
    EXPECT_EQ(BuildCrashReportBody(std::string("a\r\n\x01\xE9z", 6)), R"({"report":"a\r\n??z"})");
    EXPECT_EQ(BuildCrashReportBody("\xC3\xA9\tq"), R"({"report":"??\tq"})");
    for (auto [status, outcome] : {std::pair{200, 0}, {422, 1}, {404, 2}, {429, 2}, {500, 2}, {0, 2}})
    {
        EXPECT_EQ(ClassifyCrashUpload(status), outcome) << status;
    }
}

TEST(CrashReports, CollectsAfterTheMarkOldestFirst)
{
    platform::TestTempFolder temp;
    const std::filesystem::path a = temp / "a";
    const std::filesystem::path b = temp / "b";
    const std::string report = "Korvan D3D12 crash report\r\n";
    Write(a / "crash-20261126-031500-007.txt", report);
    Write(a / "crash-20261125-010000-000.txt", report); // before the mark
    Write(a / "crash-20261127-000000-000.dmp", report);
    Write(a / "crash-20261127-000000-000.log", report);
    Write(a / "notes.txt", report);
    // One byte over the limit; the next file is exactly at it and must be taken.
    Write(a / "crash-20261128-000000-000.txt", std::string(16385, 'x'));
    Write(a / "crash-20261129-000000-000.txt", std::string(16384, 'x'));
    Write(b / "crash-20261126-120000-000.txt", report);
    // Same name as a report in a. Folder a is passed first, so its file wins and this copy must
    // not appear.
    Write(b / "crash-20261126-031500-007.txt", "the copy");
    platform::CreateFolders(a / "crash-20261130-000000-000.txt"); // a folder is no report
    // The target is a valid report itself, so being a link is the only reason to refuse this
    // entry.
    std::filesystem::create_symlink(b / "crash-20261126-120000-000.txt", a / "crash-20261131-000000-000.txt");

    // The result goes by name and not by folder, so b's report stands between two of a's. The
    // absent folder must not disturb the others.
    EXPECT_EQ(Stems(CollectCrashReports({a, b, temp / "absent"}, u"crash-20261125-235959-999")),
              (std::vector<std::string>{"a/crash-20261126-031500-007", "b/crash-20261126-120000-000",
                                        "a/crash-20261129-000000-000"}));
    // The mark equals the newest valid report, which shows that the comparison is strict. The
    // folder and the link have later names and still do not count.
    EXPECT_EQ(Stems(CollectCrashReports({a, b}, u"crash-20261129-000000-000")), std::vector<std::string>{});

    // Writes eight reports, dated 1 to 8 December. With an empty mark all of them qualify, and the
    // limit keeps the 1st to the 5th.
    for (int i = 0; i < 8; ++i)
    {
        Write(temp / "c" / ("crash-2026120" + std::to_string(i + 1) + "-000000-000.txt"), report);
    }
    const auto five = CollectCrashReports({temp / "c"}, u"");
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five.back().stem(), "crash-20261205-000000-000");
}

// Gives each test its own game folder, temporary folder and site. wired_ is built from temp_ and
// site_, and members are constructed in the order they are declared, so it must stay after both.
class CrashUploadTest : public ::testing::Test
{
  protected:
    CrashUploadTest() : wired_(temp_.path(), site_.baseUrl())
    {
        state().gameFolder = temp_ / "game";
        Write(state().gameFolder / "game.exe", "x");
        Write(state().gameFolder / "client.toml", "\n");
        // Points the temporary folder, the second place searched for reports, into the test's own
        // folder so that reports elsewhere on the machine stay out.
        setenv("TMPDIR", (temp_ / "tmp").c_str(), 1);
        platform::CreateFolders(temp_ / "tmp");
    }
    // The environment belongs to the whole process, so later tests must not inherit this test's
    // folder.
    ~CrashUploadTest() override { unsetenv("TMPDIR"); }

    LauncherState& state() { return *wired_.state; }

    platform::TestTempFolder temp_;
    test_site::TestSite site_;
    testing::WiredState wired_;
};

TEST_F(CrashUploadTest, EachReportIsSentOnceAndOnlyAfterConsent)
{
    Write(state().gameFolder / "crash-20261126-031500-007.txt", "written before the consent\r\n");
    SetCrashReportConsent(state(), true);
    EXPECT_EQ(ReadLauncherInt(state(), u"SendCrashReports", 0), 1);
    const std::u16string consent = ReadLauncherString(state(), u"CrashReportSent", u"");
    EXPECT_TRUE(IsCrashReportName(consent));

    // Reports written after the consent: one in the game folder, one in the temporary folder.
    platform::LocalTime later = platform::GetLocalTime();
    // A year ahead sorts after the consent mark whenever the test runs. The second report is one
    // more year ahead, which fixes the order of the two although they lie in different folders.
    later.year = static_cast<std::uint16_t>(later.year + 1);
    const std::string first = Utf16ToUtf8(FormatCrashReportName(later));
    later.year = static_cast<std::uint16_t>(later.year + 1);
    const std::string second = Utf16ToUtf8(FormatCrashReportName(later));
    Write(state().gameFolder / (first + ".txt"), "game \xE9 crash\r\n");
    Write(temp_ / "tmp" / (second + ".txt"), "second\r\n");

    UploadCrashReports(state());
    EXPECT_EQ(site_.crashReports(), (std::vector<std::string>{"game ? crash\r\n", "second\r\n"}));
    const auto posts = site_.requestsTo("/api/launcher/crash-report");
    ASSERT_EQ(posts.size(), 2u);
    // The report goes out with the headers of other site requests, the device identity among them.
    EXPECT_EQ(posts[0].headers.at("X-Launcher-Hwid"), state().deviceIdentity);
    EXPECT_EQ(Utf16ToUtf8(ReadLauncherString(state(), u"CrashReportSent", u"")), second);

    // A new start sends nothing again.
    UploadCrashReports(state());
    EXPECT_EQ(site_.requestsTo("/api/launcher/crash-report").size(), 2u);
}

TEST_F(CrashUploadTest, OnlyStoredOrRefusedReportsMoveTheMark)
{
    // Set directly and not through SetCrashReportConsent, which would also move the mark to now;
    // here it stays empty, so the fixed dates below count as new.
    WriteLauncherFlag(state(), u"SendCrashReports", true);
    Write(state().gameFolder / "crash-20261126-000000-000.txt", "one\r\n");
    Write(state().gameFolder / "crash-20261127-000000-000.txt", "two\r\n");

    site_.setCrashStatus(500);
    UploadCrashReports(state());
    EXPECT_EQ(site_.requestsTo("/api/launcher/crash-report").size(), 1u); // stops at the first try-again
    EXPECT_EQ(ReadLauncherString(state(), u"CrashReportSent", u""), u"");

    site_.setCrashStatus(422);
    // Both reports are refused for good, so both are passed over: two requests on top of the one
    // that met the 500 make three.
    UploadCrashReports(state());
    EXPECT_EQ(ReadLauncherString(state(), u"CrashReportSent", u""), u"crash-20261127-000000-000");
    EXPECT_EQ(site_.requestsTo("/api/launcher/crash-report").size(), 3u);
}

TEST_F(CrashUploadTest, ALinkedReportIsNeverRead)
{
    Write(temp_ / "secret.txt", "not a report\r\n");
    // CollectCrashReports already drops the link. The later report must still be sent, so a
    // refused entry does not hold up the rest.
    std::filesystem::create_symlink(temp_ / "secret.txt", state().gameFolder / "crash-20261126-000000-000.txt");
    Write(state().gameFolder / "crash-20261127-000000-000.txt", "real\r\n");
    UploadCrashReports(state());
    EXPECT_EQ(site_.crashReports(), std::vector<std::string>{"real\r\n"});
}

} // namespace
} // namespace launcher
