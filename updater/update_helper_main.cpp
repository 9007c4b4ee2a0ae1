/*
 * Installs the engine, built with the built-in record keys, before any verb runs, then prints the
 * collected output in one write.
 */
#include "updater/local_store_engine.h"
#include "updater/update_helper.h"

#include "platform/console.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    updater::SetHelperEngine(updater::MakeLocalStoreEngine(updater::BuiltInRecordKeys()));
    const std::vector<std::string> args(argv, argv + argc);
    std::string out;
    const int code = updater::UpdateHelperMain(args, out);
    platform::WriteConsoleText(out);
    return code;
}
