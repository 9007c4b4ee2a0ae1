/*
 * Passes one input call to the matching method of the item windows and returns its answer, so the
 * caller learns whether the input was used; calls meant for other windows give false.
 */
#include "client/app/item_window_input.h"

#include "platform/window.h"

namespace native
{

bool ItemWindowInput(ItemWindows& items, InputCall which, const InputArgs& args)
{
    switch (which)
    {
    case InputCall::bagMouseDown:
        return items.mouseDown(args.x, args.y);
    case InputCall::bagMouseUp:
        return items.mouseUp(args.x, args.y);
    case InputCall::bagRightDown:
        return items.rightDown(args.x, args.y);
    case InputCall::itemInfoMouseDown:
        return items.infoMouseDown(args.x, args.y);
    case InputCall::itemInfoMouseUp:
        return items.infoMouseUp(args.x, args.y);
    case InputCall::itemInfoWheel:
        return items.infoWheel(args.x, args.y, args.delta);
    case InputCall::bagKeyMessage:
        // A call without a message counts as unused; a key-up reaches the search as false.
        return args.message != nullptr &&
               items.searchKeyMessage(args.message->message == platform::WM_KEYDOWN, args.virtualKey);
    case InputCall::bagCharInput:
        return items.searchCharacter(args.character);
    case InputCall::ResetInventoryModalFlag:
        // The reset uses up no input, hence false.
        items.resetModalFlag();
        return false;
    default:
        return false;
    }
}

} // namespace native
