/*
 * Runs the launcher's self-test: groups of checks feed built-in inputs to the launcher's functions
 * and record each outcome in one shared SelfTestLog. RunLauncherSelfTest calls the groups in a
 * fixed order, then adds the device line, the build identity and the summary. The signature group
 * makes a key and two signatures that the launcher-candidate group uses, so it has to run first.
 * Groups that need files build them in scratch folders named after the process, but the
 * launcher-candidate group writes beside the running program. A false check is only counted, while
 * an exception ends the remaining groups and counts as one failure.
 */
#include "launcher/self_test.h"

#include "launcher/crash_upload.h"
#include "launcher/device_identity.h"
#include "launcher/engine_port_settings.h"
#include "launcher/game_clients.h"
#include "launcher/install_folders.h"
#include "launcher/install_self_check.h"
#include "launcher/launcher_entry.h"
#include "launcher/native_client_settings.h"
#include "launcher/patch_records.h"
#include "launcher/patch_run.h"
#include "launcher/patch_state_files.h"
#include "launcher/play_flow.h"
#include "launcher/self_update.h"
#include "launcher/site_account.h"
#include "launcher/site_routes.h"
#include "launcher/update_guards.h"
#include "launcher/window_placement.h"
#include "platform/ecdsa_signing.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "shared/content_chunking.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"
#include "shared/patch_list.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

namespace launcher
{
namespace
{

namespace fs = std::filesystem;

// Every small crash file gets this same text, so the collection check can turn only on names,
// folders and size.
const std::string kCrashReport = "Korvan D3D12 crash report\r\n";

// Put into scratch folder names so that two self-tests running at once do not delete each other's
// files.
std::string ProcessId()
{
    return std::to_string(::getpid());
}

// The user's temporary folder; a run without one cannot make its scratch folders.
fs::path TempRoot()
{
    const std::optional<fs::path> temp = platform::TempFolder();
    if (!temp)
    {
        throw std::runtime_error("The temporary folder cannot be found.");
    }
    return *temp;
}

// Clears whatever an earlier run left under the same name, then makes the folder anew: prefix
// "launcher-cdc-" in process 4321 gives "launcher-cdc-4321". A prefix may be used again in one
// run, but only after the earlier folder is done with, since its content is deleted here.
fs::path MakeScratch(const std::string& prefix)
{
    const fs::path folder = TempRoot() / (prefix + ProcessId());
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder); // throws: a run without scratch space must not pass
    return folder;
}

// A folder that is already gone is no error for remove_all; one that cannot be deleted throws and
// ends the run as a failure.
void RemoveScratch(const fs::path& folder)
{
    fs::remove_all(folder); // throws, as making it does
}

// For places where a leftover folder changes no result: before a folder is built, or after its
// last check.
void RemoveQuietly(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
}

// The callers here drop the result, so a failed write shows only through the checks that depend on
// the file.
bool Put(const fs::path& path, std::string_view bytes)
{
    return WriteFileBytes(path, bytes);
}

// Stands in for the site's reply without a network. Status 0 is used by the checks for a request
// that got no answer.
HttpResponse Answer(std::int32_t status, std::string body)
{
    HttpResponse response;
    response.status = static_cast<std::uint32_t>(status);
    response.body = std::move(body);
    return response;
}

// Gives a missing field a text that starts with a control character, so it cannot be mistaken for
// an empty value or for one a check expects.
std::string SelfTestRunField(const std::map<std::string, std::string>& fields, const std::string& name)
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string("\x01missing") : found->second;
}

std::string Repeat(char c, std::size_t count)
{
    return std::string(count, c);
}

// Crash-report collection and upload.
void CrashChecks(SelfTestLog& log)
{
    // The seconds are not set, and the expected stem has 00 in their place, so the check also
    // relies on LocalTime starting at zero.
    platform::LocalTime time;
    time.year = 2026;
    time.month = 11;
    time.day = 26;
    time.hour = 3;
    time.minute = 15;
    time.milliseconds = 7;
    const std::u16string stem = FormatCrashReportName(time);
    // Milliseconds are padded to three digits, 7 becoming 007. The two refused names differ from a
    // good one by a missing last part and by a letter in the day.
    log.check(stem == u"crash-20261126-031500-007" && IsCrashReportName(stem) &&
                  !IsCrashReportName(u"crash-20261126-031500") && !IsCrashReportName(u"crash-2026112a-031500-007"),
              "crash report stems are the client's shape");

    // The second folder lies inside the first, so removing a clears both, and the search of a must
    // not return files of b as its own.
    const fs::path a = MakeScratch("launcher-crash-");
    const fs::path b = a / "temp";
    fs::create_directories(b);
    // With the mark at 20261125-235959-999, the report of 25 November 01:00 is too old, the .dmp
    // and notes.txt have the wrong kind of name, and the last file is too large at 16385 bytes.
    // Two reports remain.
    Put(a / "crash-20261126-031500-007.txt", kCrashReport);
    Put(a / "crash-20261125-010000-000.txt", kCrashReport);
    Put(a / "crash-20261127-000000-000.dmp", kCrashReport);
    Put(a / "notes.txt", kCrashReport);
    Put(b / "crash-20261126-120000-000.txt", kCrashReport);
    Put(b / "crash-20261126-031500-007.txt", kCrashReport);
    Put(a / "crash-20261128-000000-000.txt", Repeat('x', 16385));
    // The 03:15 report exists in both folders and is expected once, from a, the folder listed
    // first. The 12:00 report follows it although it comes from the other folder.
    const std::vector<fs::path> sent = CollectCrashReports({a, b}, u"crash-20261125-235959-999");
    log.check(sent.size() == 2 && sent[0] == a / "crash-20261126-031500-007.txt" &&
                  sent[1] == b / "crash-20261126-120000-000.txt",
              "crash reports after the mark, oldest first, each once, no dumps or oversized files");
    // The mark itself is excluded: a report with exactly this stem was already sent and must not
    // come back.
    log.check(CollectCrashReports({a, b}, u"crash-20261126-120000-000").empty(), "nothing after the last mark");
    RemoveQuietly(a);

    // The length 6 is given explicitly and covers a, CR, LF, 0x01, 0xE9 and z. CR and LF come out
    // as JSON escapes, the other control byte and the non-ASCII byte each as a question mark.
    log.check(BuildCrashReportBody(std::string("a\r\n\x01\xE9z", 6)) == R"({"report":"a\r\n??z"})",
              "the body is ASCII JSON");
    // Result 0 is stored, 1 is refused for good, and 2 leaves the mark where it is so the report
    // can be tried again, as after a 429 or no answer.
    log.check(ClassifyCrashUpload(200) == 0 && ClassifyCrashUpload(422) == 1 && ClassifyCrashUpload(404) == 2 &&
                  ClassifyCrashUpload(429) == 2 && ClassifyCrashUpload(0) == 2,
              "only a stored or refused report moves the mark");
}

void PlayChecks(SelfTestLog& log)
{
    // The first argument is the CloseOnPlay setting, the second whether a release confirm is
    // pending. Results are 2 for wait then close, 1 for close now and 0 for minimize; the second
    // argument matters only when the first is true.
    log.check(CloseOnPlayAction(true, true) == 2, "CloseOnPlay waits for a pending release confirm before closing");
    log.check(CloseOnPlayAction(true, false) == 1, "CloseOnPlay closes at once when nothing waits");
    log.check(CloseOnPlayAction(false, true) == 0 && CloseOnPlayAction(false, false) == 0,
              "without CloseOnPlay the launcher minimizes");

    // Only r1 may let Play go first. r2 differs from it by the single word "not", so the text has
    // to be matched closely; r4 and r5 carry a nonzero number as well as an error text.
    const SupervisorRun r1{0, "release ab\r\ninstalled build accepted\r\n"};
    const SupervisorRun r2{0, "release ab\r\ninstalled build not accepted\r\n"};
    const SupervisorRun r3{0, "up to date\r\n"};
    const SupervisorRun r4{2, "unknown command\r\n"};
    const SupervisorRun r5{1, "error: The release is not signed by Lumaris.\r\n"};
    log.check(PlayGoesFirst(true, r1), "Play goes first when the signed release still names the installed build");
    log.check(!PlayGoesFirst(false, r1),
              "with StageWhilePlaying off (or nothing installed) the update goes first, as before");
    log.check(!PlayGoesFirst(true, r2) && !PlayGoesFirst(true, r3) && !PlayGoesFirst(true, r4) &&
                  !PlayGoesFirst(true, r5),
              "a dropped build, no newer release, an older supervisor or a failed check: the update goes first");
}

// Offsets and size are given for 96 dpi and scaled by dpi / 96 before they are placed; expected is
// left, top, right, bottom in the work area's own coordinates.
bool ExpectWindowPlacement(const Rect& workArea, std::int32_t dpi, std::int32_t offsetX, std::int32_t offsetY,
                           std::int32_t width, std::int32_t height, bool centre, const Rect& expected)
{
    return PlaceInWorkArea(workArea, dpi, offsetX, offsetY, width, height, centre) == expected;
}

void PlacementChecks(SelfTestLog& log)
{
    // At 144 dpi the factor is 1.5: offset 100, 20 becomes 150, 30 and size 800 x 500 becomes 1200
    // x 750. From the corner -1920, 40 that gives -1770, 70 to -570, 820.
    log.check(ExpectWindowPlacement({-1920, 40, 0, 1080}, 144, 100, 20, 800, 500, false, {-1770, 70, -570, 820}),
              "150% secondary monitor with top taskbar");
    // At factor 1.25 the window is 1000 x 625. The negative offset is pulled to the left edge 40,
    // and the large one up to 1080 - 625 = 455, so the window stays whole.
    log.check(ExpectWindowPlacement({40, 0, 1920, 1080}, 120, -500, 1300, 800, 500, false, {40, 455, 1040, 1080}),
              "125% clamps offsets around reserved left work area");
    // Doubled, the window would be 1600 x 1200 on an area of 800 x 600, so it is cut down to the
    // area itself.
    log.check(ExpectWindowPlacement({-800, -600, 0, 0}, 192, 900, 600, 800, 600, false, {-800, -600, 0, 0}),
              "200% small negative monitor keeps all edges visible");
    // Centring ignores the saved offsets: (1600 - 800) / 2 = 400 and (900 - 500) / 2 = 200.
    log.check(ExpectWindowPlacement({0, 0, 1600, 900}, 96, 100, 280, 800, 500, true, {400, 200, 1200, 700}),
              "missing monitor centers saved size");
}

void IdentityChecks(SelfTestLog& log)
{
    // Values that many machines share must not count as identity, or unrelated computers would
    // look like one. The two real values below guard against a rule that refuses too much.
    log.check(IsPlaceholderIdentityValue("To be filled by O.E.M."), "OEM placeholder");
    log.check(IsPlaceholderIdentityValue("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"), "all-F UUID");
    log.check(IsPlaceholderIdentityValue("00000000-0000-0000-0000-000000000000"), "all-zero UUID");
    log.check(IsPlaceholderIdentityValue("03000200-0400-0500-0006-000700080009"), "known board placeholder UUID");
    log.check(IsPlaceholderIdentityValue("  "), "blank");
    log.check(!IsPlaceholderIdentityValue("4C4C4544-0042-3510-8052-B4C04F4A4E32"), "real UUID");
    log.check(!IsPlaceholderIdentityValue("WD-WCC4N1234567"), "real disk serial");
    // The same disk may be reported with other letter case or padding, and its hash has to stay
    // the same.
    log.check(HashIdentityPart("disk", "WD-WCC4N1234567") == HashIdentityPart("disk", " wd-wcc4n1234567 "),
              "hash ignores case and spaces");
    // Without the kind in the hashed text, a board and a disk with equal serials would give one
    // hash.
    log.check(HashIdentityPart("board", "WD-1") != HashIdentityPart("disk", "WD-1"), "hash includes the part kind");
    log.check(HashIdentityPart("board", "Default string").empty(), "placeholder hashes to nothing");
    // Pins the exact text that is hashed: label, kind and value joined by bars, the value trimmed
    // and in upper case. Any change to it gives every computer a new identity.
    log.check(HashIdentityPart("disk", "WD-1") == Sha256HexOfText("lumaris-hwid-v1|disk|WD-1"),
              "PC hashes use the label launchers 1.0.14 and later already send");
}

void JsonChecks(SelfTestLog& log)
{
    // The input mixes strings, a number, a boolean and a nested object, with a field after the
    // object to show that reading goes on past it.
    const auto j = ReadJsonFields(
        "{\"cmd\":\"config.set\",\"data\":\"VIDEO.SIZE_X=1920\\nVIDEO.SIZE_Y=1080\",\"n\":3,\"b\":true,"
        "\"x\":{\"y\":[1,2]},\"q\":\"a\\\"b\xC3\xA9\"}");
    // The two characters backslash and n in the JSON become one real line feed in the value.
    log.check(SelfTestRunField(j, "cmd") == "config.set" && SelfTestRunField(j, "data") == "VIDEO.SIZE_X=1920\nVIDEO.SIZE_Y=1080",
              "JSON strings");
    // Numbers and booleans are kept as their text. The nested x gets no entry at all, while q
    // after it still loses its escape and keeps its UTF-8 bytes.
    log.check(SelfTestRunField(j, "n") == "3" && SelfTestRunField(j, "b") == "true" && !j.contains("x") && SelfTestRunField(j, "q") == "a\"b\xC3\xA9",
              "JSON numbers, nesting, escapes");
    log.check(JsonQuote("x") == "\"x\"" && SelfTestRunField(ReadJsonFields(R"({"k":"v"})"), "k") == "v", "JSON quote");
    // The first escape has no hexadecimal digits; the second is a high surrogate followed by
    // something that is not a low one. In both cases the whole field is dropped instead of being
    // kept in part.
    log.check(!ReadJsonFields(R"({"error":"\uZZZZ"})").contains("error") &&
                  !ReadJsonFields(R"({"error":"\uD800\u0010"})").contains("error"),
              "malformed account response escapes");
}

void SignInAnswerChecks(SelfTestLog& log)
{
    // Sixty-four characters is the length a challenge must have; lower-case c is also a
    // hexadecimal digit.
    const std::string c64 = Repeat('c', 64);
    const HttpResponse required = Answer(
        403, R"({"error":"two_factor_required","message":"Enter the code.","challenge":")" + c64 + R"(","expires_in":300})");
    log.check(ReadTwoFactorChallenge(required) == c64 && SiteAnswerMessage(required, "x") == "Enter the code.",
              "step 1: 403 two_factor_required keeps the challenge and message");
    // Three near misses: a good challenge under another error, a ban, and the accepted body under
    // status 422. Status and error name must both fit before the challenge is used.
    log.check(ReadTwoFactorChallenge(Answer(403, R"({"error":"refused","challenge":")" + c64 + "\"}")).empty() &&
                  ReadTwoFactorChallenge(Answer(403, R"({"error":"pc_banned","reason":"x"})")).empty() &&
                  ReadTwoFactorChallenge(Answer(422, required.body)).empty(),
              "step 1: any other 403 or status stays a refusal");
    // Here status and error are right and only the challenge is bad: upper case, too short, or
    // absent.
    log.check(ReadTwoFactorChallenge(
                  Answer(403, R"({"error":"two_factor_required","challenge":")" + Repeat('C', 64) + "\"}"))
                      .empty() &&
                  ReadTwoFactorChallenge(Answer(403, R"({"error":"two_factor_required","challenge":"abc"})")).empty() &&
                  ReadTwoFactorChallenge(Answer(403, R"({"error":"two_factor_required"})")).empty(),
              "step 1: a malformed challenge is a refusal");
    // ClassifyCodeAnswer gives 0 to keep the code box and show the site's message, 1 to keep the
    // box after a throttle or server trouble, 2 to go back to the password, and 3 to end the step.
    log.check(ClassifyCodeAnswer(Answer(401, R"({"error":"challenge","message":"timed out"})")) == 2,
              "step 2: 401 challenge returns to the password form");
    const HttpResponse wait = Answer(429, R"({"error":"code","message":"Wait 15 minutes."})");
    log.check(ClassifyCodeAnswer(Answer(422, R"({"error":"code","message":"Wrong code."})")) == 0 &&
                  ClassifyCodeAnswer(wait) == 0 && SiteAnswerMessage(wait, "x") == "Wait 15 minutes.",
              "step 2: 422 and 429 code keep the code box and show the message");
    // This 429 has no "error":"code", which is what separates the general throttle (1) from the
    // wait for the code itself (0) above.
    log.check(ClassifyCodeAnswer(Answer(429, R"({"message":"Too Many Attempts."})")) == 1 &&
                  ClassifyCodeAnswer(Answer(0, "")) == 1 && ClassifyCodeAnswer(Answer(503, "")) == 1,
              "step 2: throttle, no answer or a server error keep the code box");
    log.check(ClassifyCodeAnswer(Answer(403, R"({"error":"pc_banned","reason":"r","since":"s"})")) == 3 &&
                  ClassifyCodeAnswer(Answer(403, R"({"error":"suspended","message":"m"})")) == 3 &&
                  ClassifyCodeAnswer(Answer(404, "")) == 3,
              "step 2: refusals end the code step");
    // An answer without a message gives the caller's fallback text; a message of 600 characters is
    // cut to 512.
    log.check(SiteAnswerMessage(Answer(422, R"({"error":"code"})"), "fallback") == "fallback" &&
                  SiteAnswerMessage(Answer(422, R"({"message":")" + Repeat('m', 600) + "\"}"), "x").size() == 512,
              "server messages fall back and are bounded");
}

void RouteChecks(SelfTestLog& log)
{
    // A path beginning with two slashes names another host to a browser, so one leading slash is
    // not enough to go by. The second invite shows that the host has to end where discord.gg ends,
    // since a longer host can begin with the same letters.
    log.check(IsAllowedSitePath(u"/forgot-password") && IsAllowedSitePath(u"/news/realm-update") &&
                  IsAllowedSitePath(u"/events/42") && !IsAllowedSitePath(u"//evil.example") &&
                  !IsAllowedSitePath(u"/account?x=1") && IsChatInviteLink(u"https://discord.gg/Lumaris") &&
                  !IsChatInviteLink(u"https://discord.gg.evil.example/game"),
              "browser destinations use the site and approved invites");
    // The method is part of the rule: the same path is served for GET and refused for POST.
    log.check(ClassifySiteRoute(u"GET", u"/api/chat") == SiteRoute::Chat &&
                  ClassifySiteRoute(u"POST", u"/api/chat") == SiteRoute::Refused,
              "community reads only the anonymous public timeline");
    // A query or a neighbouring path such as /events/7.ics is not the calendar, so the comparison
    // is on the full path and not on its beginning or ending.
    log.check(ClassifySiteRoute(u"GET", u"/events.ics") == SiteRoute::Calendar &&
                  ClassifySiteRoute(u"POST", u"/events.ics") == SiteRoute::Refused &&
                  ClassifySiteRoute(u"GET", u"/events.ics?month=1") == SiteRoute::Refused &&
                  ClassifySiteRoute(u"GET", u"/events/7.ics") == SiteRoute::Refused,
              "only the exact public calendar GET is proxied");
    // Both accepted names share a stem and differ in the ending: three numbers, or h and sixteen
    // hexadecimal digits. 5x12x207 passes and 5x256x0 does not, so the form of the ending alone
    // does not decide.
    const std::u16string roster = u"/assets/game/unreal-roster/";
    log.check(ClassifySiteRoute(u"GET", roster + u"r0m3h0f0b2j5s0_5x12x207.glb") == SiteRoute::RosterModel &&
                  ClassifySiteRoute(u"GET", roster + u"r0m3h0f0b2j5s0_h0123456789abcdef.glb") == SiteRoute::RosterModel &&
                  ClassifySiteRoute(u"POST", roster + u"r0m3h0f0b2j5s0_.glb") == SiteRoute::Refused &&
                  ClassifySiteRoute(u"GET", roster + u"other.glb") == SiteRoute::Refused &&
                  ClassifySiteRoute(u"GET", u"/assets/game/elsewhere.GLB") == SiteRoute::Refused &&
                  ClassifySiteRoute(u"GET", roster + u"r0m3h0f0b2j5s0_5x256x0.glb") == SiteRoute::Refused,
              "Unreal model reads require a canonical appearance export");
}

// First line of a patch list. Each later line is a keyword and its fields, separated by tabs.
const std::string kHeader = "LUMARIS-PATCH 1\n";

// Two files with consistent digest counts: 10 bytes fit one chunk of 4194304, while 4194305 bytes
// are one chunk and one byte more and so need two digests. The k marks a file to keep, the dash
// one without that flag.
std::string ListL1()
{
    return kHeader + "version\t3\nchunk\t4194304\nfile\tk\t10\t" + Repeat('a', 64) +
           "\t0123456789abcdef\texample.ini\nfile\t-\t4194305\t" + Repeat('b', 64) +
           "\t0123456789abcdef,0123456789abcdef\tdata/data.kvf\n";
}

// Names a launcher and no files. The image it describes is the text "launcher image", 14 bytes
// long, which later checks pass in as the program's bytes.
std::string ListL2()
{
    return kHeader + "version\t3\nchunk\t4194304\nlauncher\t" + Sha256HexOfText("launcher image") +
           "\t14\tlauncher.exe\n";
}

// One file of 300 bytes with the parameters for content-defined pieces. Callers add the cdcfile
// line, so each check can vary only that.
std::string ListC()
{
    return kHeader + "version\t2\nchunk\t4194304\ncdcparams\tfastcdc1\t262144\t1048576\t4194304\nfile\t-\t300\t" +
           Repeat('a', 64) + "\t0123456789abcdef\tbig.ucas\n";
}

// Returns the parser's verdict and drops its message. The list is handed out even after a failed
// parse, so look at out only when the result is true.
bool Parses(const std::string& text, PatchList* out = nullptr)
{
    PatchList list;
    std::string message;
    const bool ok = ParsePatchList(text, list, message);
    if (out != nullptr)
    {
        *out = list;
    }
    return ok;
}

void PatchListChecks(SelfTestLog& log)
{
    PatchList l1;
    // Parses is evaluated first, so the fields and indexes after it are read only once parsing has
    // succeeded and the count of files is known.
    log.check(Parses(ListL1(), &l1) && l1.version == 3 && l1.files.size() == 2 && l1.files[0].path == "example.ini" &&
                  l1.files[0].keep && l1.files[1].size == 4194305 && l1.files[1].digests.size() == 2,
              "manifest parses");
    PatchList legacy;
    // Cutting the 7 letters of LUMARIS leaves "-PATCH 1" and the rest, so only the name in the
    // header differs from the list above.
    log.check(Parses("QUILLMERE" + ListL1().substr(7), &legacy) && legacy.files.size() == 2,
              "a list published before the Lumaris rename (QUILLMERE-PATCH) still parses");
    // Complete up to the file's flag. Each check below adds size, hash, digest and path, so that a
    // single field is wrong.
    const std::string one = kHeader + "version\t1\nchunk\t4194304\nfile\t-\t";
    log.check(!Parses(one + "1\t" + Repeat('a', 64) + "\t0123456789abcdef\t../evil.exe\n"),
              "manifest refuses paths that leave the folder");
    // 9000000 bytes in chunks of 4194304 need three digests, and the line has one.
    log.check(!Parses(one + "9000000\t" + Repeat('a', 64) + "\t0123456789abcdef\tgame.exe\n"),
              "manifest refuses chunk counts that do not match the size");
    PatchList c;
    // 100 + 200 equals the file's 300 bytes, and the second piece begins where the first ends, at
    // 100.
    log.check(Parses(ListC() + "cdcfile\t0123456789abcdef:100,fedcba9876543210:200\tbig.ucas\n", &c) &&
                  c.files.size() == 1 && c.files[0].pieces.size() == 2 && c.files[0].pieces[1].offset == 100,
              "cdcfile pieces parse");
    log.check(!Parses(ListC() + "cdcfile\t0123456789abcdef:100\tbig.ucas\n"), "cdcfile pieces that do not add up are refused");
    // The piece adds up to 300 here, so the refusal can only come from the unknown name.
    log.check(!Parses(ListC() + "cdcfile\t0123456789abcdef:300\tother.ucas\n"),
              "cdcfile for a file the list does not have is refused");
    // The piece matches the 10 bytes of example.ini and the file is listed; what is lacking is the
    // cdcparams line.
    log.check(!Parses(ListL1() + "cdcfile\t0123456789abcdef:10\texample.ini\n"), "cdcfile without cdcparams is refused");
}

// The chunking data: the top bytes of a 64-bit linear congruential generator.
std::string ChunkingData()
{
    // 24 MiB that come out the same in every run, so the cuts do too.
    std::string data(25165824, '\0');
    std::uint64_t x = 1;
    for (char& c : data)
    {
        // Unsigned arithmetic wraps at 64 bits by definition, which is the generator's modulus.
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        c = static_cast<char>(x >> 56);
    }
    return data;
}

// Cuts the same data twice, the second time with a few bytes inserted, and compares the pieces.
// That an insertion leaves most pieces alone is what lets a patch reuse them.
void ChunkingChecks(SelfTestLog& log)
{
    const fs::path folder = MakeScratch("launcher-cdc-");
    const std::string data = ChunkingData();
    // The 14 bytes go in at 9 MiB and shift all that follows. Cuts at fixed distances would change
    // nearly every later piece; cuts chosen by content fall back into step.
    const std::string inserted = data.substr(0, 9437184) + "inserted bytes" + data.substr(9437184);
    Put(folder / "a", data);
    Put(folder / "b", inserted);
    // Smallest, average and largest piece: 128 KiB, 512 KiB and 2 MiB.
    const CdcParameters parameters{131072, 524288, 2097152};
    std::vector<ChunkPiece> a;
    std::vector<ChunkPiece> b;
    std::string whole;
    // The last argument also asks for the hash of the whole file, which is compared below with the
    // hash of the data in memory.
    const bool cutA = ChunkFileFastCdc(folder / "a", parameters, a, nullptr, &whole);
    const bool cutB = ChunkFileFastCdc(folder / "b", parameters, b, nullptr, nullptr);
    RemoveScratch(folder);

    // The test for an empty list stands before a.back(), which must not be called on one. The last
    // offset plus its size has to reach the end of the data.
    bool bounded = cutA && cutB && !a.empty() && whole == Sha256HexOfText(data) &&
                   a.back().offset + a.back().size == 25165824;
    for (std::size_t i = 0; bounded && i < a.size(); ++i)
    {
        // The last piece may be shorter than the minimum because the file simply ends there; the
        // others must keep both bounds.
        bounded = a[i].size <= 2097152 && (i + 1 == a.size() || a[i].size >= 131072);
    }
    log.check(bounded, "content-defined pieces cover the file within their size bounds");
    std::set<std::string> known;
    for (const ChunkPiece& cut : a)
    {
        known.insert(cut.hash);
    }
    // Counts the pieces of b whose hash does not occur in a. Offsets are left out, as they move
    // with the insertion.
    const auto changed = std::count_if(b.begin(), b.end(), [&](const ChunkPiece& cut) { return !known.contains(cut.hash); });
    // The lower bound on the count matters: an empty b would have no changed pieces and would pass
    // the second condition alone.
    log.check(b.size() >= 8 && changed <= 2, "an insertion changes at most two content-defined pieces");
}

void ProtectedPathChecks(SelfTestLog& log)
{
    // Starts with an ordinary game file that must not be protected, so a rule that protects
    // everything fails as well. The loop then joins all protected names into one result.
    bool first = !IsProtectedPath("QuillmereClient/Content/Paks/a.pak");
    for (const char* path : {"old/Config.INI", "launcher.ini", "QuillmereClient/Saved/Config/Windows/GameUserSettings.ini",
                             "x.ucas.lumaris-part", "x.ucas.quillmere-part", "QuillmereLauncher.fence"})
    {
        first = first && IsProtectedPath(path);
    }
    log.check(first, "launcher.ini, Saved/ and the patcher's own files are never patched");
    // console.dll begins like the device name con but is a normal file, so device names must be
    // compared as a whole and not as a beginning.
    bool second = !IsProtectedPath("QuillmereClient/Binaries/Win64/console.dll");
    // Windows drops dots and spaces at the end of a name, offers short names such as LAUNCH~1.INI,
    // and treats con and COM1 as devices even in a folder or with an extension. Compared as plain
    // text, these would slip past the protected names.
    for (const char* path : {"launcher.ini.", "QuillmereClient/Saved /x.ini", "LAUNCH~1.INI", "con.txt", "a/COM1"})
    {
        second = second && IsProtectedPath(path);
    }
    log.check(second, "Win32 aliases of protected names are never patched");
    // a.dll and A.DLL are one file on Windows, and the two entries give different hashes, so the
    // list could not say which one is meant.
    log.check(!Parses(kHeader + "version\t1\nchunk\t4194304\nfile\t-\t1\t" + Repeat('a', 64) +
                      "\t0123456789abcdef\ta.dll\nfile\t-\t1\t" + Repeat('b', 64) + "\t0123456789abcdef\tA.DLL\n"),
              "a list naming one file twice is refused");
}

// Fills key, s1 (over ListL1) and s2 (over ListL2) for the caller to pass on to
// LauncherCandidateChecks. If no key pair can be made, all three keep the values they came with.
void SignatureChecks(SelfTestLog& log, std::string& key, std::string& s1, std::string& s2)
{
    {
        const std::unique_ptr<platform::EcdsaP256SigningKey> pair = platform::EcdsaP256SigningKey::Generate();
        if (pair)
        {
            // The texts are held in named strings because the spans below only point into them.
            // ListL1 and ListL2 build the same text on each call, so the signatures also fit
            // copies made later.
            const std::string l1 = ListL1();
            const std::string l2 = ListL2();
            key = pair->publicKeyHex();
            s1 = pair->signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(l1.data()), l1.size()));
            s2 = pair->signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(l2.data()), l2.size()));
        }
    } // the key pair is gone before anything is judged
    const std::string l1 = ListL1();
    // A line feed after the signature is accepted, as a signature file may end with one.
    log.check(VerifyDetachedSignature(l1, s1 + "\n", key), "signed manifest verifies");
    log.check(!VerifyDetachedSignature(l1 + "file", s1, key), "changed manifest is refused");
    // 128 digits are 64 bytes, the size of a raw P-256 signature, so the refusal does not come
    // from the length.
    log.check(!VerifyDetachedSignature(l1, Repeat('0', 128), key), "wrong signature is refused");
    log.check(!VerifyDetachedSignature(l1, "", key), "missing signature is refused");
    log.check(!VerifyDetachedSignature(l1, s1, Repeat('1', 128)), "wrong key is refused");
    // Image, list and signature belong together here; only the key is empty, and an empty key must
    // not mean that the signature goes unchecked.
    log.check(!LoadSignedPatchList("launcher image", ListL2(), s2, ""), "missing trust key refuses a launcher candidate");
}

// The staged-path rule over probes that never touch the disk: every entry is ordinary but
// the one named "linked" below the root, or the root itself is a link.
void StagedPathChecks(SelfTestLog& log)
{
    const fs::path root = "C:/Games/Lumaris";
    // Both probes answer true for an ordinary entry and false for a link. They hold root by
    // reference, so they must not outlive this function.
    const auto allButLinked = [&root](const fs::path& candidate) { return candidate != root / "linked"; };
    const auto rootLinked = [&root](const fs::path& candidate) { return candidate != root; };
    log.check(IsInsideFolder(root, root / "Data" / "Client.pak", allButLinked), "ordinary staged path is allowed");
    // The second path is itself ordinary to the probe; it is refused for the linked folder above
    // it, so every step between root and target has to be probed.
    log.check(!IsInsideFolder(root, root / "linked", allButLinked) &&
                  !IsInsideFolder(root, root / "linked" / "Client.pak", allButLinked),
              "reparse component is refused at any depth");
    log.check(!IsInsideFolder(root, root / "Data", rootLinked), "reparse install root is refused");
    // The probe calls this path ordinary, so it can be refused only for lying beside the root.
    log.check(!IsInsideFolder(root, root.parent_path() / "Elsewhere", allButLinked),
              "path outside install root is refused");
}

// Needs the key and signatures from SignatureChecks. The first checks work in memory; the last one
// goes through the real update step with files on disk.
void LauncherCandidateChecks(SelfTestLog& log, const std::string& key, const std::string& s1, const std::string& s2)
{
    const std::string l2 = ListL2();
    log.check(LoadSignedPatchList("launcher image", l2, s2, key), "signed launcher image verifies");
    // List and signature still agree. What no longer fits is the image, whose added x changes the
    // hash and the 14 bytes that the list states.
    log.check(!LoadSignedPatchList("launcher imagex", l2, s2, key), "tampered launcher image is refused");
    log.check(!LoadSignedPatchList("launcher image", l2 + "x", s2, key), "tampered launcher list is refused");
    log.check(!LoadSignedPatchList("launcher image", l2, "", key), "unsigned launcher list is refused");
    // s1 is the right signature for ListL1, so a valid signature alone is not enough: the list
    // must also describe a launcher.
    log.check(!LoadSignedPatchList("launcher image", ListL1(), s1, key), "a signed list that names no launcher is refused");

    // The pending update sits beside the running program: LumarisLauncher gives
    // LumarisLauncher.new, LumarisLauncher.new.manifest and LumarisLauncher.new.sig.
    const fs::path running = ModulePath();
    const fs::path candidate = fs::path(running.string() + ".new");
    const fs::path manifest = fs::path(candidate.string() + ".manifest");
    const fs::path signature = fs::path(candidate.string() + ".sig");
    // The candidate's bytes do not match the hash in l2, and the list is signed with the key made
    // for this run, not with one of PatchListKeys().
    Put(candidate, "tampered");
    Put(manifest, l2);
    Put(signature, s2);
    const bool installed = InstallLauncherUpdateFor(running, false, PatchListKeys());
    // All three files must be gone, so that the same bad update is not met again at the next
    // start, and the running program must still be there.
    log.check(!installed && !fs::exists(candidate) && !fs::exists(manifest) && !fs::exists(signature) &&
                  fs::exists(running),
              "a tampered pending update is deleted and never swapped in");
}

void FenceChecks(SelfTestLog& log)
{
    // Plays the calls in order against one folder and collects the answers. The fence lives in
    // that folder, so each call sees what the earlier ones left; commit says whether an accepted
    // version moves it.
    const auto run = [](const std::vector<std::tuple<const char*, int, bool>>& calls, fs::path& folder) {
        std::vector<bool> results;
        for (const auto& [channel, version, commit] : calls)
        {
            results.push_back(CheckPatchListFence(folder, version, channel, commit, nullptr));
        }
        return results;
    };
    fs::path folder = MakeScratch("launcher-fence-");
    // After 5 and 7 the fence stands at 7. Version 6 is refused without lowering it, and 7 passes
    // again because an equal version is not older.
    log.check(run({{"stable", 5, true}, {"stable", 5, true}, {"stable", 7, true}, {"stable", 6, true}, {"stable", 7, true}},
                  folder) == std::vector<bool>{true, true, true, false, true},
              "a signed list older than one already accepted is refused");
    RemoveScratch(folder);

    // Stable at 7 does not stop beta at 1. Beta 9 is only checked and not committed, so the fence
    // stays at 1 and beta 2 is still accepted.
    folder = MakeScratch("launcher-fence-");
    const auto channels = run({{"stable", 7, true}, {"beta", 1, true}, {"beta", 9, false}, {"beta", 2, true}}, folder);
    // The first answer belongs to stable and is left out; the comparison is on the three beta
    // answers.
    log.check(std::vector<bool>(channels.begin() + 1, channels.end()) == std::vector<bool>{true, true, true},
              "each channel has its own fence, and a check does not move it");
    RemoveScratch(folder);

    folder = MakeScratch("launcher-fence-");
    // The fence is written under its old name with 8, so 7 must be refused and 8 accepted. Neither
    // call commits, yet the file has to carry its new name afterwards.
    Put(folder / "QuillmereLauncher-beta.fence", "8\n");
    const auto legacy = run({{"beta", 7, false}, {"beta", 8, false}}, folder);
    log.check(legacy == std::vector<bool>{false, true} && fs::exists(folder / "LumarisLauncher-beta.fence") &&
                  !fs::exists(folder / "QuillmereLauncher-beta.fence"),
              "a fence from before the Lumaris rename moves over and still refuses older lists");
    RemoveScratch(folder);
}

// The steps build on each other: first only the old program exists, then both, then the old folder
// is moved.
void LegacyNameCheck(SelfTestLog& log)
{
    // Shares its prefix with FenceChecks, which has removed its own folder by now.
    const fs::path folder = MakeScratch("launcher-fence-");
    fs::create_directories(folder / "Quillmere");
    Put(folder / "Quillmere" / "launcher.ini", "x");
    Put(folder / "QuillmereBootstrap.exe", "x");
    const bool legacyFound =
        PreferExistingSibling(folder / "LumarisBootstrap.exe", u"QuillmereBootstrap.exe").filename() == "QuillmereBootstrap.exe";
    // With both programs present the current name has to win, or an old leftover would be started.
    Put(folder / "LumarisBootstrap.exe", "x");
    const bool currentWins =
        PreferExistingSibling(folder / "LumarisBootstrap.exe", u"QuillmereBootstrap.exe").filename() == "LumarisBootstrap.exe";
    // The move comes first in the expression, so the two tests after it look at the disk as the
    // move left it.
    const bool adopted = AdoptLegacyFolder(folder, u"Lumaris", u"Quillmere") == folder / "Lumaris" &&
                         fs::exists(folder / "Lumaris" / "launcher.ini") && !fs::exists(folder / "Quillmere");
    log.check(legacyFound && currentWins && adopted,
              "programs and folders named before the Lumaris rename are still found and moved over");
    RemoveScratch(folder);
}

void ChannelChecks(SelfTestLog& log)
{
    const std::string image = ReadFileBytes(ModulePath());
    // The text to look for is joined from parts at run time, so that no literal of this check
    // holds a whole marker and satisfies the search by itself.
    const std::string tail = std::string("Launcher") + " runs release" + "-channel installs";
    log.check(image.find("Quillmere" + tail) != std::string::npos && image.find("Lumaris" + tail) != std::string::npos,
              "this image carries both release-channel markers (launchers up to 1.0.12 look only for the old one)");

    std::string path;
    std::vector<std::string> names;
    bool ok = LauncherChannelPath("stable", path, names) && path == "/launcher";
    // Emptied so that the comparison for beta sees only what that call put in.
    names.clear();
    ok = ok && LauncherChannelPath("beta", path, names) && path == "/launcher/beta" &&
         names == std::vector<std::string>{"beta"};
    ok = ok && LauncherChannelPath("internal", path, names);
    std::string untouched;
    // The channel name ends up in a path, so a name that would climb out of the folder is refused
    // instead of being joined.
    ok = ok && !LauncherChannelPath("../x", untouched, names);
    log.check(ok, "update channels map to their own folders; unknown names are refused");
}

// Builds a fake game.exe twice, without and with the marker, and then a state file. The answers
// are kept in flags so the folder is gone before they are judged.
void GraphicsSwitchCheck(SelfTestLog& log)
{
    const fs::path folder = MakeScratch("launcher-api-");
    Put(folder / "game.exe", "MZ an older build");
    const bool older = !BuildReadsRenderApi(folder);
    std::string reads = "MZ";
    // Writes each letter followed by a zero byte, which is how UTF-16 little-endian stores ASCII;
    // the two zero bytes added after the loop end the string. Ten letters give 20 bytes and the
    // end two more.
    for (char c : std::string_view("RENDER_API"))
    {
        reads += c;
        reads += '\0';
    }
    reads += std::string(2, '\0');
    Put(folder / "game.exe", reads);
    const bool current = BuildReadsRenderApi(folder);
    // Only the failure count and its reason may change, from 2 to 0 and from "removed" to nothing.
    // The whole file is compared, so pending and last_good must survive.
    Put(folder / "renderer_state.txt", "version=1\npending=0\nlast_good=1\nd3d12_failures=2\nlast_failure=removed\n");
    const bool forgot = ResetRendererFailures(folder) &&
                        ReadFileBytes(folder / "renderer_state.txt") ==
                            "version=1\npending=0\nlast_good=1\nd3d12_failures=0\nlast_failure=\n";
    // With no state file there is nothing to forget, and that counts as success.
    const bool absent = ResetRendererFailures(folder / "absent");
    RemoveScratch(folder);
    log.check(older && current && forgot && absent,
              "the graphics API switch is offered only by a build that reads RENDER_API, and choosing Direct3D 12 "
              "again forgets its earlier failures, as the game's Options do");
}

bool SelfTestRunContains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// The engine-port client's settings, in the development package of the detection folder.
void EnginePortSettingsChecks(SelfTestLog& log, const fs::path& d)
{
    // Relies on DetectionChecks having made d an engine-port package by now.
    const fs::path g = d / "QuillmereClient/Saved/Config/Windows/GameUserSettings.ini";
    fs::create_directories(g.parent_path());
    // A foreign section with CRLF line ends and a non-ASCII letter, placed behind a UTF-8 byte
    // order mark. Writing settings must leave those bytes exactly as they are.
    const std::string other = "[Other]\r\nLabel=\xC3\x89toile\r\n";
    Put(g, "\xEF\xBB\xBF" + other);
    // Reads the file again on each call, so the checks see what was stored and not what was asked
    // for.
    const auto configuration = [&d] { return ReadClientConfiguration(d, nullptr); };

    bool ok = WriteUnrealClientSettings(d, "MusicVolume=0.42\nInvertY=True", "dx11") &&
              SelfTestRunContains(configuration(), "MusicVolume=0.42") && ReadUnrealGraphicsApi(d, false) == "dx11" &&
              ReadFileBytes(g).starts_with("\xEF\xBB\xBF" + other);
    log.check(ok, "Unreal settings round-trip with UTF-8 metadata");
    std::string before = ReadFileBytes(g);
    // InvertY=False is valid and comes first, but MusicVolume=2 spoils the batch. Values have to
    // be judged before the first one is written, or half a batch would remain.
    ok = !WriteUnrealClientSettings(d, "InvertY=False\nMusicVolume=2", "") &&
         !WriteUnrealClientSettings(d, "Login=private", "") && ReadFileBytes(g) == before;
    log.check(ok, "invalid batches leave game settings intact");
    log.check(WriteUnrealClientSettings(d, "", "auto") && ReadUnrealGraphicsApi(d, false) == "auto",
              "automatic renderer clears preference");
    before = ReadFileBytes(g);
    // The same cap of 90 is accepted further down, once the profile has the sections and keys
    // written there. What is refused here is adding settings that this profile does not have.
    ok = !WriteUnrealClientSettings(d, "NameScale=120", "") && !WriteUnrealClientSettings(d, "FrameRateLimit=90", "") &&
         ReadFileBytes(g) == before;
    log.check(ok, "unsupported settings leave an older profile intact");

    // Replaces the whole file, so nothing from the earlier checks remains, and gives it the keys
    // that the next settings need.
    Put(g, other + "[Quillmere.Options]\r\nNameScale=100\r\n[/Script/Engine.GameUserSettings]\r\nVersion=5\r\n"
                   "FrameRateLimit=0.000000\r\n");
    ok = WriteUnrealClientSettings(d, "NameScale=150\nWarningMessages=False\nRepairMessage=False", "");
    const std::string shown = configuration();
    log.check(ok && SelfTestRunContains(shown, "NameScale=150\n") && SelfTestRunContains(shown, "WarningMessages=False\n") &&
                  SelfTestRunContains(shown, "RepairMessage=False\n"),
              "Unreal name scale and confirmation settings round-trip");
    for (const int cap : {0, 30, 60, 90, 120, 144, 165, 240})
    {
        // The line feed added in the search ends the value, so a longer number beginning with the
        // same digits would not match.
        const std::string line = "FrameRateLimit=" + std::to_string(cap);
        log.check(WriteUnrealClientSettings(d, line, "") && SelfTestRunContains(configuration(), line + "\n"),
                  "Unreal's supported frame caps round-trip");
    }
    // The first condition shows that all the writes above have left the foreign section alone.
    // RepairMessage=True differs from the stored False, so a batch written in part before
    // NameScale=151 was refused would change the file.
    before = ReadFileBytes(g);
    ok = before.starts_with(other) && !WriteUnrealClientSettings(d, "FrameRateLimit=75", "") &&
         !WriteUnrealClientSettings(d, "RepairMessage=True\nNameScale=151", "") &&
         !WriteUnrealClientSettings(d, "WarningMessages=maybe", "") && ReadFileBytes(g) == before;
    log.check(ok, "invalid or mixed edits preserve the full Unreal profile");
}

bool Kind(const fs::path& folder, ClientKind kind)
{
    return DetectClientKind(folder) == kind;
}

// Expects d to hold a complete client at the time of the call, as it serves as the example of a
// client folder that may be picked.
void InstallFolderChecks(SelfTestLog& log, const fs::path& d)
{
    const fs::path p = TempRoot() / ("launcher-selftest-" + ProcessId() + "-install");
    RemoveQuietly(p);
    fs::create_directories(p / "Lumaris");
    std::string error;
    // The first folder does not exist yet, d is a client, and p holds something already, so p gets
    // the Lumaris folder inside it, which is empty and can be used.
    const bool picked = install::ValidateInstallFolder(p / "new", error) == p / "new" && install::ValidateInstallFolder(d, error) == d &&
                        install::ValidateInstallFolder(p, error) == p / "Lumaris" && error.empty();
    log.check(picked,
              "a new, empty or client folder is used as picked; a folder with other content gets a game folder inside it");
    // One stray file in the game folder is enough to turn the last answer above into a refusal.
    Put(p / "Lumaris" / "notes.txt", "x");
    log.check(install::ValidateInstallFolder(p, error).empty() && !error.empty(), "a folder holding other files is refused");
    // Emptied so that the next check proves its own refusal sets a message, not the one before.
    error.clear();
    log.check(install::ValidateInstallFolder(p / Repeat('a', 160), error).empty() && !error.empty(),
              "an over-long install path is refused");
    RemoveScratch(p);
}

// Walks one folder through the layouts a client can have. Files stay in place from step to step,
// so the order matters and moving a step changes what the later ones see.
void DetectionChecks(SelfTestLog& log)
{
    const fs::path d = MakeScratch("launcher-selftest-");
    const fs::path win64 = d / "QuillmereClient" / "Binaries" / "Win64";
    fs::create_directories(win64);
    Put(d / "game.exe", "x");
    log.check(Kind(d, ClientKind::Classic), "original client detected");
    Put(d / "runtime.id", "x");
    log.check(Kind(d, ClientKind::Remastered), "supervisor runtime detected without client.toml");
    // Taken away again so that client.toml alone has to bring the same answer.
    fs::remove(d / "runtime.id");
    Put(d / "client.toml", "x");
    log.check(Kind(d, ClientKind::Remastered), "D3D12 package detected");
    // From here the folder counts as an engine-port package although game.exe and client.toml are
    // still there; without the client program under Win64 it is incomplete.
    Put(d / "Quillmere.exe", "x");
    log.check(Kind(d, ClientKind::Missing), "incomplete Unreal package");
    Put(win64 / "QuillmereClient.exe", "x");
    log.check(Kind(d, ClientKind::Unreal), "development package detected");

    // These two groups run at this point because d is a complete development package now and the
    // next step takes that apart.
    InstallFolderChecks(log, d);
    EnginePortSettingsChecks(log, d);

    fs::remove(win64 / "QuillmereClient.exe");
    Put(win64 / "QuillmereClient-Win64-Shipping.exe", "x");
    log.check(Kind(d, ClientKind::Unreal), "shipping package detected");
    std::error_code error;
    // A failed rename is not reported here; the check that follows would not find the new name.
    fs::rename(d / "Quillmere.exe", d / "QuillmereClient.exe", error);
    log.check(Kind(d, ClientKind::Unreal) && FindGameExecutable(d).filename() == "QuillmereClient.exe",
              "unmodified Unreal package selects its own bootstrap");
    // Until now the package had no Paks folder and was accepted. Once a .utoc is there, its .ucas
    // has to be there as well.
    const fs::path paks = d / "QuillmereClient" / "Content" / "Paks";
    fs::create_directories(paks);
    Put(paks / "QuillmereClient-Windows.utoc", "x");
    log.check(Kind(d, ClientKind::Missing), "Unreal package with missing container data needs repair");
    Put(paks / "QuillmereClient-Windows.ucas", "x");
    log.check(Kind(d, ClientKind::Unreal), "Unreal container pair present");
    fs::rename(d / "QuillmereClient.exe", d / "Quillmere.exe", error);
    // The old program name is back, but the engine folder is gone. That folder is what sets this
    // older layout apart from the incomplete package seen earlier.
    RemoveQuietly(d / "QuillmereClient");
    log.check(Kind(d, ClientKind::Remastered), "earlier Quillmere.exe layout detected");
    // Quillmere.exe is still in the folder, so this also shows that the newer name is preferred.
    Put(d / "Lumaris.exe", "x");
    log.check(FindGameExecutable(d).filename() == "Lumaris.exe" && Kind(d, ClientKind::Remastered),
              "Lumaris.exe release detected");
    RemoveQuietly(d);
}

} // namespace

void SelfTestLog::check(bool passed, std::string_view name)
{
    if (!passed)
    {
        ++failures;
        report += "FAIL ";
        report += name;
        report += '\n';
    }
}

// Writes the high half of each byte first: 0xab gives 10 and 11, so "ab". With a count of 0 the
// pointer is never read.
std::string BytesToLowerHex(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i)
    {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::int32_t RunLauncherSelfTest(std::string& report)
{
    SelfTestLog log;
    // The caller's text is moved in and moved back at the end, so new lines follow what it already
    // held.
    log.report = std::move(report);
    try
    {
        CrashChecks(log);
        PlayChecks(log);
        PlacementChecks(log);
        IdentityChecks(log);
        JsonChecks(log);
        SignInAnswerChecks(log);
        RouteChecks(log);
        PatchListChecks(log);
        ChunkingChecks(log);
        ProtectedPathChecks(log);
        std::string key;
        std::string s1;
        std::string s2;
        // Has to come before LauncherCandidateChecks, which is handed these three strings.
        SignatureChecks(log, key, s1, s2);
        StagedPathChecks(log);
        LauncherCandidateChecks(log, key, s1, s2);
        FenceChecks(log);
        LegacyNameCheck(log);
        ChannelChecks(log);
        GraphicsSwitchCheck(log);
        DetectionChecks(log);
    }
    catch (const std::exception& error)
    {
        // Scratch space that cannot be made or removed: the run cannot vouch for anything.
        log.check(false, std::string("scratch folders under the temporary folder (") + error.what() + ")");
    }
    // Stands after the catch, so the device line, the build identity and the summary are written
    // even when a group threw.
    log.report += "this PC: " + std::to_string(IdentityPartCount(ComputeDeviceIdentity())) +
                  " of 4 hardware parts readable\n";
    log.report += BuildIdentityText() + "\n";
    // The text is empty when the rules hold. This last check comes before the failures are looked
    // at, so that it counts in the summary.
    const std::string failed = install::CheckSelfInstallRules();
    log.check(failed.empty(), "self-install rules (version resource, foreign exe refused, install folder, hash)");
    if (log.failures != 0)
    {
        log.report += std::to_string(log.failures) + " check(s) failed\n";
    }
    else
    {
        log.report += "launcher self-test passed\n";
    }
    report = std::move(log.report);
    // Gives 1 and not the count: an exit status keeps only its low eight bits, and 256 failures
    // would read as 0.
    return log.failures != 0 ? 1 : 0;
}

} // namespace launcher
