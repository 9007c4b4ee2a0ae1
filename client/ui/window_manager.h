#pragma once
// The one owner of the world's windows: which are open, which lies on top, which takes a press,
// which one Escape closes, which one the pointer drags and where each was left. Every window is
// registered once with the few calls the manager needs (is it open, open it, close it, where is
// it, move it, forget the pointer); the windows keep their own drawing and their own controls.
//
// The order rule: a window that opens comes to the top; of windows found open in the same look
// the higher id ends on top; a press brings the window under the pointer to the top, the others
// keeping their order.

#include "client/settings/window_layout.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace native
{

using WindowId = std::uint16_t;

// A rectangle in interface pixels; it holds a point on its left and top edges and inside.
struct WindowBox
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool contains(std::int32_t px, std::int32_t py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// Where a window's place is kept between runs (the interface layout's two keys).
struct WindowPlaceKeys
{
    std::u16string x;
    std::u16string y;
};

struct ManagedWindow
{
    WindowId id = 0;
    std::string name;
    std::function<bool()> isOpen;
    // Opening and closing run the window's own actions (their sounds, their requests); either
    // may be left empty for a window that is only ever closed, or only opened, from here.
    std::function<void()> open;
    std::function<void()> close;
    // Where the window is now; none while it has no place (a window the pointer does not reach).
    std::function<std::optional<WindowBox>()> box;
    // A window of several separate parts (the NPC's windows, the effect bar's icons) tells which
    // points lie on it; set, it stands in for the box when the pointer is looked up. Such a
    // window is dragged from here only where it tells it is gripped (below), its box then being
    // the place that is moved and kept.
    std::function<bool(std::int32_t x, std::int32_t y)> covers;
    // The strip along the window's top (this many pixels high) that drags it, and the parts of
    // the strip that are controls of the window (its close button) and so never start a drag.
    std::int32_t titleHeight = 0;
    std::vector<WindowBox> titleControls; // relative to the window
    // A window that is dragged by more than a strip (its header and its bare body, say) tells
    // where a press grips it, relative to the window; set, it stands in for the strip above.
    std::function<bool(std::int32_t x, std::int32_t y)> grips;
    // Moves the window's top-left corner; a window without it never moves.
    std::function<void(std::int32_t x, std::int32_t y)> moveTo;
    // Told when the pointer starts carrying the window and when it lets the window go (its new
    // place already kept).
    std::function<void()> dragStarted;
    std::function<void()> dropped;
    bool escapeCloses = true;
    // A modal box: Escape closes it before any window, and while it is up no press reaches
    // the windows under it.
    bool modal = false;
    std::optional<WindowPlaceKeys> place;
    // Forgets the pointer: hover marks, pressed controls and tooltips, so that nothing of the
    // window stays on screen after it closes.
    std::function<void()> leave;
};

// Reads and writes the saved places (the interface layout of the running size, in the game);
// a test keeps them in memory.
struct WindowPlaceStore
{
    std::function<std::optional<WindowPoint>(const WindowPlaceKeys&)> read;
    std::function<void(const WindowPlaceKeys&, WindowPoint)> write;
};

class WindowManager
{
  public:
    // A second window of the same id replaces the first.
    void add(ManagedWindow window);
    void clear();
    bool registered(WindowId id) const;
    const ManagedWindow* find(WindowId id) const;
    bool isOpen(WindowId id) const;

    // Reads every window's open flag: windows open now and not at the last look come to the
    // top (in id order); windows closed since then end their drag and forget the pointer.
    void sync();

    // The window's own actions, then a look at the flags. Returns whether the window is open.
    bool open(WindowId id);
    bool close(WindowId id);
    bool toggle(WindowId id);
    // Moves the window to the top (the others keep their order).
    void raise(WindowId id);

    // Registered ids, topmost first, open or not.
    const std::vector<WindowId>& order() const { return order_; }
    std::optional<WindowId> top() const;
    // The topmost open window whose box holds the point.
    std::optional<WindowId> topAt(std::int32_t x, std::int32_t y) const;
    // The open modal box, if any: while it is up a press is the box's alone.
    std::optional<WindowId> modal() const;
    // The topmost open window Escape may close, the modal box first.
    std::optional<WindowId> escapeTarget() const;
    // Escape: closes the modal box, else the topmost window Escape closes; none when no window
    // took it (the caller then does what Escape does with nothing open).
    std::optional<WindowId> escape();

    // A left press: the topmost open window under the pointer comes to the top; on its title
    // strip (not on a title control) a movable window starts to follow the pointer. Returns the
    // window that takes the press; while a modal box is up that is the box whatever the point.
    std::optional<WindowId> press(std::int32_t x, std::int32_t y);
    bool dragging() const { return dragged_.has_value(); }
    std::optional<WindowId> draggedWindow() const { return dragged_; }
    // Pointer move during a drag: the window follows, kept inside the interface (the layout's
    // clamp rule). False when no drag runs.
    bool drag(std::int32_t x, std::int32_t y, std::int32_t interfaceWidth, std::int32_t interfaceHeight);
    // Button up: ends the drag and keeps the window's new place in the store. The dragged
    // window, if any.
    std::optional<WindowId> release();

    void setPlaceStore(WindowPlaceStore store) { store_ = std::move(store); }
    // Puts every window with a saved place there, kept inside the interface. Returns how many
    // were placed.
    std::size_t restorePlaces(std::int32_t interfaceWidth, std::int32_t interfaceHeight);
    // The same for one window (one that set itself back to its default place, say).
    bool restorePlace(WindowId id, std::int32_t interfaceWidth, std::int32_t interfaceHeight);
    // Writes the window's current place (when it has keys and a box).
    bool savePlace(WindowId id);

  private:
    ManagedWindow* findMutable(WindowId id);
    bool openNow(const ManagedWindow& window) const;
    void toTop(WindowId id);
    void closed(ManagedWindow& window);

    std::vector<ManagedWindow> windows_;
    std::vector<WindowId> order_; // topmost first
    std::vector<WindowId> wasOpen_;
    std::optional<WindowId> dragged_;
    std::int32_t grabX_ = 0;
    std::int32_t grabY_ = 0;
    WindowPlaceStore store_;
};

} // namespace native
