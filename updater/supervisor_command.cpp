/*
 * Dispatches a command line to the install, update, fetch, repair and start operations and turns
 * the outcome into an exit code. UpdaterMain answers --help and a complete install-launcher
 * command itself; otherwise it prepares the root, takes the store lock and calls RunVerb while
 * holding it. RunVerb matches the verb and its arguments and hands the paths and keys to the
 * operation, whose result becomes the exit code. A standard exception ends as a printed error and
 * code 1, a command line that does not fit as code 2.
 */
#include "updater/supervisor_command.h"

#include "platform/codepage.h"
#include "platform/process_priority.h"
#include "updater/fetch_release.h"
#include "updater/install_state.h"
#include "updater/launcher_install.h"
#include "updater/repair_install.h"
#include "updater/resolve_asset.h"
#include "updater/rollback_release.h"
#include "updater/start_game.h"
#include "updater/store_layout.h"
#include "updater/supervisor_output.h"
#include "updater/update_install.h"
#include "updater/verify_install.h"

#include <filesystem>
#include <stdexcept>

namespace updater
{
namespace
{

constexpr const char* kUsage =
    "usage: LumarisSupervisor <install root> update <channel url> [--channel <name>] | repair <channel url>\n"
    "       LumarisSupervisor <install root> install <local store> [--channel <name>] | repair-from <local "
    "store>\n"
    "       LumarisSupervisor <install root> verify | rollback | start | confirm | resolve <asset id or "
    "alias>\n"
    "       LumarisSupervisor <store> fetch <channel url> --install <install root> [--channel <name>] "
    "[--repair]\n"
    "                         [--background] [--limit <bytes a second>] [--check]\n"
    "       LumarisSupervisor <store> tidy --install <install root>\n"
    "       LumarisSupervisor <launcher root> install-launcher <folder with LumarisLauncher, manifest.txt, "
    "manifest.sig>\n"
    "       LumarisSupervisor --help\n";

// The whole text must be digits: "512" builds up as 5, 51, 512, but "512k" gives 0, and so does
// empty text.
std::uint64_t LeadingNumber(const std::string& text)
{
    std::uint64_t value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
        {
            return 0; // text that is not a number gives no limit
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// The defaults stand for options that were not given; an empty channel means that none was named.
struct FetchForm
{
    bool repair = false;
    bool check = false;
    bool background = false;
    std::uint64_t limit = 0;
    std::string channel;
};

// Starts at 6, behind the program, store, verb, URL, --install and install root. The next argument
// is taken as the value whatever it looks like, so "--channel --check" names a channel "--check".
// A repeated option keeps its last value, and a trailing --limit without a value is refused.
bool ParseFetchOptions(const std::vector<std::string>& args, FetchForm& form)
{
    for (std::size_t i = 6; i < args.size(); ++i)
    {
        const std::string& option = args[i];
        if (option == "--repair")
        {
            form.repair = true;
        }
        else if (option == "--check")
        {
            form.check = true;
        }
        else if (option == "--background")
        {
            form.background = true;
        }
        else if ((option == "--channel" || option == "--limit") && i + 1 < args.size())
        {
            const std::string& value = args[++i];
            if (option == "--channel")
            {
                form.channel = value;
            }
            else
            {
                form.limit = LeadingNumber(value);
            }
        }
        else
        {
            return false;
        }
    }
    return true;
}

int Unknown()
{
    PrintOutput("unknown command\n");
    return 2;
}

// Relies on UpdaterMain for at least three arguments, a prepared root and the lock. For fetch and
// tidy, root is the store and the install root comes from a later argument.
int RunVerb(const std::vector<std::string>& args, const SupervisorOptions& options)
{
    const std::filesystem::path root(args[1]);
    const std::string& verb = args[2];
    const std::size_t count = args.size();
    if (verb == "tidy" && count == 5 && args[3] == "--install")
    {
        return TidyStore(root, std::filesystem::path(args[4]));
    }
    if (verb == "fetch" && count >= 6 && args[4] == "--install")
    {
        Source source = CheckChannelUrl(platform::Utf8ToUtf16(args[3]));
        FetchForm form;
        if (!ParseFetchOptions(args, form))
        {
            return Unknown();
        }
        source.background = form.background;
        source.limit = form.limit;
        const std::filesystem::path install(args[5]);
        if (form.background)
        {
            platform::EnterBackgroundProcessingMode(); // only a courtesy: the fetch works without it
        }
        // Repair is tested first, so it wins when --check is given too; the channel name is not
        // passed on to it.
        if (form.repair)
        {
            return FetchRepair(root, source, install, options.keys);
        }
        if (form.check)
        {
            return PrintReleaseStatus(root, source, install, form.channel, options.keys);
        }
        return FetchRelease(root, source, install, form.channel, options.keys);
    }
    if (verb == "confirm")
    {
        InstallState state = ReadInstallState(root);
        // Confirming twice is harmless: the state is written, with attempts back at 0, just when
        // it was not yet confirmed, and the line is printed either way.
        if (!state.confirmed)
        {
            state.confirmed = true;
            state.attempts = 0;
            WriteInstallState(root, state);
        }
        PrintOutput("confirmed " + state.active + "\n");
        return 0;
    }
    // This test guarantees that args[3] and, with six arguments, args[5] exist for the branches
    // below. Verify, rollback and start read no further arguments and accept extra ones.
    const bool known = ((verb == "update" || verb == "install") && (count == 4 || (count == 6 && args[4] == "--channel"))) ||
                       ((verb == "repair" || verb == "repair-from" || verb == "resolve") && count == 4) ||
                       verb == "verify" || verb == "rollback" || verb == "start";
    if (!known)
    {
        return Unknown();
    }
    if (verb == "verify")
    {
        return VerifyInstall(root, options.keys);
    }
    if (verb == "rollback")
    {
        return RollBackRelease(root, "requested", options.keys);
    }
    if (verb == "start")
    {
        return PrepareGameStart(root, options.keys);
    }
    if (verb == "resolve")
    {
        return ResolveAsset(root, args[3], options.keys);
    }
    if (verb == "repair")
    {
        return RepairInstall(root, CheckChannelUrl(platform::Utf8ToUtf16(args[3])), options.keys);
    }
    if (verb == "repair-from")
    {
        return RepairInstall(root, OpenLocalStoreSource(root, std::filesystem::path(args[3])), options.keys);
    }
    const std::string channel = count == 6 ? args[5] : std::string();
    if (verb == "update")
    {
        return UpdateInstall(root, CheckChannelUrl(platform::Utf8ToUtf16(args[3])), channel, options.keys);
    }
    if (verb == "install")
    {
        return UpdateInstall(root, OpenLocalStoreSource(root, std::filesystem::path(args[3])), channel, options.keys);
    }
    // Every verb that known accepts has returned by now. This is reached when a verb is added to
    // known without a branch of its own.
    throw std::runtime_error("The " + verb + " verb is not built yet.");
}

} // namespace

int UpdaterMain(const std::vector<std::string>& args, const SupervisorOptions& options)
{
    // Here --help stands where the root would be, so it must be handled before the count check
    // below.
    if (args.size() == 2 && args[1] == "--help")
    {
        PrintOutput(kUsage);
        return 0;
    }
    if (args.size() < 3)
    {
        PrintOutput(kCommandLineUsage);
        return 2;
    }
    try
    {
        const std::string& verb = args[2];
        if (verb == "install-launcher" && args.size() == 4)
        {
            // Handled first: it works on a launcher root, with no store folders and no lock.
            PrintOutput(InstallLauncherSlot(std::filesystem::path(args[1]), std::filesystem::path(args[3]),
                                            options.launcherKeys));
            return 0;
        }
        const std::filesystem::path root(args[1]);
        // The count is tested before args[5] or args[4] is read. The two folders are checked
        // before PrepareRoot works on the store. A fetch or tidy of the wrong length skips the
        // check and ends in RunVerb as an unknown command.
        if (verb == "fetch" && args.size() >= 6)
        {
            CheckStoreAndInstall(root, std::filesystem::path(args[5]));
        }
        else if (verb == "tidy" && args.size() == 5)
        {
            CheckStoreAndInstall(root, std::filesystem::path(args[4]));
        }
        PrepareRoot(root);
        // The lock needs a name: as an unnamed temporary it would be released at the end of this
        // statement, before RunVerb starts.
        const std::unique_ptr<StoreLock> lock = LockStore(root, verb, options.lockPatience);
        return RunVerb(args, options);
    }
    catch (const std::exception& error)
    {
        PrintOutput(std::string("error: ") + error.what() + "\n");
        return 1;
    }
}

} // namespace updater
