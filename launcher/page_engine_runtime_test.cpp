#include "launcher/page_engine_runtime.h"

#include <gtest/gtest.h>

namespace launcher
{
namespace
{

TEST(PageEngineRuntime, TheEngineLoadsOrThePlayerHearsWhatToInstall)
{
    std::string shown;
    PageEngineProbe probe;
    probe.showError = [&](std::string_view message) { shown = message; };
    probe.version = [] { return std::string("2.44.0"); };
    EXPECT_TRUE(EnsurePageEngineRuntime(probe));
    EXPECT_EQ(shown, "");
    probe.version = [] { return std::string(); };
    EXPECT_FALSE(EnsurePageEngineRuntime(probe));
    EXPECT_EQ(shown, kPageEngineMissing);
    shown.clear();
    EXPECT_FALSE(InstallPageEngineRuntime(PageEngineProbe{}));
}

} // namespace
} // namespace launcher
