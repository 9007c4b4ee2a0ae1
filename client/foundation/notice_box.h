#pragma once
// The game client's own notice box in place of the system message box: a dark, borderless,
// always-on-top window with the brand word, the caption, the wrapped message and one "OK"
// button, run modally.

#include "platform/notice_window.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform
{
class Event;
}

namespace native
{

// MessageBoxW results and the one style the box honours.
constexpr int kIdOk = 1;
constexpr std::uint32_t kMbOk = 0x0;
constexpr std::uint32_t kMbYesNo = 0x4;

// Splits text into lines of at most width / characterWidth characters at white space.
std::vector<std::u16string> WrapNoticeText(std::u16string_view text, int width = 440, int characterWidth = 8);

struct NoticeLayout
{
    int width = 0;
    int height = 0;
    platform::NoticeRect button;
};
NoticeLayout NoticeLayoutFor(std::size_t lineCount);

// Top-left corner of a window of the given size: centred on the owner's rectangle when it
// is known and has a positive width, else on the work area.
struct NoticePosition
{
    int x = 0;
    int y = 0;
    bool operator==(const NoticePosition&) const = default;
};
NoticePosition NoticeBoxPosition(const std::optional<platform::NoticeRect>& ownerRect,
                                 const platform::NoticeRect& workArea, int width, int height);

// The state of one shown box and its window procedure (hit test, painting, messages).
class NoticeBoxWindow final : public platform::NoticeWindowProcedure
{
  public:
    NoticeBoxWindow(std::u16string caption, std::vector<std::u16string> lines);

    platform::NoticeHit hitTest(int x, int y) const override;
    void paint(platform::NoticeCanvas& canvas) const override;
    Outcome handle(const platform::NoticeInput& input) override;

    const NoticeLayout& layout() const { return layout_; }
    bool hover() const { return hover_; }

  private:
    std::u16string caption_;
    std::vector<std::u16string> lines_;
    NoticeLayout layout_;
    bool hover_ = false;
};

// MessageBoxW(owner, text, caption, style) as the game shows it: always one "OK" button,
// always IDOK once the own window was shown. shown (when given) is set once the box is
// visible, or just before the fallback box opens. With no display (or the headless switch
// on) the text goes to the session log and the call returns IDOK at once.
int ShowNoticeBox(platform::NoticeOwner* owner, const char16_t* text, const char16_t* caption,
                  std::uint32_t style, platform::Event* shown);

} // namespace native
