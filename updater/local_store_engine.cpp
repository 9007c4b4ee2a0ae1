/*
 * Offers the updater's operations as the verbs of a LocalStoreEngine. Each verb passes the keys
 * held by the engine to an operation and returns its exit code, while the printed lines are
 * gathered into the caller's string; confirm instead edits the install state and appends its line
 * itself. The verbs do not call lockStore, so the caller takes the lock first and keeps it for as
 * long as the verb runs.
 */
#include "updater/local_store_engine.h"

#include "updater/install_state.h"
#include "updater/repair_install.h"
#include "updater/resolve_asset.h"
#include "updater/rollback_release.h"
#include "updater/start_game.h"
#include "updater/store_layout.h"
#include "updater/supervisor_output.h"
#include "updater/update_install.h"
#include "updater/update_sources.h"
#include "updater/verify_install.h"

#include <stdexcept>

namespace updater
{
namespace
{

// The operations print through the supervisor's output; the helper's verbs return their lines
// in a string instead. Whatever received the output before gets it back afterwards, also when
// the operation throws (the lines printed before the failure stay in out).
class GatheredOutput
{
  public:
    // The sink holds a reference, so out must outlive this object. Lines are appended; earlier
    // content stays.
    explicit GatheredOutput(std::string& out)
        : previous_(SwapOutput([&out](std::string_view text) { out += text; }))
    {
    }
    ~GatheredOutput() { SwapOutput(std::move(previous_)); }
    // A copy would put the previous receiver back a second time.
    GatheredOutput(const GatheredOutput&) = delete;
    GatheredOutput& operator=(const GatheredOutput&) = delete;

  private:
    std::function<void(std::string_view)> previous_;
};

class LocalStoreUpdateEngine final : public LocalStoreEngine
{
  public:
    LocalStoreUpdateEngine(RecordKeys keys, std::chrono::milliseconds patience)
        : keys_(std::move(keys)), patience_(patience)
    {
    }

    // The shared pointer to void still destroys a real StoreLock when its last copy goes, so the
    // caller needs no knowledge of that type.
    std::shared_ptr<void> lockStore(const std::filesystem::path& root) override
    {
        // The helper asks for the lock only for verbs that change the install.
        return std::shared_ptr<StoreLock>(LockStore(root, "install", patience_));
    }
    int install(const std::filesystem::path& root, const std::filesystem::path& store,
                const std::optional<std::string>& channel, std::string& out) override
    {
        // Stands before the return statement so that lines printed while the source is opened are
        // gathered too.
        const GatheredOutput gathered(out);
        return UpdateInstall(root, OpenLocalStoreSource(root, store), channel.value_or(std::string()), keys_);
    }
    int repairFrom(const std::filesystem::path& root, const std::filesystem::path& store, std::string& out) override
    {
        const GatheredOutput gathered(out);
        return RepairInstall(root, OpenLocalStoreSource(root, store), keys_);
    }
    int verify(const std::filesystem::path& root, std::string& out) override
    {
        const GatheredOutput gathered(out);
        return VerifyInstall(root, keys_);
    }
    int rollback(const std::filesystem::path& root, std::string& out) override
    {
        const GatheredOutput gathered(out);
        return RollBackRelease(root, "requested", keys_);
    }
    int start(const std::filesystem::path& root, std::string& out) override
    {
        const GatheredOutput gathered(out);
        return PrepareGameStart(root, keys_);
    }
    int confirm(const std::filesystem::path& root, std::string& out) override
    {
        InstallState state = ReadInstallState(root);
        // A repeated confirm prints the same line but leaves the state file unwritten.
        if (!state.confirmed)
        {
            state.confirmed = true;
            state.attempts = 0;
            WriteInstallState(root, state);
        }
        out += "confirmed " + state.active + "\n";
        return 0;
    }
    int resolve(const std::filesystem::path& root, const std::string& assetOrAlias, std::string& out) override
    {
        const GatheredOutput gathered(out);
        return ResolveAsset(root, assetOrAlias, keys_);
    }

  private:
    RecordKeys keys_;
    std::chrono::milliseconds patience_;
};

} // namespace

// The engine keeps its own copy of the keys, so the reference need only last for this call.
std::unique_ptr<LocalStoreEngine> MakeLocalStoreEngine(const RecordKeys& keys, std::chrono::milliseconds lockPatience)
{
    return std::make_unique<LocalStoreUpdateEngine>(keys, lockPatience);
}

} // namespace updater
