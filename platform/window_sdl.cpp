// The SDL2 backend of the window system.

#include "platform/codepage.h"
#include "platform/notice_window.h"
#include "platform/window.h"

#include "platform/sdl_library.h"
#include "platform/window_x11.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace platform
{
namespace
{

// SDL's text events are valid UTF-8.
std::u16string Utf16(const char* text)
{
    // Decodes one UTF-8 sequence per turn and writes it as one or two UTF-16 units. The input must
    // end in a zero byte, since that is the only stop. Empty text gives an empty string.
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0)
    {
        char32_t c = *p;
        // The lead byte alone says how many continuation bytes follow, and the mask on the next
        // line strips its length bits. For 0xF0 that is three more bytes and a mask of 0x07, which
        // leaves the top three bits of the code point.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        ++p;
        // The loop also stops at a byte that is not a continuation byte. The terminating zero is
        // such a byte, so a sequence cut short at the end of the text does not carry the read past
        // it.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p)
        {
            c = (c << 6) | (*p & 0x3F);
        }
        // Code points above 0xFFFF need a surrogate pair. For U+1F600 the remainder is 0xF600: its
        // upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// What a key event needs to name a key: the virtual key, plus the set-1 scan code and the extended
// flag. The last two together tell apart keys that share a virtual key or a scan code, such as the
// two Enter keys or Up and numpad 8.
struct KeyCode
{
    std::uint32_t virtualKey;
    std::uint8_t scanCode;
    bool extended;
};

// USB-style SDL scan codes to virtual keys and keyboard scan codes (set 1).
bool MapKey(SDL_Scancode code, KeyCode& key)
{
    // SDL numbers the letters consecutively from A to Z, while set-1 codes follow the rows of the
    // keyboard, so the scan code has to come from a table in alphabetical order. Q is index 16 and
    // gives the virtual key 'Q' with scan code 0x10.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
    {
        static constexpr std::uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        const int index = code - SDL_SCANCODE_A;
        key = {static_cast<std::uint32_t>('A' + index), kLetters[index], false};
        return true;
    }
    // SDL puts 0 after 9, which is also the order of the set-1 codes. The key 1 has index 0 and
    // scan code 0x02; the key 0 has index 9 and scan code 0x0B. Only the virtual key needs a
    // special case, because the character '0' comes before '1'.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0)
    {
        const int index = code - SDL_SCANCODE_1; // 1..9, then 0
        key = {static_cast<std::uint32_t>(index == 9 ? '0' : '1' + index),
               static_cast<std::uint8_t>(0x02 + index), false};
        return true;
    }
    // Only F1 to F10 have consecutive set-1 codes, 0x3B to 0x44. F11 and F12 continue at 0x57 and
    // 0x58, so they have entries of their own in the map below.
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
    {
        const int index = code - SDL_SCANCODE_F1;
        key = {VK_F1 + index, static_cast<std::uint8_t>(0x3B + index), false};
        return true;
    }
    // Built on the first call that gets this far and kept for the life of the process. The third
    // value is the extended flag: 0x48 without it is numpad 8 and with it is Up. Right Control and
    // right Alt differ from the left keys by that flag alone, while right Shift has its own scan
    // code and is not extended. VirtualKeyForScanCode inverts these values, so two entries must
    // not share both scan code and flag.
    static const std::map<SDL_Scancode, KeyCode> kOthers = {
        {SDL_SCANCODE_RETURN, {VK_RETURN, 0x1C, false}},
        {SDL_SCANCODE_ESCAPE, {VK_ESCAPE, 0x01, false}},
        {SDL_SCANCODE_BACKSPACE, {VK_BACK, 0x0E, false}},
        {SDL_SCANCODE_TAB, {VK_TAB, 0x0F, false}},
        {SDL_SCANCODE_SPACE, {VK_SPACE, 0x39, false}},
        {SDL_SCANCODE_MINUS, {0xBD, 0x0C, false}},
        {SDL_SCANCODE_EQUALS, {0xBB, 0x0D, false}},
        {SDL_SCANCODE_LEFTBRACKET, {0xDB, 0x1A, false}},
        {SDL_SCANCODE_RIGHTBRACKET, {0xDD, 0x1B, false}},
        {SDL_SCANCODE_BACKSLASH, {0xDC, 0x2B, false}},
        {SDL_SCANCODE_SEMICOLON, {0xBA, 0x27, false}},
        {SDL_SCANCODE_APOSTROPHE, {0xDE, 0x28, false}},
        {SDL_SCANCODE_GRAVE, {0xC0, 0x29, false}},
        {SDL_SCANCODE_COMMA, {0xBC, 0x33, false}},
        {SDL_SCANCODE_PERIOD, {0xBE, 0x34, false}},
        {SDL_SCANCODE_SLASH, {0xBF, 0x35, false}},
        {SDL_SCANCODE_CAPSLOCK, {0x14, 0x3A, false}},
        {SDL_SCANCODE_F11, {VK_F11, 0x57, false}},
        {SDL_SCANCODE_F12, {VK_F12, 0x58, false}},
        {SDL_SCANCODE_PRINTSCREEN, {VK_SNAPSHOT, 0x37, true}},
        {SDL_SCANCODE_SCROLLLOCK, {0x91, 0x46, false}},
        {SDL_SCANCODE_PAUSE, {VK_PAUSE, 0x45, true}},
        {SDL_SCANCODE_INSERT, {VK_INSERT, 0x52, true}},
        {SDL_SCANCODE_HOME, {VK_HOME, 0x47, true}},
        {SDL_SCANCODE_PAGEUP, {VK_PRIOR, 0x49, true}},
        {SDL_SCANCODE_DELETE, {VK_DELETE, 0x53, true}},
        {SDL_SCANCODE_END, {VK_END, 0x4F, true}},
        {SDL_SCANCODE_PAGEDOWN, {VK_NEXT, 0x51, true}},
        {SDL_SCANCODE_RIGHT, {VK_RIGHT, 0x4D, true}},
        {SDL_SCANCODE_LEFT, {VK_LEFT, 0x4B, true}},
        {SDL_SCANCODE_DOWN, {VK_DOWN, 0x50, true}},
        {SDL_SCANCODE_UP, {VK_UP, 0x48, true}},
        {SDL_SCANCODE_NUMLOCKCLEAR, {0x90, 0x45, false}},
        {SDL_SCANCODE_KP_DIVIDE, {0x6F, 0x35, true}},
        {SDL_SCANCODE_KP_MULTIPLY, {0x6A, 0x37, false}},
        {SDL_SCANCODE_KP_MINUS, {0x6D, 0x4A, false}},
        {SDL_SCANCODE_KP_PLUS, {0x6B, 0x4E, false}},
        {SDL_SCANCODE_KP_ENTER, {VK_RETURN, 0x1C, true}},
        {SDL_SCANCODE_KP_1, {VK_NUMPAD0 + 1, 0x4F, false}},
        {SDL_SCANCODE_KP_2, {VK_NUMPAD0 + 2, 0x50, false}},
        {SDL_SCANCODE_KP_3, {VK_NUMPAD0 + 3, 0x51, false}},
        {SDL_SCANCODE_KP_4, {VK_NUMPAD0 + 4, 0x4B, false}},
        {SDL_SCANCODE_KP_5, {VK_NUMPAD0 + 5, 0x4C, false}},
        {SDL_SCANCODE_KP_6, {VK_NUMPAD0 + 6, 0x4D, false}},
        {SDL_SCANCODE_KP_7, {VK_NUMPAD0 + 7, 0x47, false}},
        {SDL_SCANCODE_KP_8, {VK_NUMPAD0 + 8, 0x48, false}},
        {SDL_SCANCODE_KP_9, {VK_NUMPAD0 + 9, 0x49, false}},
        {SDL_SCANCODE_KP_0, {VK_NUMPAD0, 0x52, false}},
        {SDL_SCANCODE_KP_PERIOD, {0x6E, 0x53, false}},
        {SDL_SCANCODE_NONUSBACKSLASH, {0xE2, 0x56, false}},
        {SDL_SCANCODE_LCTRL, {VK_CONTROL, 0x1D, false}},
        {SDL_SCANCODE_LSHIFT, {VK_SHIFT, 0x2A, false}},
        {SDL_SCANCODE_LALT, {VK_MENU, 0x38, false}},
        {SDL_SCANCODE_RCTRL, {VK_CONTROL, 0x1D, true}},
        {SDL_SCANCODE_RSHIFT, {VK_SHIFT, 0x36, false}},
        {SDL_SCANCODE_RALT, {VK_MENU, 0x38, true}},
    };
    const auto it = kOthers.find(code);
    // A key without an entry leaves the caller's KeyCode untouched. translate then drops the
    // event, and keyHeldNow goes on to the next code.
    if (it == kOthers.end())
    {
        return false;
    }
    key = it->second;
    return true;
}

// "\\.\DISPLAYn" names SDL display n - 1.
int DisplayIndex(std::u16string_view name)
{
    constexpr std::u16string_view kPrefix = u"\\\\.\\DISPLAY";
    // The name must have something after the prefix; the bare prefix is refused like any foreign
    // name. A result of -1 means that no such display exists now, and the callers test for it
    // before they use the index.
    if (name.substr(0, kPrefix.size()) != kPrefix || name.size() == kPrefix.size())
    {
        return -1;
    }
    int number = 0;
    for (const char16_t c : name.substr(kPrefix.size()))
    {
        // The limit is tested before the next digit is added, so number is at most 1000 when it is
        // multiplied and cannot overflow, however many digits the name has.
        if (c < u'0' || c > u'9' || number > 1000)
        {
            return -1;
        }
        number = number * 10 + (c - u'0');
    }
    // The display count is asked for on each call, so a name stops resolving once its display has
    // gone. With two displays, DISPLAY2 gives index 1, while DISPLAY0 and DISPLAY3 give -1.
    return number >= 1 && number <= sdl::Sdl().GetNumVideoDisplays() ? number - 1 : -1;
}

// Lets a unique_ptr hand its surface back to SDL, through the same function table that created it.
struct SurfaceDeleter
{
    void operator()(SDL_Surface* surface) const { sdl::Sdl().FreeSurface(surface); }
};

// Copies a cursor or icon image into a new SDL surface that the caller owns. It returns null for
// an image without area, for one whose byte count is not width * height * 4, and when SDL cannot
// make the surface. A 2 x 2 image must have exactly 16 bytes.
std::unique_ptr<SDL_Surface, SurfaceDeleter> SurfaceOf(const CursorImage& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    {
        return nullptr;
    }
    // RGBA32 is SDL's name for the bytes R, G, B, A in memory order whatever the byte order of the
    // machine, so the rows can be copied without swapping.
    SDL_Surface* surface =
        sdl::Sdl().CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr)
    {
        return nullptr;
    }
    // Rows are copied one at a time because SDL may pad them: pitch is the distance in bytes
    // between rows of the surface and can be larger than width * 4, while the source rows are
    // packed.
    for (int row = 0; row < image.height; ++row)
    {
        std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + row * surface->pitch,
                    image.rgba.data() + static_cast<std::size_t>(row) * image.width * 4,
                    static_cast<std::size_t>(image.width) * 4);
    }
    return std::unique_ptr<SDL_Surface, SurfaceDeleter>(surface);
}

// Carries the window system's requests to SDL and SDL's events back. A window is known above by
// its WindowHandle and in SDL by pointer and numeric id; the two maps join them. Requests look up
// the pointer, and poll turns each SDL event into an InputEvent for the handle its id belongs to.
// If video could not start, the object still exists but refuses every window, so that
// nativeFailure can tell the reason.
class SdlBackend final : public WindowBackend
{
  public:
    // videoFailure: why SDL's video could not start; then every window is refused with it.
    explicit SdlBackend(std::string videoFailure)
        : failure_(std::move(videoFailure)), video_(failure_.empty())
    {
    }
    ~SdlBackend() override
    {
        // Windows and the cursor are released while SDL's video is still running; QuitSubSystem
        // comes last because it tears down what they depend on. Each window passes through
        // PrepareDestroy first, as in destroyNative.
        for (auto& [handle, window] : windows_)
        {
            x11::PrepareDestroy(window);
            sdl::Sdl().DestroyWindow(window);
        }
        if (cursor_ != nullptr)
        {
            sdl::Sdl().FreeCursor(cursor_);
        }
        // Video is shut down only if it was started for this object. A backend made with a failure
        // text has no share in the subsystem to give back.
        if (video_)
        {
            x11::DeliverWindowErrors();
            x11::ForgetConnection();
            sdl::Sdl().QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    bool headless() const override { return false; }
    std::string nativeFailure() const override { return failure_; }

    bool createNative(WindowHandle window, std::u16string_view title, const WindowRect& client,
                      bool bordered) override
    {
        // The reason is already in failure_ from the constructor, so nothing is written over it
        // here.
        if (!video_)
        {
            return false;
        }
        // Vulkan-capable, so that the GPU layer's swap chain can present on it.
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN;
        flags |= bordered ? 0 : SDL_WINDOW_BORDERLESS;
        SDL_Window* native = sdl::Sdl().CreateWindow(Utf16ToUtf8(title).c_str(), client.left, client.top,
                                              client.width(), client.height(), flags);
        if (native == nullptr)
        {
            // Replaces the text that nativeFailure returns, so the caller can read why this window
            // was refused. video_ stays true, and a later attempt may still succeed.
            failure_ = sdl::Sdl().GetError();
            return false;
        }
        // Both maps are filled together, before any event of the window is polled. Without the
        // entry in handles_, translate would find handle 0 for the window's events and drop them.
        windows_[window] = native;
        handles_[sdl::Sdl().GetWindowID(native)] = window;
        x11::WatchWindow(native);
        return true;
    }

    void destroyNative(WindowHandle window) override
    {
        const auto it = windows_.find(window);
        if (it != windows_.end())
        {
            // The id has to be asked for while the SDL window still exists. Once it is out of
            // handles_, events of this window that are still queued in SDL resolve to handle 0 and
            // are dropped. An unknown handle does nothing, so destroying twice is harmless.
            handles_.erase(sdl::Sdl().GetWindowID(it->second));
            x11::PrepareDestroy(it->second);
            sdl::Sdl().DestroyWindow(it->second);
            windows_.erase(it);
            x11::DeliverWindowErrors();
        }
    }

    void placeNative(WindowHandle window, const WindowRect& client, bool bordered) override
    {
        if (SDL_Window* native = find(window))
        {
            // The border is set on every placement, so a style change that adds or removes the
            // frame takes effect together with the new place. The rectangle is handed on as the
            // client area, with no frame widths added.
            sdl::Sdl().SetWindowBordered(native, bordered ? SDL_TRUE : SDL_FALSE);
            sdl::Sdl().SetWindowPosition(native, client.left, client.top);
            sdl::Sdl().SetWindowSize(native, client.width(), client.height());
        }
    }

    void showNative(WindowHandle window, int command) override
    {
        SDL_Window* native = find(window);
        if (native == nullptr)
        {
            return;
        }
        switch (command)
        {
        case SW_HIDE:
            sdl::Sdl().HideWindow(native);
            break;
        case SW_SHOWMINIMIZED:
            sdl::Sdl().MinimizeWindow(native);
            break;
        case SW_SHOWMAXIMIZED:
            // Asked for before the window is mapped, the state goes with the map request, so a
            // window manager maps it maximised at once; SDL's maximise alone never maps a hidden
            // window. Without a window manager (a bare X server) the window maps at its own size.
            sdl::Sdl().MaximizeWindow(native);
            sdl::Sdl().ShowWindow(native);
            break;
        case SW_RESTORE:
            sdl::Sdl().RestoreWindow(native);
            break;
        // Every other command, SW_SHOW and SW_SHOWNORMAL among them, just shows the window in the
        // state it has.
        default:
            sdl::Sdl().ShowWindow(native);
            break;
        }
    }

    WindowRect frameInsets() const override
    {
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
        // The frame belongs to the window manager, so its widths can only be read from an existing
        // window. The first bordered window that SDL can answer for is taken to stand for them
        // all. With none, all four widths stay 0. SDL reports top, left, bottom, right; the result
        // is in the order left, top, right, bottom.
        for (const auto& [handle, native] : windows_)
        {
            if ((sdl::Sdl().GetWindowFlags(native) & SDL_WINDOW_BORDERLESS) == 0 &&
                sdl::Sdl().GetWindowBordersSize(native, &top, &left, &bottom, &right) == 0)
            {
                break;
            }
        }
        return {left, top, right, bottom};
    }

    void setCaptureNative(bool captured) override { sdl::Sdl().CaptureMouse(captured ? SDL_TRUE : SDL_FALSE); }

    void setCursorNative(const CursorImage* image) override
    {
        SDL_Cursor* cursor = nullptr;
        if (image != nullptr)
        {
            if (auto surface = SurfaceOf(*image))
            {
                cursor = sdl::Sdl().CreateColorCursor(surface.get(), image->hotX, image->hotY);
            }
        }
        // The arrow stands in when no image is given, when SurfaceOf refuses the image and when
        // SDL cannot make a colour cursor from it.
        if (cursor == nullptr)
        {
            cursor = sdl::Sdl().CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        }
        // The new cursor is set before the old one is freed. Freeing the cursor in use would make
        // SDL fall back to its default one in between.
        sdl::Sdl().SetCursor(cursor);
        if (cursor_ != nullptr)
        {
            sdl::Sdl().FreeCursor(cursor_);
        }
        cursor_ = cursor;
    }

    void setIconNative(WindowHandle window, const CursorImage* image) override
    {
        SDL_Window* native = find(window);
        // A null image leaves the icon as it is. So does an image that SurfaceOf refuses.
        if (native == nullptr || image == nullptr)
        {
            return;
        }
        if (auto surface = SurfaceOf(*image))
        {
            sdl::Sdl().SetWindowIcon(native, surface.get());
        }
    }

    std::vector<MonitorRecord> monitors() const override
    {
        std::vector<MonitorRecord> result;
        const int count = sdl::Sdl().GetNumVideoDisplays();
        for (int i = 0; i < count; ++i)
        {
            SDL_Rect bounds;
            // A display that does not answer is left out, but the others keep their numbers: if
            // the first of two fails, the list holds only DISPLAY2. The number in the name must
            // stay SDL's index plus one, because DisplayIndex turns it back.
            if (sdl::Sdl().GetDisplayBounds(i, &bounds) != 0)
            {
                continue;
            }
            const std::string number = std::to_string(i + 1);
            std::u16string name = u"\\\\.\\DISPLAY";
            name.append(number.begin(), number.end());
            SDL_Rect usable;
            // An empty usable area counts as no answer. The record then gets an empty work area
            // instead of one that looks real.
            const bool haveUsable =
                sdl::Sdl().GetDisplayUsableBounds(i, &usable) == 0 && usable.w > 0 && usable.h > 0;
            // X11 and Wayland list the primary display first.
            result.push_back({name,
                              {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h},
                              i == 0,
                              haveUsable
                                  ? WindowRect{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h}
                                  : WindowRect{}});
        }
        return result;
    }

    std::optional<std::vector<RawDisplayMode>> displayModes(std::u16string_view deviceName) const override
    {
        const int display = DisplayIndex(deviceName);
        // No value means that the display is unknown or its modes cannot be counted; an empty list
        // means that it was asked and had no mode that passes the filter below.
        if (display < 0)
        {
            return std::nullopt;
        }
        const int count = sdl::Sdl().GetNumDisplayModes(display);
        if (count < 0)
        {
            return std::nullopt;
        }
        std::vector<RawDisplayMode> modes;
        for (int i = 0; i < count; ++i)
        {
            SDL_DisplayMode mode;
            // The limit is 24 and not 32 because SDL counts only the colour bits of formats such
            // as RGB888, which take four bytes per pixel but report 24. 16-bit modes are left out.
            // The refresh rate is a whole number in SDL, so it is stored over a denominator of 1.
            if (sdl::Sdl().GetDisplayMode(display, i, &mode) == 0 && SDL_BITSPERPIXEL(mode.format) >= 24)
            {
                modes.push_back({static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h),
                                 static_cast<std::uint32_t>(mode.refresh_rate), 1});
            }
        }
        return modes;
    }

    bool setExclusiveFullscreen(WindowHandle window, std::u16string_view deviceName,
                                const RawDisplayMode* mode) override
    {
        SDL_Window* native = find(window);
        if (native == nullptr)
        {
            return false;
        }
        // No mode means leaving fullscreen. The device name is not looked at in that case.
        if (mode == nullptr)
        {
            return sdl::Sdl().SetWindowFullscreen(native, 0) == 0;
        }
        const int display = DisplayIndex(deviceName);
        if (display < 0)
        {
            return false;
        }
        SDL_DisplayMode wanted{};
        wanted.w = static_cast<int>(mode->width);
        wanted.h = static_cast<int>(mode->height);
        // SDL takes whole hertz, and 0 means that no rate is asked for, which also avoids dividing
        // by zero. The division cuts off the fraction: 59940/1000 becomes 59.
        wanted.refresh_rate = mode->refreshDenominator == 0
                                  ? 0
                                  : static_cast<int>(mode->refreshNumerator / mode->refreshDenominator);
        SDL_DisplayMode closest;
        // SDL may answer with a larger mode when the wanted one does not exist, for example 1024 x
        // 768 for 1000 x 700. Such an answer is refused, as the caller asked for an exact size.
        // The refresh rate may differ and is not compared.
        if (sdl::Sdl().GetClosestDisplayMode(display, &wanted, &closest) == nullptr || closest.w != wanted.w ||
            closest.h != wanted.h)
        {
            return false;
        }
        SDL_Rect bounds;
        sdl::Sdl().GetDisplayBounds(display, &bounds);
        // SDL goes fullscreen on the display the window is on, so the window is moved to the
        // wanted display first. The mode is also set before the switch, so that the switch uses
        // it.
        sdl::Sdl().SetWindowPosition(native, bounds.x, bounds.y);
        return sdl::Sdl().SetWindowDisplayMode(native, &closest) == 0 &&
               sdl::Sdl().SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN) == 0;
    }

    std::optional<bool> keyHeldNow(std::uint32_t virtualKey) const override
    {
        int count = 0;
        const Uint8* keys = sdl::Sdl().GetKeyboardState(&count);
        if (keys == nullptr)
        {
            return std::nullopt;
        }
        // The virtual key is not turned back into a scan code, since one virtual key can have
        // several: every held key is mapped forward and compared. Either Control key therefore
        // answers for VK_CONTROL, and either Enter key for VK_RETURN. No value means that SDL has
        // no keyboard state to give.
        for (int code = 0; code < count; ++code)
        {
            KeyCode key{};
            if (keys[code] != 0 && MapKey(static_cast<SDL_Scancode>(code), key) && key.virtualKey == virtualKey)
            {
                return true;
            }
        }
        return false;
    }

    void poll(WindowSystem& system) override
    {
        SDL_Event event;
        // SDL's queue is emptied first, so the input that came before a window's disappearance is
        // posted ahead of its Close.
        while (sdl::Sdl().PollEvent(&event) != 0)
        {
            translate(system, event);
        }
        // A window another client destroyed is closed the way its close button closes it, so
        // that the program ends the normal way (settings saved, report written).
        for (const auto& [handle, native] : windows_)
        {
            if (x11::TakeDestroyed(native))
            {
                InputEvent close;
                close.kind = InputEvent::Kind::Close;
                close.window = handle;
                system.postInputEvent(close);
            }
        }
    }

    void* nativeWindow(WindowHandle window) const override { return find(window); }

    std::uint32_t dpi(WindowHandle window) const override
    {
        SDL_Window* native = find(window);
        if (native == nullptr)
            return 96;
        const int display = sdl::Sdl().GetWindowDisplayIndex(native);
        float horizontal = 0.0f;
        // The range check is written as a negated "inside" test so that a NaN fails it too.
        // Anything outside 24 to 2400, an unknown window or a failed query gives 96.
        if (display < 0 || sdl::Sdl().GetDisplayDPI(display, nullptr, &horizontal, nullptr) != 0 ||
            !(horizontal >= 24.0f && horizontal <= 2400.0f))
            return 96;
        // Adding a half before the cut rounds to the nearest whole number: 143.7 becomes 144.
        return static_cast<std::uint32_t>(horizontal + 0.5f);
    }

    bool setClipboardText(std::u16string_view text) override
    {
        return sdl::Sdl().SetClipboardText(Utf16ToUtf8(text).c_str()) == 0;
    }
    std::optional<std::u16string> clipboardText() const override
    {
        if (sdl::Sdl().HasClipboardText() != SDL_TRUE)
        {
            return std::nullopt;
        }
        char* text = sdl::Sdl().GetClipboardText();
        if (text == nullptr)
        {
            return std::nullopt;
        }
        std::u16string wide = Utf8ToUtf16(text);
        // SDL allocated the text, so it must go back through SDL's own free, and only after the
        // conversion has made its copy.
        sdl::Sdl().free(text);
        return wide;
    }

  private:
    SDL_Window* find(WindowHandle window) const
    {
        const auto it = windows_.find(window);
        return it == windows_.end() ? nullptr : it->second;
    }

    // Gives 0 for an id that is not, or no longer, one of our windows. translate takes 0 to mean
    // that there is nobody to deliver to.
    WindowHandle handleOf(Uint32 id) const
    {
        const auto it = handles_.find(id);
        return it == handles_.end() ? 0 : it->second;
    }

    // Fills one InputEvent and posts it at the end. A case that returns drops its event or has
    // dealt with it already; a case that breaks must have set the kind and the window.
    void translate(WindowSystem& system, const SDL_Event& event)
    {
        InputEvent input;
        input.timeMs = event.common.timestamp;
        switch (event.type)
        {
        case SDL_WINDOWEVENT:
            input.window = handleOf(event.window.windowID);
            switch (event.window.event)
            {
            case SDL_WINDOWEVENT_CLOSE:
                input.kind = InputEvent::Kind::Close;
                break;
            // SDL sends SIZE_CHANGED for every change of size, whether the program or the window
            // manager made it, and RESIZED in addition for outside changes. Listening to this one
            // alone reports each change once.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                input.kind = InputEvent::Kind::Resized;
                input.width = event.window.data1;
                input.height = event.window.data2;
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                input.kind = InputEvent::Kind::Minimized;
                break;
            case SDL_WINDOWEVENT_MAXIMIZED:
                input.kind = InputEvent::Kind::Maximized;
                break;
            case SDL_WINDOWEVENT_RESTORED:
                input.kind = InputEvent::Kind::Restored;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                input.kind = InputEvent::Kind::FocusGained;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                input.kind = InputEvent::Kind::FocusLost;
                break;
            case SDL_WINDOWEVENT_LEAVE:
                input.kind = InputEvent::Kind::MouseLeft;
                break;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                input.kind = InputEvent::Kind::DisplayChanged;
                break;
            default:
                return;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        {
            KeyCode key{};
            if (!MapKey(event.key.keysym.scancode, key))
            {
                return;
            }
            input.kind = InputEvent::Kind::Key;
            input.window = handleOf(event.key.windowID);
            input.virtualKey = key.virtualKey;
            input.scanCode = key.scanCode;
            input.extended = key.extended;
            // SDL repeats KEYDOWN while a key is held, and the repeats are passed on like first
            // presses. Telling them apart is left to the receiver.
            input.down = event.type == SDL_KEYDOWN;
            break;
        }
        // Typed text comes as an event of its own, apart from the key press, because it depends on
        // the keyboard layout and on input methods, which MapKey knows nothing about.
        case SDL_TEXTINPUT:
            input.kind = InputEvent::Kind::Text;
            input.window = handleOf(event.text.windowID);
            input.text = Utf16(event.text.text);
            break;
        case SDL_MOUSEMOTION:
            input.kind = InputEvent::Kind::MouseMove;
            input.window = handleOf(event.motion.windowID);
            input.x = event.motion.x;
            input.y = event.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Only three buttons are passed on; the side buttons are dropped. SDL counts left,
            // middle, right, while InputEvent uses 0 for left, 1 for right and 2 for middle.
            if (event.button.button != SDL_BUTTON_LEFT && event.button.button != SDL_BUTTON_RIGHT &&
                event.button.button != SDL_BUTTON_MIDDLE)
            {
                return;
            }
            input.kind = InputEvent::Kind::MouseButton;
            input.window = handleOf(event.button.windowID);
            input.button = event.button.button == SDL_BUTTON_LEFT    ? 0
                           : event.button.button == SDL_BUTTON_RIGHT ? 1
                                                                     : 2;
            input.down = event.type == SDL_MOUSEBUTTONDOWN;
            input.x = event.button.x;
            input.y = event.button.y;
            break;
        case SDL_MOUSEWHEEL:
        {
            input.kind = InputEvent::Kind::Wheel;
            input.window = handleOf(event.wheel.windowID);
            // With "natural" scrolling SDL reports the opposite sign and marks the event as
            // flipped, so the sign is turned back. One notch is 120 units: y = -1 in an unflipped
            // event gives -120.
            const int notches =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            input.wheelDelta = notches * 120;
            sdl::Sdl().GetMouseState(&input.x, &input.y);
            break;
        }
        case SDL_SYSWMEVENT:
            x11::NoteSystemEvent(event);
            return;
        case SDL_DISPLAYEVENT:
            // A monitor came or went: every window hears of it.
            for (const auto& [handle, native] : windows_)
            {
                InputEvent changed;
                changed.kind = InputEvent::Kind::DisplayChanged;
                changed.window = handle;
                system.postInputEvent(changed);
            }
            return;
        default:
            return;
        }
        if (input.window != 0)
        {
            system.postInputEvent(input);
        }
    }

    // windows_ and handles_ are inverses of each other and must change together. createNative adds
    // to both and destroyNative removes from both.
    std::map<WindowHandle, SDL_Window*> windows_;
    std::map<Uint32, WindowHandle> handles_;
    // Owned here, and kept alive for as long as SDL shows it. setCursorNative replaces it and the
    // destructor frees the last one.
    SDL_Cursor* cursor_ = nullptr;
    // Must stay declared before video_: members are initialised in order of declaration, and the
    // constructor derives video_ from this text being empty.
    std::string failure_;
    bool video_ = false;
};

} // namespace

// There are three outcomes. With video started, the failure text stays empty and the system is
// usable. If the library loads but video does not start, a system is still returned, whose windows
// are refused with the reason. Without a display or without the library, the result is null.
std::unique_ptr<WindowSystem> CreateSdlWindowSystem()
{
    // Asked before anything touches SDL, so that a run without a display never loads the library.
    if (IsHeadless())
    {
        return nullptr;
    }
    std::string failure;
    if (sdl::StartVideo(failure))
    {
        x11::KeepWindowErrors();
    }
    else if (!sdl::Load())
    {
        return nullptr; // no SDL at all: as without a display
    }
    return std::make_unique<WindowSystem>(std::make_unique<SdlBackend>(std::move(failure)));
}

VideoDriverChoice ChooseVideoDriver(const char* requestedDriver, const char* x11Display,
                                    const char* waylandDisplay)
{
    // A variable that is set but empty counts the same as one that is not set.
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    if (set(requestedDriver))
    {
        const std::string driver = requestedDriver;
        // The requested driver is kept as it is; only the display named beside it has to be worked
        // out. A name beginning with "wayland" goes with the Wayland display. Any other name goes
        // with the X display, unless only the Wayland one is set. "offscreen" with X display ":2"
        // gives {"offscreen", ":2"}.
        const bool wayland = driver.find("wayland") == 0 || (!set(x11Display) && set(waylandDisplay));
        const char* display = wayland ? waylandDisplay : x11Display;
        return {driver, set(display) ? display : ""};
    }
    if (set(x11Display))
    {
        return {"x11", x11Display};
    }
    if (set(waylandDisplay))
    {
        return {"wayland", waylandDisplay};
    }
    return {};
}

// Bit 7 of the key code is the extended flag and the low seven bits are the set-1 scan code: 0x48
// gives numpad 8 and 0xC8 gives Up. Codes that no key has give 0. Any 8-bit value is a valid
// index, as the table has 256 entries.
std::uint32_t VirtualKeyForScanCode(std::uint8_t keyCode)
{
    // The keyboard table is fixed, so its inverse is built once; callers ask every frame.
    static const std::array<std::uint32_t, 256> table = []
    {
        std::array<std::uint32_t, 256> keys{};
        // A later write to a slot replaces an earlier one, so walking downwards lets the lowest
        // SDL code win if two keys ever share a slot.
        for (int code = SDL_NUM_SCANCODES - 1; code >= 0; --code)
        {
            KeyCode key{};
            if (MapKey(static_cast<SDL_Scancode>(code), key))
            {
                keys[(key.scanCode & 0x7F) | (key.extended ? 0x80 : 0)] = key.virtualKey;
            }
        }
        return keys;
    }();
    return table[keyCode];
}

} // namespace platform
