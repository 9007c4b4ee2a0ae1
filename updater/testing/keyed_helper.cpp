// LumarisUpdateHelper for tests that sign their own records: the same program, checking staged
// patch lists and the lists of new launchers with the keys in LUMARIS_TEST_PATCH_LIST_KEYS, and channel
// pointers and release records with LUMARIS_TEST_CHANNEL_KEY and LUMARIS_TEST_RELEASE_KEY, instead of the
// build's (which a test build does not carry). Never installed; the real helper has no such variables.
#include "updater/local_store_engine.h"
#include "updater/signed_fields.h"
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
    updater::RecordKeys keys = updater::BuiltInRecordKeys();
    if (const char* channel = std::getenv("LUMARIS_TEST_CHANNEL_KEY"))
    {
        keys.channel = channel;
    }
    if (const char* release = std::getenv("LUMARIS_TEST_RELEASE_KEY"))
    {
        keys.release = release;
    }
    updater::SetHelperEngine(updater::MakeLocalStoreEngine(keys));
    const std::vector<std::string> args(argv, argv + argc);
    std::string out;
    const int code = updater::UpdateHelperMain(args, out);
    platform::WriteConsoleText(out);
    return code;
}
