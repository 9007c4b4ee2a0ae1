// LumarisUpdateHelper for tests that sign their own patch lists: the same program, checking
// staged lists with the keys in LUMARIS_TEST_PATCH_LIST_KEYS instead of the build's (which a
// test build does not carry). Never installed; the real helper has no such variable.
#include "updater/local_store_engine.h"
#include "updater/staged_install.h"
#include "updater/update_helper.h"

#include "platform/console.h"

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (const char* keys = std::getenv("LUMARIS_TEST_PATCH_LIST_KEYS"))
    {
        updater::SetStagedPatchKeysForTesting(std::string(keys));
    }
    updater::SetHelperEngine(updater::MakeLocalStoreEngine(updater::BuiltInRecordKeys()));
    const std::vector<std::string> args(argv, argv + argc);
    std::string out;
    const int code = updater::UpdateHelperMain(args, out);
    platform::WriteConsoleText(out);
    return code;
}
