#pragma once
// The records of the crafting and automation panels: the auto reroll panel under the Recreate
// window, the recipe list beside the Rizudiv Adaduv window and the Item Automation window, and
// the world's search box drawn with them. The item code fills them each frame; the drawing only
// reads them. A closed record draws nothing.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace native
{

struct AutoRerollView
{
    bool open = false;
    bool running = false;
    bool canStart = false;
    std::int32_t x = 0, y = 0;
    std::int32_t mouseX = -1, mouseY = -1;
    std::array<std::u16string, 9> statLabels;
    std::array<std::uint8_t, 9> statTargets{};
    std::uint32_t maxAttempts = 0;
    std::uint32_t totalMinimum = 0;
    std::u16string status;
    bool operator==(const AutoRerollView&) const = default;
};

struct RecipeRowView
{
    std::u16string name;
    bool favourite = false;
    bool selected = false;
    bool operator==(const RecipeRowView&) const = default;
};

struct RecipeIngredientView
{
    std::u16string name;
    std::uint32_t first = 0, second = 0;
    bool enough = false;
    bool operator==(const RecipeIngredientView&) const = default;
};

struct RecipeListView
{
    bool open = false;
    bool running = false;
    bool canCraft = false;
    std::int32_t x = 0, y = 0;
    std::int32_t mouseX = -1, mouseY = -1;
    std::int32_t category = 0;
    std::vector<std::u16string> categories;
    std::vector<RecipeRowView> recipes;
    std::vector<RecipeIngredientView> ingredients;
    std::int32_t moreIngredients = 0;
    std::u16string resultLine;
    std::u16string costLine;
    std::u16string status;
    bool operator==(const RecipeListView&) const = default;
};

struct AutomationRowView
{
    std::u16string label, value;
    bool adjustable = false;
    bool operator==(const AutomationRowView&) const = default;
};

struct ItemAutomationView
{
    bool shown = false;
    bool running = false;
    bool mainButtonEnabled = false;
    bool presetsShown = false;
    std::int32_t x = 0, y = 0;
    std::int32_t mouseX = -1, mouseY = -1;
    std::u16string title, subtitle;
    std::u16string mainButtonLabel = u"Start";
    std::vector<AutomationRowView> rows;
    std::vector<std::u16string> reportLines;
    std::u16string note;
    bool highlightLastLine = false;
    bool operator==(const ItemAutomationView&) const = default;
};

} // namespace native
