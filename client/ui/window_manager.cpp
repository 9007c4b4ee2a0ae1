/*
 * Keeps the registered windows in a front-to-back order and decides which one gets a press, a drag
 * or the escape key. Whether a window is open is asked of its own callback each time; sync
 * compares the answers with those of the previous sync, raises what has opened and runs the leave
 * callback of what has closed. Opening, closing, escape and press all go through sync, so changes
 * made elsewhere are noticed there. A press may start a drag, drag moves the window, and release
 * stores its place. Closed windows stay in the order and are skipped by the searches.
 */
#include "client/ui/window_manager.h"

#include <algorithm>

namespace native
{

void WindowManager::add(ManagedWindow window)
{
    // The id is copied first because it is still needed after the window has been moved from.
    const WindowId id = window.id;
    // Registering an id again replaces the description but keeps its position in the order and its
    // remembered open state. This also keeps each id in the order exactly once, which the searches
    // rely on when they use find(id) without a check.
    if (ManagedWindow* existing = findMutable(id))
    {
        *existing = std::move(window);
        return;
    }
    windows_.push_back(std::move(window));
    // A new window starts below the others: it comes up when it opens.
    order_.push_back(id);
}

// Forgets the windows without running their close or leave callbacks. The place store is kept.
void WindowManager::clear()
{
    windows_.clear();
    order_.clear();
    wasOpen_.clear();
    dragged_.reset();
}

bool WindowManager::registered(WindowId id) const
{
    return find(id) != nullptr;
}

const ManagedWindow* WindowManager::find(WindowId id) const
{
    for (const ManagedWindow& window : windows_)
        if (window.id == id)
            return &window;
    return nullptr;
}

ManagedWindow* WindowManager::findMutable(WindowId id)
{
    // The cast is sound because this method is not const, so the window found is not a const
    // object. The pointer must not be kept across add or clear, which can move or remove the
    // windows.
    return const_cast<ManagedWindow*>(std::as_const(*this).find(id));
}

bool WindowManager::openNow(const ManagedWindow& window) const
{
    // A window without an isOpen callback counts as closed.
    return window.isOpen && window.isOpen();
}

bool WindowManager::isOpen(WindowId id) const
{
    const ManagedWindow* window = find(id);
    return window != nullptr && openNow(*window);
}

void WindowManager::toTop(WindowId id)
{
    const auto at = std::find(order_.begin(), order_.end(), id);
    if (at == order_.end())
        return;
    // Moves the id to the front and shifts those ahead of it back by one, keeping their order: 3,
    // 1, 2 becomes 2, 3, 1 when 2 is raised.
    std::rotate(order_.begin(), at, at + 1);
}

void WindowManager::closed(ManagedWindow& window)
{
    // A window that closes while dragged ends the drag without storing its place or calling
    // dropped.
    if (dragged_ == window.id)
        dragged_.reset();
    if (window.leave)
        window.leave();
}

void WindowManager::sync()
{
    std::vector<WindowId> now;
    std::vector<WindowId> ids;
    ids.reserve(windows_.size());
    for (const ManagedWindow& window : windows_)
        ids.push_back(window.id);
    // Sorting makes the result independent of the order of registration. When windows 2 and 5 open
    // between two syncs, 2 is raised first and 5 after it, so 5 ends in front.
    std::sort(ids.begin(), ids.end());
    for (const WindowId id : ids)
    {
        ManagedWindow& window = *findMutable(id);
        const bool open = openNow(window);
        const bool was = std::find(wasOpen_.begin(), wasOpen_.end(), id) != wasOpen_.end();
        if (open)
        {
            now.push_back(id);
            if (!was)
                toTop(id);
        }
        else if (was)
            closed(window);
    }
    // Replaced only after the loop, since each window is compared with the state of the previous
    // sync. A second sync without changes raises nothing and calls no leave.
    wasOpen_ = std::move(now);
}

bool WindowManager::open(WindowId id)
{
    ManagedWindow* window = findMutable(id);
    if (window == nullptr)
        return false;
    if (!openNow(*window) && window->open)
        window->open();
    // Must come before the raise below, so that other windows found newly opened end up behind the
    // requested one.
    sync();
    // Opening an open window still brings it up: the player asked for it.
    if (openNow(*window))
        toTop(id);
    // The state is asked again because the open callback may leave the window closed.
    return openNow(*window);
}

bool WindowManager::close(WindowId id)
{
    ManagedWindow* window = findMutable(id);
    if (window == nullptr)
        return false;
    if (openNow(*window) && window->close)
        window->close();
    sync();
    // As in open, the result is whether the window is open now, so true means that it did not
    // close. An unknown id also gives false.
    return openNow(*window);
}

bool WindowManager::toggle(WindowId id)
{
    return isOpen(id) ? close(id) : open(id);
}

void WindowManager::raise(WindowId id)
{
    toTop(id);
}

std::optional<WindowId> WindowManager::top() const
{
    for (const WindowId id : order_)
        if (isOpen(id))
            return id;
    return std::nullopt;
}

std::optional<WindowId> WindowManager::topAt(std::int32_t x, std::int32_t y) const
{
    for (const WindowId id : order_)
    {
        const ManagedWindow& window = *find(id);
        if (!openNow(window))
            continue;
        // A covers callback decides alone, and the box is then not consulted. A window with
        // neither can never be hit, so the search goes on behind it.
        if (window.covers)
        {
            if (window.covers(x, y))
                return id;
            continue;
        }
        if (!window.box)
            continue;
        if (const std::optional<WindowBox> box = window.box(); box && box->contains(x, y))
            return id;
    }
    return std::nullopt;
}

std::optional<WindowId> WindowManager::modal() const
{
    for (const WindowId id : order_)
    {
        const ManagedWindow& window = *find(id);
        if (window.modal && openNow(window))
            return id;
    }
    return std::nullopt;
}

std::optional<WindowId> WindowManager::escapeTarget() const
{
    // An open modal window comes first even when other windows lie in front of it, and whether or
    // not its escapeCloses is set.
    if (const std::optional<WindowId> box = modal())
        return box;
    for (const WindowId id : order_)
    {
        const ManagedWindow& window = *find(id);
        if (window.escapeCloses && openNow(window))
            return id;
    }
    return std::nullopt;
}

std::optional<WindowId> WindowManager::escape()
{
    // Brings windows opened since the last sync to the front before the target is chosen.
    sync();
    const std::optional<WindowId> target = escapeTarget();
    if (target)
        close(*target);
    // Names the window that was asked to close, even if it stayed open.
    return target;
}

std::optional<WindowId> WindowManager::press(std::int32_t x, std::int32_t y)
{
    sync();
    // While a modal window is open it takes the press wherever it lands; nothing is raised and no
    // drag starts.
    if (const std::optional<WindowId> box = modal())
        return box;
    const std::optional<WindowId> hit = topAt(x, y);
    if (!hit)
        return std::nullopt;
    toTop(*hit);
    const ManagedWindow& window = *find(*hit);
    // A window with its own covers shape can be dragged only if it also says where it can be
    // gripped. The window still takes the press, so the hit is returned in each of these cases.
    if ((window.covers && !window.grips) || !window.moveTo || !window.box)
        return hit;
    const std::optional<WindowBox> found = window.box();
    if (!found)
        return hit;
    const WindowBox box = *found;
    const std::int32_t rx = x - box.x;
    const std::int32_t ry = y - box.y;
    // A grips callback replaces the title test altogether. Otherwise the press must lie above
    // titleHeight and outside the title's controls, whose boxes are relative to the window's
    // corner, like rx and ry.
    const bool onTitle =
        window.moveTo &&
        (window.grips ? window.grips(rx, ry)
                      : ry < window.titleHeight &&
                            std::none_of(window.titleControls.begin(), window.titleControls.end(),
                                         [&](const WindowBox& control) { return control.contains(rx, ry); }));
    if (onTitle)
    {
        dragged_ = *hit;
        grabX_ = rx;
        grabY_ = ry;
        if (window.dragStarted)
            window.dragStarted();
    }
    return hit;
}

bool WindowManager::drag(std::int32_t x, std::int32_t y, std::int32_t interfaceWidth,
                         std::int32_t interfaceHeight)
{
    if (!dragged_)
        return false;
    ManagedWindow* window = findMutable(*dragged_);
    // A window that has closed since the press, or has no box at the moment, ends the drag here; a
    // later release then finds nothing to store.
    const std::optional<WindowBox> box = window && openNow(*window) ? window->box() : std::nullopt;
    if (!box)
    {
        dragged_.reset();
        return false;
    }
    // The offset kept by press holds the grabbed point under the pointer. A window at 100, 50
    // pressed at 130, 60 keeps 30, 10, so a pointer at 200, 90 asks for 170, 80 before the clamp.
    window->moveTo(ClampWindowAxis(x - grabX_, box->width, interfaceWidth),
                   ClampWindowAxis(y - grabY_, box->height, interfaceHeight));
    return true;
}

std::optional<WindowId> WindowManager::release()
{
    const std::optional<WindowId> dragged = dragged_;
    // Cleared before the callbacks run, so that the drag is already over when dropped is called.
    // The place is written first, even if the pointer never moved.
    dragged_.reset();
    if (!dragged)
        return dragged;
    savePlace(*dragged);
    if (const ManagedWindow* window = find(*dragged); window != nullptr && window->dropped)
        window->dropped();
    return dragged;
}

bool WindowManager::savePlace(WindowId id)
{
    const ManagedWindow* window = find(id);
    // Only windows with a place key are stored, and only their corner is written, not their size.
    if (window == nullptr || !window->place || !window->box || !store_.write)
        return false;
    const std::optional<WindowBox> box = window->box();
    if (!box)
        return false;
    store_.write(*window->place, {box->x, box->y});
    return true;
}

std::size_t WindowManager::restorePlaces(std::int32_t interfaceWidth, std::int32_t interfaceHeight)
{
    std::size_t placed = 0;
    for (const ManagedWindow& window : windows_)
        placed += restorePlace(window.id, interfaceWidth, interfaceHeight) ? 1 : 0;
    return placed;
}

bool WindowManager::restorePlace(WindowId id, std::int32_t interfaceWidth, std::int32_t interfaceHeight)
{
    const ManagedWindow* window = find(id);
    if (window == nullptr || !store_.read || !window->place || !window->moveTo || !window->box)
        return false;
    const std::optional<WindowPoint> saved = store_.read(*window->place);
    const std::optional<WindowBox> box = window->box();
    if (!saved || !box)
        return false;
    // The saved corner is clamped to the present interface size, which may differ from the one it
    // was saved under. The window need not be open, but its box must answer, as it supplies the
    // width and height.
    window->moveTo(ClampWindowAxis(saved->first, box->width, interfaceWidth),
                   ClampWindowAxis(saved->second, box->height, interfaceHeight));
    return true;
}

} // namespace native
