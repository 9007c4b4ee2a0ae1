/*
 * Runs the popup that picks how many of a stack an action takes. open() builds a fresh
 * QuantityEntry at the cursor, and from then until close() mouse clicks are taken by the popup,
 * even those beside it. A press on a button is remembered and acts on release over the same
 * button. Typed text stays raw until commitText() turns it into an amount within the bound. OK
 * returns a QuantityConfirmation and Cancel or Close the dropped purpose, so the caller carries
 * out the action itself.
 */
#include "client/features/trade/quantity_popup.h"

#include <algorithm>
#include <cctype>

namespace native
{
namespace
{

constexpr std::int32_t kQuantityPopupWidth = 164;
constexpr std::int32_t kQuantityPopupHeight = 100;

// All four edges count as inside, so 29 to 75 spans 47 pixels.
bool InQuantityRect(std::int32_t x, std::int32_t y, std::int32_t left, std::int32_t right, std::int32_t top,
                    std::int32_t bottom)
{
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Tests one part by itself, without regard to the others, in pixels from the popup's corner.
// kQuantityNoPart falls to the default, so a release with nothing pressed hits nothing.
bool QuantityPartContains(std::int32_t part, std::int32_t rx, std::int32_t ry)
{
    switch (part)
    {
    case kQuantityOk: return InQuantityRect(rx, ry, 29, 75, 69, 89);
    case kQuantityCancel: return InQuantityRect(rx, ry, 88, 134, 69, 89);
    case kQuantityUp: return InQuantityRect(rx, ry, 111, 133, 34, 56);
    case kQuantityDown: return InQuantityRect(rx, ry, 130, 152, 34, 56);
    case kQuantityClose: return InQuantityRect(rx, ry, 135, 157, 1, 23);
    default: return false;
    }
}

// Works on one axis. With a cursor at 1023, half 82, size 164 and viewport 1024, the far edge
// would be 1105, so the origin becomes 1024 - 164 = 860.
std::int32_t QuantityOrigin(std::int32_t cursor, std::int32_t half, std::int32_t size, std::int32_t viewport)
{
    const std::int32_t origin = cursor - half;
    if (origin < 0)
        return 0;
    if (cursor + half > viewport)
        return viewport - size;
    return origin;
}

// The leading decimal number of a text as strtol reads it (white space and a sign allowed),
// saturated far beyond any bound; 0 without digits.
std::int64_t LeadingQuantity(const std::string& text)
{
    std::size_t i = 0;
    // The cast matters: isspace is undefined for a negative char.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    // Capping after each digit keeps the product far inside 64 bits however long the text is; the
    // remaining digits are still read.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 1'000'000'000'000);
    return negative ? -value : value;
}

} // namespace

void QuantityEntry::commitText()
{
    editing = false;
    const std::int64_t value = LeadingQuantity(typedText);
    // The inner max keeps the upper limit at 1 or more, since clamp is undefined when its limits
    // cross. Text without digits reads as 0 and becomes 1.
    quantity = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 1, std::max(bound, 1)));
}

void QuantityEntry::stepUp()
{
    quantity = quantity + 1 > bound ? 1 : quantity + 1;
}

void QuantityEntry::stepDown()
{
    quantity = quantity - 1 < 1 ? bound : quantity - 1;
}

QuantityEntry MakeQuantityEntry(std::int32_t bound, std::int32_t cursorX, std::int32_t cursorY,
                                std::int32_t viewportWidth, std::int32_t viewportHeight)
{
    QuantityEntry entry;
    entry.bound = bound;
    entry.quantity = std::min(bound, 10);
    entry.originX = QuantityOrigin(cursorX, kQuantityPopupWidth / 2, kQuantityPopupWidth, viewportWidth);
    entry.originY = QuantityOrigin(cursorY, kQuantityPopupHeight / 2, kQuantityPopupHeight, viewportHeight);
    return entry;
}

QuantityPopupPart QuantityPartAt(std::int32_t rx, std::int32_t ry)
{
    // The list order settles the overlap: x 130 to 133 lies in both arrows and goes to Up, so Down
    // starts at 134 here.
    for (const std::int32_t part : {kQuantityOk, kQuantityCancel, kQuantityUp, kQuantityDown, kQuantityClose})
        if (QuantityPartContains(part, rx, ry))
            return static_cast<QuantityPopupPart>(part);
    return kQuantityNoPart;
}

bool QuantityTextFieldAt(std::int32_t rx, std::int32_t ry)
{
    return InQuantityRect(rx, ry, 25, 106, 35, 49);
}

void QuantityPopup::open(std::int32_t purpose, std::uint16_t itemAddress, std::uint8_t detail, std::int32_t bound,
                         std::int32_t cursorX, std::int32_t cursorY, std::int32_t viewportWidth,
                         std::int32_t viewportHeight)
{
    entry_ = MakeQuantityEntry(bound, cursorX, cursorY, viewportWidth, viewportHeight);
    open_ = true;
    purpose_ = purpose;
    itemAddress_ = itemAddress;
    detail_ = detail;
    // Forgetting the pressed part means a mouse button still held from before the opening triggers
    // nothing when released.
    pressedPart_ = kQuantityNoPart;
}

void QuantityPopup::close()
{
    // The purpose, item and quantity keep their last values; mouseUp() and confirm() rely on the
    // popup being shut without losing what they return.
    open_ = false;
    entry_.typedText.clear();
    entry_.editing = false;
    pressedPart_ = kQuantityNoPart;
}

bool QuantityPopup::mouseDown(std::int32_t x, std::int32_t y)
{
    if (!open_)
        return false;
    const std::int32_t rx = x - entry_.originX, ry = y - entry_.originY;
    if (QuantityTextFieldAt(rx, ry))
    {
        // The first click empties the text so that typing replaces the old input; a further click
        // while editing keeps what was typed.
        if (!entry_.editing)
        {
            entry_.editing = true;
            entry_.typedText.clear();
        }
        return true;
    }
    if (entry_.editing)
    {
        // A click elsewhere only ends the typing.
        entry_.commitText();
        // Returns before a part is recorded, so releasing this same click over OK does not
        // confirm.
        return true;
    }
    if (const QuantityPopupPart part = QuantityPartAt(rx, ry); part != kQuantityNoPart)
        pressedPart_ = part;
    // A press that hits no part is still consumed, which keeps it from the windows below.
    return true;
}

// Writes `confirmed` or `cancelled` only when that outcome occurs and otherwise leaves the
// caller's values as they were.
bool QuantityPopup::mouseUp(std::int32_t x, std::int32_t y, std::optional<QuantityConfirmation>& confirmed,
                            std::optional<std::int32_t>& cancelled)
{
    if (!open_)
        return false;
    const std::int32_t part = pressedPart_;
    pressedPart_ = kQuantityNoPart;
    // The release is tested against the pressed part's own rectangle, not through
    // QuantityPartAt(). A press on Down at x 140 released at 131 still steps down, although a
    // press at 131 would pick Up.
    if (!QuantityPartContains(part, x - entry_.originX, y - entry_.originY))
        return true;
    switch (part)
    {
    case kQuantityOk:
        confirmed = confirm(entry_.quantity);
        break;
    case kQuantityCancel:
    case kQuantityClose:
        cancelled = purpose_;
        close();
        break;
    case kQuantityUp:
        entry_.stepUp();
        break;
    case kQuantityDown:
        entry_.stepDown();
        break;
    default:
        break;
    }
    return true;
}

bool QuantityPopup::character(char16_t code)
{
    if (!open_ || !entry_.editing)
        return false;
    // Enter ends the typing but does not confirm; that still takes a click on OK.
    if (code == 13)
        entry_.commitText();
    else if (code == 8)
    {
        if (!entry_.typedText.empty())
            entry_.typedText.pop_back();
    }
    else if (code >= 32 && code <= 126 && entry_.typedText.size() < kQuantityTextLimit)
        entry_.typedText.push_back(static_cast<char>(code));
    // Characters that were not stored, such as a tenth one, count as taken too.
    return true;
}

QuantityConfirmation QuantityPopup::confirm(std::int32_t quantity)
{
    // The amount is the caller's and is not checked against the bound here.
    const QuantityConfirmation confirmation{purpose_, itemAddress_, detail_, quantity};
    close();
    return confirmation;
}

QuantityPopupView QuantityPopup::view(std::int32_t cursorX, std::int32_t cursorY) const
{
    QuantityPopupView view;
    view.open = open_;
    if (!open_)
        return view;
    view.originX = entry_.originX;
    view.originY = entry_.originY;
    view.editing = entry_.editing;
    view.typedText = entry_.typedText;
    view.quantity = entry_.quantity;
    const std::int32_t rx = cursorX - entry_.originX, ry = cursorY - entry_.originY;
    // Since parts are tested singly, both arrows show as hovered in their overlap.
    const auto state = [&](std::int32_t part)
    { return QuantityPartContains(part, rx, ry) ? (pressedPart_ == part ? 2 : 1) : 0; };
    view.okState = state(kQuantityOk);
    view.cancelState = state(kQuantityCancel);
    view.upState = state(kQuantityUp);
    view.downState = state(kQuantityDown);
    view.closeState = state(kQuantityClose);
    return view;
}

QuantityPopupDrawing QuantityPopupDrawingOf(const QuantityPopupView& view)
{
    QuantityPopupDrawing drawing;
    drawing.open = view.open;
    drawing.x = view.originX;
    drawing.y = view.originY;
    drawing.textMode = view.editing;
    drawing.text = view.typedText;
    drawing.number = view.quantity;
    drawing.okState = view.okState;
    drawing.cancelState = view.cancelState;
    drawing.plusState = view.upState;
    drawing.minusState = view.downState;
    drawing.closeState = view.closeState;
    return drawing;
}

bool QuantityPopupDrawnByDialog(std::int32_t purpose)
{
    // The range relies on the numbering of QuantityPurpose, so a purpose added or renumbered there
    // must be checked against it.
    return purpose >= 2 && purpose <= 6;
}

} // namespace native
