/*
 * Checks which notice each kind and stage produces, and the helpers that look up texts and unpack
 * exceptions. Most cases run without a message table, so the expected text "GetMsg Error <id>"
 * reveals which id was chosen.
 */
#include "client/ui/front_end_notices.h"

#include "client/net/login_network.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

TEST(NetworkFailureNotice, KindAndStageChooseTextCaptionAndExit)
{
    const struct
    {
        int kind;
        int stage;
        std::u16string text;
        std::u16string caption;
        std::uint32_t style;
        bool exit;
    } cases[] = {
        {4, 6, u"GetMsg Error 10021", u"", 0, false},
        {1, 1, u"GetMsg Error 10019", u"ERROR!!!", 16, true},
        {0, 1, u"GetMsg Error 10019", u"ERROR!!!", 16, true},
        {4, 1, u"GetMsg Error 10020", u"ERROR!!!", 16, true},
        {2, 1, u"GetMsg Error 10069", u"", 0, true},
        {1, 0, u"GetMsg Error 10059", u"caption 10060", 16, true},
        {2, 0, u"GetMsg Error 10069", u"Message", 0, true},
        {4, 2, u"GetMsg Error 10072", u"", 0, false},
        {1, 3, u"GetMsg Error 10076", u"", 0, false},
        {4, 3, u"GetMsg Error 10078", u"", 0, false},
        {4, 4, u"GetMsg Error 10031", u"", 0, false},
        {4, 5, u"GetMsg Error 10069", u"", 0, true},
        {4, 7, u"data receving error", u"", 0, false},
        {4, 8, u"Data Receving Error", u"", 0, false},
        {1, 9, u"GetMsg Error 10069", u"", 0, true},
        {3, 5, u"GetMsg Error 10069\nERROR\n-10054", u"", 0, true},
    };
    const MessageTable messages{{10060, u"caption 10060"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " stage " << c.stage);
        const NoticeSpec spec = NetworkFailureNoticeFor(c.kind, c.stage);
        // Only the row whose caption comes from message 10060 gets a table. That table lacks
        // 10059, so its text still reads as an error.
        const MessageTable* table = c.caption == u"caption 10060" ? &messages : nullptr;
        EXPECT_EQ(NoticeMessageText(spec, table, -10054), c.text);
        EXPECT_EQ(NoticeCaptionText(spec, table), c.caption);
        // In these rows an empty caption means that no box caption was set at all.
        EXPECT_EQ(spec.boxed(), !c.caption.empty());
        EXPECT_EQ(spec.boxStyle, c.style);
        EXPECT_EQ(spec.exitAfter, c.exit);
    }
}

TEST(NetworkFailureNotice, MessageLookupAndErrorExtraction)
{
    const MessageTable messages{{808, u"Server busy"}};
    EXPECT_EQ(MessageMapText(&messages, 808), u"Server busy");
    // The largest 32-bit id must be printed as unsigned, not as -1.
    EXPECT_EQ(MessageMapText(&messages, 4294967295u), u"GetMsg Error 4294967295");

    const auto network = std::make_exception_ptr(LoginNetworkError(4, "Login timed out", 0));
    ASSERT_TRUE(TakeLoginNetworkError(network).has_value());
    EXPECT_EQ(TakeLoginNetworkError(network)->kind(), 4);
    // An exception of another type yields nothing instead of escaping.
    EXPECT_FALSE(TakeLoginNetworkError(std::make_exception_ptr(std::runtime_error("other"))).has_value());
    EXPECT_FALSE(TakeLoginNetworkError(nullptr).has_value());
    // A byte above 0x7F shows whether widening avoids sign extension.
    EXPECT_EQ(WidenBytes("a\xe9"), u"a\u00e9");
}

} // namespace
} // namespace native
