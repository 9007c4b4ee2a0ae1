#pragma once
// LumarisUpdateHelper's command line: the supervisor's verbs that work on an install and a
// local store, install-launcher, and the two switches that make the process the pipe server
// (--serve in a console, --service under the service manager). Everything it reports goes to
// standard output in the supervisor's line protocol.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace updater
{

// The update engine's local-store operations the helper's verbs run. Each writes its result
// lines to out and returns its exit code; failures are thrown with the engine's sentences.
class LocalStoreEngine
{
  public:
    virtual ~LocalStoreEngine() = default;

    // LockStore: held until the returned object is destroyed.
    virtual std::shared_ptr<void> lockStore(const std::filesystem::path& root) = 0;
    virtual int install(const std::filesystem::path& root, const std::filesystem::path& store,
                        const std::optional<std::string>& channel, std::string& out) = 0;
    virtual int repairFrom(const std::filesystem::path& root, const std::filesystem::path& store,
                           std::string& out) = 0;
    virtual int verify(const std::filesystem::path& root, std::string& out) = 0;
    virtual int rollback(const std::filesystem::path& root, std::string& out) = 0;
    virtual int start(const std::filesystem::path& root, std::string& out) = 0;
    virtual int confirm(const std::filesystem::path& root, std::string& out) = 0;
    virtual int resolve(const std::filesystem::path& root, const std::string& assetOrAlias,
                        std::string& out) = 0;
};

// The engine the helper runs; until the local-store engine is linked in, every engine verb
// fails with "The local-store update engine is not part of this build.".
LocalStoreEngine& HelperEngine();
void SetHelperEngine(std::unique_ptr<LocalStoreEngine> engine);

// args[0] is the program path. Writes to out what the program prints.
int UpdateHelperMain(const std::vector<std::string>& args, std::string& out);

} // namespace updater
