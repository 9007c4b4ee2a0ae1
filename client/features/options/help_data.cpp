/*
 * Holds the fixed layout of the help window: which images each topic shows, where its buttons and
 * icons lie, and how its scroll bar is measured. Category and topic numbers are range-checked
 * before they index a table, and a bad one throws std::out_of_range. Scrolling starts from the
 * page height: HelpScrollRange subtracts the 200 visible pixels, and that range feeds the thumb
 * length and track step. Apart from the selection passed in by the caller, nothing here changes
 * state.
 */
#include "client/features/options/help_data.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace native
{
namespace
{

// Must agree with the number of entries per category in HelpTopicButtons and with the image
// numbering in HelpPageImageList.
constexpr std::array<std::uint64_t, kHelpCategoryCount> kHelpTopicCounts = {7, 4, 9, 1, 1, 1};

void CheckHelpCategory(std::uint64_t category)
{
    if (category >= kHelpCategoryCount)
        throw std::out_of_range("Invalid original help category");
}

void CheckHelpTopic(std::uint64_t category, std::uint64_t topic)
{
    // The category has to be checked first because it indexes the count table on the next line.
    CheckHelpCategory(category);
    if (topic >= kHelpTopicCounts[category])
        throw std::out_of_range("Invalid original help topic");
}

void CheckHelpImage(std::uint64_t image)
{
    if (image > 23)
        throw std::out_of_range("Invalid original help image");
}

// Images are numbered straight through the categories: 0 to 7 for category 0, 8 to 11 for category
// 1, 12 to 20 for category 2, and 21 to 23 for the last three. Topic 3 of category 0 takes two
// images, so the topics after it are shifted by one: topic 4 shows image 5.
std::vector<std::uint64_t> HelpPageImageList(std::uint64_t category, std::uint64_t topic)
{
    CheckHelpTopic(category, topic);
    if (category == 0)
    {
        if (topic <= 2)
            return {topic};
        if (topic == 3)
            return {3, 4};
        return {topic + 1};
    }
    if (category == 1)
        return {topic + 8};
    if (category == 2)
        return {topic + 12};
    return {category + 18};
}

} // namespace

void HelpSelection::selectTopic(std::uint64_t newTopic)
{
    // Checked against the current category before anything is written, so a rejected topic leaves
    // the selection as it was.
    CheckHelpTopic(category, newTopic);
    topic = newTopic;
    scroll = 0;
}

std::uint64_t HelpTopicCount(std::uint64_t category)
{
    CheckHelpCategory(category);
    return kHelpTopicCounts[category];
}

void SelectHelpCategory(HelpSelection& selection, std::uint64_t category)
{
    CheckHelpCategory(category);
    selection.category = category;
    selection.categorySet = true;
    // Topic 0 exists in each category, while the old topic number might be out of range in the new
    // one.
    selection.topic = 0;
    selection.scroll = 0;
}

// Icons sit in a grid of 128-pixel cells, three to a row, with the states stacked 32 pixels apart
// inside a cell. States 1 and 3 share a picture. Category 4 in state 2 gives x = 128 and y = 128 +
// 64 = 192.
std::pair<std::int32_t, std::int32_t> HelpCategoryIconSource(std::uint64_t category, std::int32_t state)
{
    CheckHelpCategory(category);
    const std::int32_t s = (state == 1 || state == 3) ? 1 : state == 2 ? 2 : 0;
    const auto c = static_cast<std::int32_t>(category);
    return {(c % 3) * 128, (c / 3) * 128 + s * 32};
}

std::int32_t HelpPageHeight(std::uint64_t category, std::uint64_t topic)
{
    CheckHelpTopic(category, topic);
    if (category == 0)
        return topic == 3 ? 600 : 400;
    return 200;
}

std::int32_t HelpImageWidth(std::uint64_t image)
{
    CheckHelpImage(image);
    return image <= 7 ? 512 : 256;
}

std::int32_t HelpCategoryWidth(std::uint64_t category)
{
    CheckHelpCategory(category);
    return category == 0 ? 256 : category == 2 ? 512 : 128;
}

// Categories 3 to 5 have one topic each and share column 3 (see HelpCategoryColumn), so their
// place in that column, 0 to 2, serves as the index.
std::uint64_t HelpTopicIndex(std::uint64_t category, std::uint64_t topic)
{
    CheckHelpTopic(category, topic);
    return category >= 3 ? category - 3 : topic;
}

std::uint64_t HelpCategoryColumn(std::uint64_t category)
{
    CheckHelpCategory(category);
    return category >= 4 ? 3 : category;
}

const std::vector<HelpTopicButton>& HelpTopicButtons(std::uint64_t category)
{
    CheckHelpCategory(category);
    // Built once on first use, so the returned reference stays valid between calls.
    static const std::array<std::vector<HelpTopicButton>, kHelpCategoryCount> buttons = {{
        {{54, 30}, {95, 27}, {134, 60}, {206, 27}, {248, 60}, {323, 38}, {373, 27}},
        {{95, 39}, {147, 63}, {222, 65}, {298, 52}},
        {{27, 36}, {69, 36}, {112, 37}, {156, 35}, {200, 35}, {243, 38}, {287, 37}, {329, 36}, {373, 47}},
        {{192, 62}},
        {{192, 62}},
        {{192, 62}},
    }};
    return buttons[category];
}

// Cuts a 200-pixel window out of the topic's images laid end to end, each 512 wide. For topic 3 at
// scroll 400, the first piece takes 112 pixels from offset 400 and the second takes 88 from offset
// 0, placed at 112. Other categories ignore the scroll and return their one image whole.
std::vector<HelpImagePiece> HelpPageImages(std::uint64_t category, std::uint64_t topic, float scrollX)
{
    const std::vector<std::uint64_t> images = HelpPageImageList(category, topic);
    if (category != 0)
        return {HelpImagePiece{images[0], 0, HelpImageWidth(images[0]), 0}};
    const std::int32_t b = scrollX > 0.0f ? static_cast<std::int32_t>(scrollX) : 0;
    const std::int32_t first = b / 512;
    std::int32_t offset = b % 512;
    std::vector<HelpImagePiece> pieces;
    std::int32_t filled = 0;
    for (std::int32_t k = 0; filled < 200; ++k)
    {
        const std::int32_t index = first + k;
        // Scrolling past the last image ends the loop early, so the pieces may cover less than 200
        // pixels or be missing altogether.
        if (index >= static_cast<std::int32_t>(images.size()))
            break;
        const std::int32_t width = k == 0 ? std::min(512 - offset, 200) : 200 - filled;
        pieces.push_back(HelpImagePiece{images[static_cast<std::size_t>(index)], offset, width, filled});
        filled += width;
        offset = 0;
    }
    return pieces;
}

// Here fraction runs from 0 to contentRows, not from 0 to 1. At the full value the offset is 213 -
// thumbLength, so the thumb ends where the lower button begins.
std::int32_t HelpThumbOffset(std::int32_t contentRows, float fraction, std::int32_t thumbLength)
{
    if (contentRows <= 0)
        return 19;
    return 19 + static_cast<std::int32_t>(static_cast<float>(194 - thumbLength) * fraction /
                                          static_cast<float>(contentRows));
}

// Returns 0 for a miss, 1 for the top button, 2 for the bottom one, 3 for the thumb and 4 for the
// track. Code 4 does not say which side of the thumb was hit.
std::int32_t HelpScrollBarHit(std::int32_t contentRows, float fraction, std::int32_t thumbLength, std::int32_t x,
                              std::int32_t y)
{
    if (x < 427 || x > 439 || y < 131 || y > 362 || contentRows <= 0)
        return 0;
    if (y < 150)
        return 1;
    if (y >= 344)
        return 2;
    const std::int32_t t = HelpThumbOffset(contentRows, fraction, thumbLength);
    if (y >= 131 + t && y <= 131 + t + thumbLength)
        return 3;
    return 4;
}

std::int32_t HelpThumbSizeFactor(std::int32_t contentRows)
{
    return std::max(1, contentRows / 5);
}

// The sign is reversed and the result cut toward zero: a delta of 120 gives -15, and one from -7
// to 7 gives 0.
std::int32_t HelpWheelSteps(std::int32_t wheelDelta)
{
    return static_cast<std::int32_t>(static_cast<double>(wheelDelta) / -7.8);
}

std::int32_t HelpScrollRange(std::uint64_t category, std::uint64_t topic)
{
    return std::max(HelpPageHeight(category, topic) - 200, 0);
}

// Shrinks by four pixels per pixel of range down to a fifth of the track. Range 0 fills all 194
// pixels; ranges 200 and 400 both give 38.
std::int32_t HelpThumbLength(std::int32_t range)
{
    return static_cast<std::int32_t>(std::max(0.2 * 194.0, 194.0 - 4.0 * static_cast<double>(range)));
}

std::int32_t HelpTrackStep(std::int32_t range)
{
    return std::max(range / 5, 1);
}

std::int32_t HelpWheelPixels(std::int32_t wheelDelta)
{
    const std::int32_t pixels = HelpWheelSteps(wheelDelta);
    if (pixels != 0 || wheelDelta == 0)
        return pixels;
    // Small deltas that round to no steps still move one pixel, so a delta of 5 gives -1.
    return wheelDelta > 0 ? -1 : 1;
}

} // namespace native
