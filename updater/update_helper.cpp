/*
 * Runs the helper's command line: the serving modes and the help text are recognised first, and
 * other calls are read as a root followed by a verb. Launcher installs and staged patches are
 * carried out directly, while the store verbs go to one engine shared by the whole process. That
 * engine has to be set before the first store verb, because the default one only reports that it
 * is absent. Text is appended to the caller's string and the result is an exit status: 2 for a
 * command that does not fit, 1 for an exception.
 */
#include "updater/supervisor_output.h"
#include "updater/update_helper.h"

#include "shared/launcher_helpers.h"
#include "updater/launcher_install.h"
#include "updater/staged_install.h"
#include "updater/store_layout.h"
#include "updater/update_service.h"
#include "updater/update_sources.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace updater
{
namespace
{

// The helper's own verbs: those of the supervisor that need no update server.
constexpr std::string_view kHelperUsage =
    "usage: LumarisUpdateHelper <install root> install <local store> [--channel <name>]\n"
    "       LumarisUpdateHelper <install root> repair-from <local store>\n"
    "       LumarisUpdateHelper <install root> verify | rollback | start | confirm | resolve <asset id or "
    "alias>\n"
    "       LumarisUpdateHelper <game folder> apply | repair <staged patch folder>\n"
    "       LumarisUpdateHelper <launcher root> install-launcher <folder with LumarisLauncher, manifest.txt, "
    "manifest.sig>\n"
    "       LumarisUpdateHelper --serve <install root>     serve the update pipe from a console\n"
    "       LumarisUpdateHelper --service <install root>   serve it under the service manager (systemd)\n"
    "       LumarisUpdateHelper --help\n"
    "The pipe takes one request a connection, \"<verb>\" or \"<verb>\\t<folder>\", from root, the server's\n"
    "user, the users in LUMARIS_UPDATE_USERS and the members of LUMARIS_UPDATE_GROUP. Downloads from an\n"
    "update server are LumarisSupervisor's.\n";

// Keeps the engine slot filled until a real engine is set. Locking succeeds with an empty pointer,
// so the user sees the error thrown by the verb itself.
class MissingEngine final : public LocalStoreEngine
{
  public:
    std::shared_ptr<void> lockStore(const std::filesystem::path&) override { return {}; }
    int install(const std::filesystem::path&, const std::filesystem::path&, const std::optional<std::string>&,
                std::string&) override
    {
        fail();
    }
    int repairFrom(const std::filesystem::path&, const std::filesystem::path&, std::string&) override
    {
        fail();
    }
    int verify(const std::filesystem::path&, std::string&) override { fail(); }
    int rollback(const std::filesystem::path&, std::string&) override { fail(); }
    int start(const std::filesystem::path&, std::string&) override { fail(); }
    int confirm(const std::filesystem::path&, std::string&) override { fail(); }
    int resolve(const std::filesystem::path&, const std::string&, std::string&) override { fail(); }

  private:
    // Being marked as never returning lets the int methods above end without a return value.
    [[noreturn]] static void fail()
    {
        throw std::runtime_error("The local-store update engine is not part of this build.");
    }
};

std::unique_ptr<LocalStoreEngine>& EngineSlot()
{
    static std::unique_ptr<LocalStoreEngine> engine = std::make_unique<MissingEngine>();
    return engine;
}

// Needs at least three arguments, which UpdateHelperMain ensures. The count leaves out the program
// name, so "helper root install store" has a count of 3 and the store in args[3].
int UpdateHelperRunVerb(const std::vector<std::string>& args, std::string& out)
{
    const std::filesystem::path root = args[1];
    const std::string& verb = args[2];
    const std::size_t count = args.size() - 1;
    if (verb == "install-launcher")
    {
        if (count != 3)
        {
            out += "unknown command\n";
            return 2;
        }
        out += InstallLauncherSlot(root, args[3], HelperPatchListKeys());
        return 0;
    }
    if (verb == "apply" || verb == "repair")
    {
        // A staged patch run works on a game folder, not on a store: none of the store's
        // folders is made in it.
        if (count != 3)
        {
            out += "unknown command\n";
            return 2;
        }
        return InstallStagedPatch(root, args[3], verb, out);
    }
    PrepareRoot(root);
    LocalStoreEngine& engine = HelperEngine();
    std::shared_ptr<void> lock;
    // The two verbs left out run without the store lock. For the others the pointer lives outside
    // this block, so the lock is held until the function returns.
    if (verb != "verify" && verb != "resolve")
    {
        lock = engine.lockStore(root);
    }
    if (verb == "install" && count == 3)
    {
        return engine.install(root, OpenLocalStoreSource(root, args[3]).store, std::nullopt, out);
    }
    if (verb == "install" && count == 5 && args[4] == "--channel")
    {
        return engine.install(root, OpenLocalStoreSource(root, args[3]).store, args[5], out);
    }
    if (verb == "repair-from" && count == 3)
    {
        return engine.repairFrom(root, OpenLocalStoreSource(root, args[3]).store, out);
    }
    if (verb == "verify")
    {
        return engine.verify(root, out);
    }
    if (verb == "rollback")
    {
        return engine.rollback(root, out);
    }
    if (verb == "start")
    {
        return engine.start(root, out);
    }
    if (verb == "confirm")
    {
        return engine.confirm(root, out);
    }
    if (verb == "resolve" && count == 3)
    {
        return engine.resolve(root, args[3], out);
    }
    out += "unknown command\n";
    // Also reached by a known verb with the wrong number of arguments, such as install with
    // --channel but no name.
    return 2;
}

} // namespace

LocalStoreEngine& HelperEngine()
{
    return *EngineSlot();
}

void SetHelperEngine(std::unique_ptr<LocalStoreEngine> engine)
{
    // Ignoring null keeps the slot filled, which HelperEngine relies on when it dereferences it.
    if (engine)
    {
        // Destroys the previous engine, so no reference from HelperEngine may be kept across this
        // call.
        EngineSlot() = std::move(engine);
    }
}

int UpdateHelperMain(const std::vector<std::string>& args, std::string& out)
{
    // An empty list is handled apart because size() is unsigned and 0 - 1 would wrap to a huge
    // count.
    const std::size_t count = args.empty() ? 0 : args.size() - 1;
    // Tested before the verbs, since here the first argument is the mode and the root comes
    // second.
    if (count == 2 && (args[1] == "--serve" || args[1] == "--service"))
    {
        return RunHelperServer(args[1], args[2], out);
    }
    if (count == 1 && args[1] == "--help")
    {
        out += kHelperUsage;
        return 0;
    }
    if (count < 2)
    {
        out += kCommandLineUsage;
        return 2;
    }
    try
    {
        return UpdateHelperRunVerb(args, out);
    }
    catch (const std::exception& error)
    {
        out += std::string("error: ") + error.what() + "\n";
        return 1;
    }
}

} // namespace updater
