/*
 * Shows a notice with a single OK button in a window it paints itself, and falls back to the
 * system's message box and then to the log when that window cannot be had. ShowNoticeBox wraps the
 * text, builds a NoticeBoxWindow from the lines, centres it and hands it to
 * platform::RunNoticeWindow. The window's size and button follow from the line count, and painting
 * and input read the same layout_, so the drawn button is also the one that reacts. handle keeps
 * hover_ up to date for paint to read.
 */
#include "client/foundation/notice_box.h"

#include "client/foundation/game_text.h"
#include "client/foundation/session_log.h"
#include "platform/event.h"

#include <algorithm>

namespace native
{
namespace
{

using platform::NoticeColor;
using platform::NoticeFontSpec;
using platform::NoticeRect;

constexpr int kWindowWidth = 484;
constexpr int kBandHeight = 64;
// Used for both the layout height and the painted line step, so the text and the button below it
// move together.
constexpr int kLineHeight = 20;

constexpr NoticeFontSpec kCaptionFont{18, 600};
constexpr NoticeFontSpec kBodyFont{14, 400};
constexpr NoticeFontSpec kBrandFont{13, 700};

constexpr NoticeColor kBackground{7, 4, 5};
constexpr NoticeColor kBand{18, 10, 12};
constexpr NoticeColor kButtonFill{40, 20, 26};
constexpr NoticeColor kAccent{224, 27, 53};
constexpr NoticeColor kHover{255, 59, 82};
constexpr NoticeColor kCaptionText{244, 238, 236};
constexpr NoticeColor kBodyText{217, 206, 204};

// No-break spaces (0xA0, 0x202F) count as white space too, so a line may be broken at them.
bool IsWhiteSpace(char16_t c)
{
    switch (c)
    {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Fills lines greedily. Runs of white space shrink to one space, and a word longer than width
// stays whole on its own line. At width 9, "one two three" becomes "one two" and "three", since 7
// + 1 + 5 exceeds 9. A line of white space alone adds nothing to out.
void WrapLine(std::u16string_view line, std::size_t width, std::vector<std::u16string>& out)
{
    std::u16string current;
    bool any = false;
    std::size_t at = 0;
    while (at < line.size())
    {
        while (at < line.size() && IsWhiteSpace(line[at]))
            ++at;
        const std::size_t start = at;
        while (at < line.size() && !IsWhiteSpace(line[at]))
            ++at;
        // Only trailing white space was left, so there is no further word.
        if (at == start)
            break;
        const std::u16string_view word = line.substr(start, at - start);
        if (!any)
        {
            current.assign(word);
            any = true;
        }
        else if (current.size() + 1 + word.size() > width)
        {
            out.push_back(std::move(current));
            current.assign(word);
        }
        else
        {
            current += u' ';
            current += word;
        }
    }
    if (any)
        out.push_back(std::move(current));
}

} // namespace

// Splits at line feeds first and wraps each piece separately, so the text's own breaks survive.
// The result has at least one line.
std::vector<std::u16string> WrapNoticeText(std::u16string_view text, int width, int characterWidth)
{
    std::size_t lineWidth = 1;
    // Room for fewer than two characters, or a characterWidth of 0 or less, leaves the limit at 1,
    // which puts each word on its own line.
    if (characterWidth > 0 && width / characterWidth >= 2)
        lineWidth = static_cast<std::size_t>(width / characterWidth);
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(u'\n', start);
        std::u16string_view line = text.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        // An empty line is kept as a gap; "a\n\nb" gives three lines. WrapLine would drop it.
        if (line.empty())
            lines.emplace_back();
        else
            WrapLine(line, lineWidth, lines);
        if (end == std::u16string_view::npos)
            break;
        start = end + 1;
    }
    // Reached when the text held nothing but white space, such as a few blanks.
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

// The button starts 16 below the last text row and keeps 22 clear to the right and below. One line
// gives a height of 162 and a button from y = 106 to 140.
NoticeLayout NoticeLayoutFor(std::size_t lineCount)
{
    const int n = static_cast<int>(lineCount);
    NoticeLayout layout;
    layout.width = kWindowWidth;
    layout.height = kLineHeight * n + 142;
    layout.button = NoticeRect{352, kLineHeight * n + 86, 462, kLineHeight * n + 120};
    return layout;
}

NoticePosition NoticeBoxPosition(const std::optional<NoticeRect>& ownerRect, const NoticeRect& workArea,
                                 int width, int height)
{
    // An owner without a rectangle, or with one of no width, cannot be centred on, so the work
    // area stands in.
    const NoticeRect& area = ownerRect && ownerRect->width() > 0 ? *ownerRect : workArea;
    return NoticePosition{area.left + (area.width() - width) / 2, area.top + (area.height() - height) / 2};
}

// The count comes from the member lines_, because the parameter has already been moved from. This
// needs lines_ to be initialised before layout_.
NoticeBoxWindow::NoticeBoxWindow(std::u16string caption, std::vector<std::u16string> lines)
    : caption_(std::move(caption)), lines_(std::move(lines)), layout_(NoticeLayoutFor(lines_.size()))
{
}

platform::NoticeHit NoticeBoxWindow::hitTest(int x, int y) const
{
    if (y >= 0 && y < kBandHeight && !layout_.button.contains(x, y))
        return platform::NoticeHit::Caption;
    return platform::NoticeHit::Client;
}

// Later calls paint over earlier ones, so the order counts: background, band, accent strip, then
// text and button.
void NoticeBoxWindow::paint(platform::NoticeCanvas& canvas) const
{
    const NoticeRect client{0, 0, layout_.width, layout_.height};
    canvas.fillRect(client, kBackground);
    canvas.fillRect(NoticeRect{0, 0, layout_.width, kBandHeight}, kBand);
    canvas.fillRect(NoticeRect{0, 0, layout_.width, 3}, kAccent);

    canvas.drawText(kBrandFont, kAccent, 22, 12, u"QUILLMERE");
    canvas.drawText(kCaptionFont, kCaptionText, 22, 34, caption_);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        canvas.drawText(kBodyFont, kBodyText, 22, 70 + kLineHeight * static_cast<int>(i), lines_[i]);

    canvas.fillRect(layout_.button, kButtonFill);
    canvas.frameRect(layout_.button, hover_ ? kHover : kAccent);
    canvas.drawTextCentered(kBodyFont, hover_ ? kHover : kCaptionText, layout_.button, u"OK");

    // Drawn last so that the band and the strip do not cover the outer frame.
    canvas.frameRect(client, kAccent);
}

// Changes nothing but hover_; redrawing and closing are requests in the returned Outcome, for the
// caller to carry out.
NoticeBoxWindow::Outcome NoticeBoxWindow::handle(const platform::NoticeInput& input)
{
    using Kind = platform::NoticeInput::Kind;
    Outcome outcome;
    switch (input.kind)
    {
    case Kind::MouseMove:
    {
        const bool over = layout_.button.contains(input.x, input.y);
        // Asks for a repaint only when the pointer enters or leaves the button, not on each move.
        if (over != hover_)
        {
            hover_ = over;
            outcome.invalidate = layout_.button;
        }
        break;
    }
    case Kind::LeftButtonUp:
        outcome.destroy = layout_.button.contains(input.x, input.y);
        break;
    case Kind::KeyDown:
        outcome.destroy = input.key == platform::NoticeKey::Enter ||
                          input.key == platform::NoticeKey::Escape || input.key == platform::NoticeKey::Space;
        break;
    case Kind::Close:
        outcome.destroy = true;
        break;
    }
    return outcome;
}

// Returns kIdOk on every path, so the result does not tell whether a window, the system box or the
// log carried the notice.
int ShowNoticeBox(platform::NoticeOwner* owner, const char16_t* text, const char16_t* caption,
                  std::uint32_t style, platform::Event* shown)
{
    (void)style; // every style shows the single "OK" button
    // A string view must not be built from a null pointer, so null becomes empty text.
    const std::u16string_view textView = text != nullptr ? std::u16string_view(text) : std::u16string_view();
    const std::u16string_view captionView =
        caption != nullptr ? std::u16string_view(caption) : std::u16string_view();
    std::vector<std::u16string> lines = WrapNoticeText(textView);

    // lines is copied rather than moved because the log fallback at the end still reads it.
    NoticeBoxWindow window{std::u16string(captionView), lines};
    const NoticeLayout& layout = window.layout();
    const NoticePosition position =
        NoticeBoxPosition(owner != nullptr ? owner->windowRect() : std::nullopt, platform::PrimaryWorkArea(),
                          layout.width, layout.height);
    // An owner that was already disabled, perhaps by another notice, is left alone and is not
    // enabled afterwards.
    const bool disableOwner = owner != nullptr && owner->isEnabled();
    if (disableOwner)
        owner->setEnabled(false);
    const platform::NoticeWindowResult result =
        platform::RunNoticeWindow(platform::NoticeWindowSpec{std::u16string(captionView), position.x,
                                                             position.y, layout.width, layout.height},
                                  window, shown);
    // Runs whatever the result, before the fallbacks, so a failed window does not leave the owner
    // disabled.
    if (disableOwner)
        owner->setEnabled(true);

    if (result == platform::NoticeWindowResult::Closed)
    {
        if (owner != nullptr)
            owner->bringToForeground();
        return kIdOk;
    }
    // No window: the system's own box, and where there is no display at all the log is
    // the only place the player (or whoever reads the run) learns of the notice.
    if (shown != nullptr)
        shown->set();
    // The system box gets the unwrapped text, while the log gets the wrapped lines, one entry
    // each.
    if (platform::ShowSystemMessageBox(captionView, textView))
        return kIdOk;
    LogPrintf("notice box (no display): %s", WideToUtf8(captionView).c_str());
    for (const std::u16string& line : lines)
        LogPrintf("notice box (no display): | %s", WideToUtf8(line).c_str());
    return kIdOk;
}

} // namespace native
