/*
 * Finds the game's crash reports, posts them to the site and remembers how far it got. The shared
 * state is the CrashReportSent setting, a mark holding a report name; fixed-width names sort by
 * time, so one string comparison tells new reports from handled ones. StartCrashReportUpload
 * checks consent and runs UploadCrashReports on its own thread, which collects names after the
 * mark, opens each file again under stricter checks, posts it and moves the mark.
 * SetCrashReportConsent sets the mark to the present when consent is given.
 */
#include "launcher/crash_upload.h"

#include "launcher/game_clients.h"
#include "launcher/launcher_settings.h"
#include "launcher/launcher_state.h"
#include "launcher/site_account.h"
#include "platform/folders.h"
#include "platform/fs_beneath.h"
#include "platform/machine_identity.h"
#include "shared/json_fields.h"
#include "shared/launcher_helpers.h"

#include <cstdio>
#include <map>
#include <system_error>
#include <thread>

namespace launcher
{
namespace
{

constexpr std::uint64_t kMaxReportBytes = 16384;
constexpr std::size_t kReportsPerStart = 5;

// The report's bytes through a descriptor that refused a link and belongs to this user, so
// a report planted by someone else (or a link to another file) is never read or sent.
std::optional<std::string> ReadOwnReport(const std::filesystem::path& path)
{
    const platform::File file = platform::OpenNoFollow(path, platform::File::Access::Read,
                                                       platform::File::Disposition::OpenExisting);
    if (!file.valid() || !platform::OwnedByCurrentUser(file))
    {
        return std::nullopt;
    }
    // Type and size are asked of the open file, not of the path, so a path swapped after the
    // listing cannot change what is judged. The size limit is applied again because the file may
    // have grown since.
    const std::optional<platform::OpenFileFacts> facts = platform::QueryOpenFileFacts(file);
    const std::optional<std::uint64_t> size = file.size();
    if (!facts || !facts->regular || !size || *size > kMaxReportBytes)
    {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(*size), '\0');
    const std::optional<std::size_t> got = file.readAt(0, bytes.data(), bytes.size());
    if (!got)
    {
        return std::nullopt;
    }
    // A read may return fewer bytes than the size promised; this cuts off the unused zeros at the
    // end.
    bytes.resize(*got);
    return bytes;
}

} // namespace

std::u16string FormatCrashReportName(const platform::LocalTime& time)
{
    char text[64];
    // Zero padding gives each field a fixed width, which makes string order equal time order.
    // Changing the layout would break the comparison with stored marks and the pattern in
    // IsCrashReportName.
    std::snprintf(text, sizeof text, "crash-%04u%02u%02u-%02u%02u%02u-%03u", unsigned(time.year), unsigned(time.month),
                  unsigned(time.day), unsigned(time.hour), unsigned(time.minute), unsigned(time.second),
                  unsigned(time.milliseconds));
    return Utf8ToUtf16(text);
}

bool IsCrashReportName(std::u16string_view stem)
{
    // Each # stands for one ASCII digit and everything else must match exactly, case included.
    // Only the shape is checked, so a 31 November passes.
    static constexpr std::u16string_view kPattern = u"crash-########-######-###";
    if (stem.size() != kPattern.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < stem.size(); ++i)
    {
        if (kPattern[i] == u'#' ? !(stem[i] >= u'0' && stem[i] <= u'9') : stem[i] != kPattern[i])
        {
            return false;
        }
    }
    return true;
}

std::vector<std::filesystem::path> CollectCrashReports(const std::vector<std::filesystem::path>& folders,
                                                       std::u16string_view mark)
{
    // Sorted by stem, which gives oldest first across all folders. The contains check below keeps
    // the path from the earlier folder when two share a name.
    std::map<std::u16string, std::filesystem::path> taken;
    for (const std::filesystem::path& folder : folders)
    {
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        // A folder that is missing or cannot be opened is passed over, and the others are still
        // searched.
        if (error)
        {
            continue;
        }
        for (; entries != std::filesystem::directory_iterator(); entries.increment(error))
        {
            if (error)
            {
                break;
            }
            const std::filesystem::path& path = entries->path();
            const std::u16string stem = path.stem().u16string();
            // Strictly greater, so the report named by the mark is not taken again. An empty mark
            // lets every well-formed name through.
            if (path.extension() != ".txt" || !IsCrashReportName(stem) || !(stem > mark) || taken.contains(stem))
            {
                continue;
            }
            std::error_code statusError;
            const std::filesystem::file_status status = std::filesystem::symlink_status(path, statusError);
            if (statusError || !std::filesystem::is_regular_file(status))
            {
                continue; // links and anything but a plain file are never reports
            }
            // file_size follows links, so the link check has to come first.
            const std::uintmax_t size = std::filesystem::file_size(path, statusError);
            if (statusError || size > kMaxReportBytes)
            {
                continue;
            }
            taken.emplace(stem, path);
        }
    }
    std::vector<std::filesystem::path> out;
    for (const auto& [stem, path] : taken)
    {
        // The limit is applied after sorting because a directory lists its entries in no set
        // order; stopping during the scan could leave out the oldest.
        if (out.size() == kReportsPerStart)
        {
            break;
        }
        out.push_back(path);
    }
    return out;
}

std::string BuildCrashReportBody(std::string_view bytes)
{
    std::string text(bytes);
    // Replaces byte by byte, so a two-byte UTF-8 character becomes two question marks. JsonQuote
    // then gets plain ASCII whatever encoding the report used.
    for (char& c : text)
    {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x7F || (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D))
        {
            c = '?';
        }
    }
    return "{\"report\":" + JsonQuote(text) + "}";
}

int ClassifyCrashUpload(std::int32_t status)
{
    if (status == 200)
    {
        return 0;
    }
    // Only an exact 200 counts as accepted; other success codes, such as 204, and a status of 0
    // mean try again.
    return status == 422 ? 1 : 2;
}

std::vector<std::filesystem::path> CrashReportFolders(const LauncherState& state)
{
    std::vector<std::filesystem::path> folders{FindGameExecutable(state.gameFolder).parent_path()};
    if (const std::optional<std::filesystem::path> temp = platform::TempFolder())
    {
        folders.push_back(*temp);
    }
    return folders;
}

// Does not look at the consent setting itself; StartCrashReportUpload does that, so any other
// caller must check it first.
void UploadCrashReports(LauncherState& state)
{
    const std::u16string mark = ReadLauncherString(state, u"CrashReportSent", u"");
    for (const std::filesystem::path& report : CollectCrashReports(CrashReportFolders(state), mark))
    {
        const std::optional<std::string> bytes = ReadOwnReport(report);
        if (!bytes)
        {
            // Someone else's file, or one swapped for a link since the listing: never sent,
            // and passed over for good.
            WriteLauncherString(state, u"CrashReportSent", report.stem().u16string());
            continue;
        }
        HttpRequest request;
        request.method = u"POST";
        request.url = SiteRouteUrl(state, u"/api/launcher/crash-report");
        request.headers = AddSiteRequestHeaders(state);
        request.headers.push_back({u"Content-Type", u"application/json"});
        request.body = BuildCrashReportBody(*bytes);
        request.downloadLimit = 4096;
        const HttpResponse answer = HttpFetch(request);
        // Accepted and refused reports both go on to move the mark. Returning here leaves it at
        // the last one handled, and going on instead would let a later report move the mark past
        // this one, which would then never be sent.
        if (ClassifyCrashUpload(static_cast<std::int32_t>(answer.status)) == 2)
        {
            return; // this one and the later ones wait for the next start
        }
        // Written after each report rather than once at the end, so a process that ends midway
        // does not send the finished ones again.
        WriteLauncherString(state, u"CrashReportSent", report.stem().u16string());
    }
}

void StartCrashReportUpload(LauncherState& state)
{
    if (ReadLauncherInt(state, u"SendCrashReports", 0) == 0)
    {
        return;
    }
    // The detached thread keeps this pointer and nothing joins it, so the state must outlive the
    // upload.
    LauncherState* target = &state;
    try
    {
        std::thread([target] { UploadCrashReports(*target); }).detach();
    }
    catch (const std::system_error&)
    {
        // No upload this start; the reports wait for the next one.
    }
}

void SetCrashReportConsent(LauncherState& state, bool on)
{
    // Repeating the current choice must change nothing: a second "on" would move the mark and drop
    // reports still waiting to be sent.
    if ((ReadLauncherInt(state, u"SendCrashReports", 0) != 0) == on)
    {
        return;
    }
    if (on)
    {
        // The mark is written before the switch, so consent is never on with an old mark. Turning
        // consent off leaves the mark alone; turning it on again skips what was written in
        // between.
        WriteLauncherString(state, u"CrashReportSent", FormatCrashReportName(platform::GetLocalTime()));
    }
    WriteLauncherFlag(state, u"SendCrashReports", on);
}

} // namespace launcher
