/*
 * A start-up notice goes out twice: first as a flushed console line, then as a box whose text and
 * caption are converted to wide strings. The icon picks both the console stream and the box's
 * style bits.
 */
#include "client/app/startup_notice.h"

#include "client/foundation/game_text.h"
#include "client/foundation/notice_box.h"

#include <cstdio>

namespace native
{

void PrintStartupNotice(std::string_view utf8Text, NoticeIcon icon)
{
    std::FILE* stream = icon == NoticeIcon::Error ? stderr : stdout;
    std::fwrite(utf8Text.data(), 1, utf8Text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void ShowStartupNotice(std::string_view utf8Text, std::string_view utf8Caption, NoticeIcon icon)
{
    PrintStartupNotice(utf8Text, icon);
    // Named locals keep the converted strings alive while the box uses their raw pointers.
    const std::u16string text = Utf8ToWideText(utf8Text);
    const std::u16string caption = Utf8ToWideText(utf8Caption);
    ShowNoticeBox(nullptr, text.c_str(), caption.c_str(), NoticeStyle(icon), nullptr);
}

std::uint32_t NoticeStyle(NoticeIcon icon)
{
    switch (icon)
    {
    case NoticeIcon::Information:
        return kMbIconInformation;
    case NoticeIcon::Error:
        return kMbIconError;
    case NoticeIcon::None:
        break;
    }
    return kMbOk;
}

} // namespace native
