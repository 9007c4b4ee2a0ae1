/*
 * Replaces the browser with a recorder and checks which addresses get through to it, so no real
 * browser opens.
 */
#include "platform/browser.h"

#include <gtest/gtest.h>

namespace
{

TEST(BrowserTest, OnlyHttpsAddressesReachTheBrowser)
{
    std::string seen;
    platform::SetSystemBrowserForTesting([&](const std::string& address) {
        seen = address;
        return true;
    });
    std::string error;
    for (const char* refused : {"http://shop.example/billing", "file:///etc/passwd", "https://", "javascript:x"})
    {
        EXPECT_FALSE(platform::OpenInSystemBrowser(refused, error)) << refused;
        EXPECT_EQ(error, "not an https address");
    }
    // Still empty, so none of the refused addresses reached the recorder.
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(platform::OpenInSystemBrowser("https://shop.example/billing", error));
    EXPECT_EQ(seen, "https://shop.example/billing");
    // The recorder refers to this test's locals and must not outlive them.
    platform::SetSystemBrowserForTesting({});
}

} // namespace
