/*
 * Lets routing tests drive a real main window without a desktop and see what it asks of its host.
 * The window is built over a headless window system and a host that logs requests, answers from
 * preset fields and keeps its screen state in a plain struct. Tests set the answers, then either
 * queue input events for the window system to deliver or call the window procedure directly, and
 * read the log afterwards. The log starts empty once the window exists, so requests made during
 * creation don't appear in it.
 */
#pragma once
// A recording input host and a headless main window for the routing tests.

#include "client/app/input_host.h"
#include "client/app/main_window.h"
#include "platform/window.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace native::testing
{

struct RecordedCall
{
    InputCall call;
    InputArgs args;
};

class RecordingHost : public InputHost
{
  public:
    ScreenState screen;
    // Calls listed here answer true and others false, except bringWindowToFront, which ignores
    // this set.
    std::set<InputCall> answerTrue;
    // Runs on every call before the answer (may change the screen or throw).
    std::function<void(InputCall, const InputArgs&)> hook;
    // Filled by call() alone; the hit tests and setters below leave no entry.
    std::vector<RecordedCall> calls;
    std::int32_t loginHit = 0;
    bool modelHit = false;
    std::int32_t serverRow = -1;
    FieldRect fields[2] = {{100, 100, 200, 120}, {100, 130, 200, 150}};
    // Calls that are ignored in the recorded order (housekeeping on every message).
    std::set<InputCall> quiet = {InputCall::syncOpenWindowOrder};
    // The window manager's answer for the topmost window under any point.
    std::optional<int> topWindow;

    bool call(InputCall which, const InputArgs& args) override
    {
        // A quiet call skips only the log: the hook still sees it and it still gets its answer.
        if (!quiet.contains(which))
        {
            calls.push_back({which, args});
        }
        // Runs after the logging, so a call whose hook throws is still in the log.
        if (hook)
        {
            hook(which, args);
        }
        // Echoes the requested flag, so raising succeeds exactly when the caller asked for it with
        // true.
        if (which == InputCall::bringWindowToFront)
        {
            return args.flag;
        }
        return answerTrue.contains(which);
    }
    ScreenState state() const override { return screen; }
    std::optional<int> topWindowAt(int, int) const override { return topWindow; }
    std::int32_t HitTestLoginScreen(int, int) override { return loginHit; }
    bool HitTestCharacterModel(int, int) override { return modelHit; }
    std::int32_t HitTestServerRow(int, int) override { return serverRow; }
    // The index must be 0 or 1, since it goes into the two-entry array unchecked.
    FieldRect LoginFieldRect(int field) override { return fields[field]; }
    // Writes into screen, so the next state() call returns the new row.
    void setServerFirstVisible(std::uint64_t row) override { screen.serverFirstVisible = row; }
    void setHighlightedServerRow(std::int32_t row) override { screen.highlightedServerRow = row; }
    bool matchesKeyAction(std::size_t action, std::uint8_t keyCode) const override
    {
        // Only these two pairings match: action 13 with 0x18 is true, but action 13 with 0x01 is
        // false.
        return (action == 19 && keyCode == 0x01) || (action == 13 && keyCode == 0x18);
    }

    std::vector<InputCall> order() const
    {
        std::vector<InputCall> out;
        for (const RecordedCall& c : calls)
        {
            out.push_back(c.call);
        }
        return out;
    }
    bool called(InputCall which) const
    {
        for (const RecordedCall& c : calls)
        {
            if (c.call == which)
            {
                return true;
            }
        }
        return false;
    }
    // Keeps call order and repeats: logged values 3, 7, 3 come back as {3, 7, 3}. A quiet call
    // gives an empty list.
    std::vector<int> values(InputCall which) const
    {
        std::vector<int> out;
        for (const RecordedCall& c : calls)
        {
            if (c.call == which)
            {
                out.push_back(c.args.value);
            }
        }
        return out;
    }
};

// Registers made-up artwork for the cursor and icon resources the window needs.
inline void RegisterTestWindowResources()
{
    platform::CursorImage image{2, 2, 0, 0, std::vector<std::uint8_t>(16, 0x80)};
    platform::RegisterCursorResource(kClientCursorResource, image);
    platform::RegisterCursorResource(3, image);
    platform::RegisterIconResource(kClientIconResource, image);
}

struct HeadlessMainWindow
{
    HeadlessMainWindow()
    {
        RegisterTestWindowResources();
        windows = platform::CreateHeadlessWindowSystem();
        main = std::make_unique<MainWindow>(*windows.system, host);
        window = main->create();
        // Must follow create(), or tests comparing order() would also see the creation calls.
        host.calls.clear();
    }
    ~HeadlessMainWindow() { main->destroy(); }

    void inject(platform::InputEvent event)
    {
        // Replaces any handle the caller set, so queued events go to this window.
        event.window = window;
        // Only queues the event; nothing handles it until the window system's pending events are
        // processed.
        windows.backend->pending.push_back(event);
    }
    void key(std::uint32_t vk, std::uint8_t scan, bool down, bool extended = false)
    {
        platform::InputEvent e;
        e.kind = platform::InputEvent::Kind::Key;
        e.virtualKey = vk;
        e.scanCode = scan;
        e.down = down;
        e.extended = extended;
        inject(e);
    }
    void press(std::uint32_t vk, std::uint8_t scan, bool extended = false)
    {
        key(vk, scan, true, extended);
        key(vk, scan, false, extended);
    }
    // Sends a mouse message straight through the window procedure (client pixels).
    platform::LResult mouse(std::uint32_t message, int x, int y, platform::WParam keys = 0)
    {
        // Bypasses the queue, so the message is handled before this returns, ahead of events still
        // pending.
        return ClientWindowProc(window, message, keys, platform::MakeMouseLParam(x, y));
    }

    // Declared before main because members are destroyed in reverse order: the window goes first,
    // while the host and window system it was built with still exist.
    RecordingHost host;
    platform::HeadlessWindows windows;
    std::unique_ptr<MainWindow> main;
    platform::WindowHandle window = 0;
};

} // namespace native::testing
