#pragma once
// The help pages' fixed data: six categories with their topics, which help images a page
// shows and how a scrolled page is cut from them, the category icons, the topic buttons and
// the page's scroll bar. A bad index is the caller's mistake and throws std::out_of_range.

#include <cstdint>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::uint64_t kHelpCategoryCount = 6;

struct HelpSelection
{
    std::uint64_t category = 0;
    std::uint64_t topic = 0;
    std::uint64_t scroll = 0;
    bool categorySet = false;

    void selectTopic(std::uint64_t topic);
};

struct HelpImagePiece
{
    std::uint64_t image = 0;
    std::int32_t sourceX = 0;
    std::int32_t width = 0;
    std::int32_t targetY = 0;
    bool operator==(const HelpImagePiece&) const = default;
};

struct HelpTopicButton
{
    std::int32_t left = 0;
    std::int32_t width = 0;
};

std::uint64_t HelpTopicCount(std::uint64_t category);
void SelectHelpCategory(HelpSelection& selection, std::uint64_t category);
std::pair<std::int32_t, std::int32_t> HelpCategoryIconSource(std::uint64_t category, std::int32_t state);
std::int32_t HelpPageHeight(std::uint64_t category, std::uint64_t topic);
std::int32_t HelpImageWidth(std::uint64_t image);
std::int32_t HelpCategoryWidth(std::uint64_t category);
std::uint64_t HelpTopicIndex(std::uint64_t category, std::uint64_t topic);
std::uint64_t HelpCategoryColumn(std::uint64_t category);
const std::vector<HelpTopicButton>& HelpTopicButtons(std::uint64_t category);
std::vector<HelpImagePiece> HelpPageImages(std::uint64_t category, std::uint64_t topic, float scrollX);

// The page's scroll bar: 0 outside, 1 up arrow, 2 down arrow, 3 thumb, 4 track.
std::int32_t HelpScrollBarHit(std::int32_t contentRows, float fraction, std::int32_t thumbLength, std::int32_t x,
                              std::int32_t y);
std::int32_t HelpThumbOffset(std::int32_t contentRows, float fraction, std::int32_t thumbLength);
std::int32_t HelpThumbSizeFactor(std::int32_t contentRows);
std::int32_t HelpWheelSteps(std::int32_t wheelDelta);

// The guide page's scroll model as the options window draws and moves it: the page scrolls
// over its content less the 200-row view; the thumb is 194 long on a page that does not
// scroll and never shorter than a fifth of the 194-pixel track.
std::int32_t HelpScrollRange(std::uint64_t category, std::uint64_t topic);
std::int32_t HelpThumbLength(std::int32_t range);
// A click on the track moves a fifth of the range (at least a pixel) toward the pointer.
std::int32_t HelpTrackStep(std::int32_t range);
// The wheel moves the page by the delta over -7.8 pixels, at least one in the wheel's direction.
std::int32_t HelpWheelPixels(std::int32_t wheelDelta);

} // namespace native
