/*
 * Shows one modal notice window with SDL and draws its text with FreeType, or plays a prepared
 * script through the same window procedure with no display. RunNoticeWindow looks for a script
 * first, then at the headless switch, and only then starts video. In the real loop SDL events
 * become NoticeInput values, the procedure answers each with an outcome, and the loop repaints or
 * ends accordingly. Painting goes through NoticeCanvas, whose SDL version borrows the renderer and
 * the fonts. The script pointer and the headless state are process-wide atomics.
 */
#include "platform/notice_window.h"

#include "platform/close_request.h"
#include "platform/codepage.h"
#include "platform/event.h"
#include "platform/text_surface.h"

#include "platform/sdl_library.h"
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

namespace platform
{
namespace
{

// -1 until the environment has been looked at, then 0 or 1.
std::atomic<int> headlessState{-1};
// Not owned: whoever sets a script must keep it alive until it is replaced and no call is still
// using it. Null selects the real window.
std::atomic<NoticeScript*> activeScript{nullptr};

// How long the notice's event wait may be deaf to a close request.
constexpr int kCloseRequestLookMs = 100;

// The system UI face, served by its stand-in family like every face the text surface draws.
constexpr std::string_view kNoticeFace = "Segoe UI";

// Joins UTF-16 surrogate pairs, since FreeType looks glyphs up by code point. D83D DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate passes through unchanged.
std::u32string CodePoints(std::u16string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out += c;
    }
    return out;
}

// FreeType faces for the two weights; missing font files leave text undrawn.
class Fonts
{
  public:
    Fonts()
    {
        if (FT_Init_FreeType(&library_) != 0)
        {
            library_ = nullptr;
            return;
        }
        regular_ = Open(FindFontFile(kNoticeFace, 400));
        bold_ = Open(FindFontFile(kNoticeFace, 700));
    }
    // Faces belong to the library, so they are released before it; FT_Done_FreeType would
    // otherwise free them first and leave these pointers dangling.
    ~Fonts()
    {
        if (regular_ != nullptr)
            FT_Done_Face(regular_);
        if (bold_ != nullptr)
            FT_Done_Face(bold_);
        if (library_ != nullptr)
            FT_Done_FreeType(library_);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The size is set on a shared face, so the result's metrics hold only until the next call that
    // picks the same face with another height. Weights from 600 up use the bold face, or the
    // regular one when bold did not open. Heights below 1 become 1, which also keeps a negative
    // value from wrapping in the unsigned cast.
    FT_Face face(const NoticeFontSpec& font)
    {
        FT_Face face = font.weight >= 600 && bold_ != nullptr ? bold_ : regular_;
        if (face != nullptr)
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(1, font.height)));
        return face;
    }

  private:
    FT_Face Open(const std::optional<FontFileChoice>& file)
    {
        FT_Face face = nullptr;
        if (!file || FT_New_Face(library_, file->path.c_str(), file->index, &face) != 0)
            return nullptr;
        return face;
    }

    FT_Library library_ = nullptr;
    FT_Face regular_ = nullptr;
    FT_Face bold_ = nullptr;
};

// Owns neither the renderer nor the fonts; both must outlive the canvas. Drawing lands in the
// renderer's back buffer and becomes visible when the caller presents it.
class SdlCanvas final : public NoticeCanvas
{
  public:
    SdlCanvas(SDL_Renderer* renderer, Fonts& fonts) : renderer_(renderer), fonts_(fonts) {}

    void fillRect(const NoticeRect& rect, NoticeColor color) override
    {
        sdl::Sdl().SetRenderDrawColor(renderer_, color.red, color.green, color.blue, 255);
        const SDL_Rect r{rect.left, rect.top, rect.width(), rect.height()};
        sdl::Sdl().RenderFillRect(renderer_, &r);
    }

    void frameRect(const NoticeRect& rect, NoticeColor color) override
    {
        sdl::Sdl().SetRenderDrawColor(renderer_, color.red, color.green, color.blue, 255);
        const SDL_Rect r{rect.left, rect.top, rect.width(), rect.height()};
        sdl::Sdl().RenderDrawRect(renderer_, &r);
    }

    void drawText(const NoticeFontSpec& font, NoticeColor color, int x, int y,
                  std::u16string_view text) override
    {
        FT_Face face = fonts_.face(font);
        if (face == nullptr)
            return;
        // FreeType metrics are in 1/64 pixel, hence the shifts by 6. The baseline lies at y +
        // ascender and bitmap_top counts upwards from it: with y = 10, ascender 15 and bitmap_top
        // 11 the glyph's top row is 14.
        const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
        int penX = x;
        for (char32_t c : CodePoints(text))
        {
            // A character that cannot be loaded is skipped and does not move the pen.
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot glyph = face->glyph;
            blit(glyph->bitmap, penX + glyph->bitmap_left, y + ascender - glyph->bitmap_top, color);
            penX += static_cast<int>(glyph->advance.x >> 6);
        }
    }

    // Measures the line by adding up the advances, then draws it from the computed corner. In a
    // rectangle 100 wide, text 60 wide starts 20 pixels in; text 120 wide starts 10 pixels left of
    // the rectangle, as nothing here clips it.
    void drawTextCentered(const NoticeFontSpec& font, NoticeColor color, const NoticeRect& rect,
                          std::u16string_view text) override
    {
        FT_Face face = fonts_.face(font);
        if (face == nullptr)
            return;
        int width = 0;
        for (char32_t c : CodePoints(text))
            if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
                width += static_cast<int>(face->glyph->advance.x >> 6);
        const int lineHeight = static_cast<int>(face->size->metrics.height >> 6);
        drawText(font, color, rect.left + (rect.width() - width) / 2,
                 rect.top + (rect.height() - lineHeight) / 2, text);
    }

  private:
    void blit(const FT_Bitmap& bitmap, int x, int y, NoticeColor color)
    {
        // Glyphs such as the space have an empty bitmap and need no drawing. The copy below reads
        // one coverage byte per pixel, so other pixel modes are left out.
        if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            return;
        SDL_Surface* surface = sdl::Sdl().CreateRGBSurfaceWithFormat(
            0, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows), 32, SDL_PIXELFORMAT_RGBA32);
        if (surface == nullptr)
            return;
        for (unsigned row = 0; row < bitmap.rows; ++row)
        {
            auto* out = static_cast<std::uint8_t*>(surface->pixels) + row * surface->pitch;
            // Rows are stepped by each buffer's own pitch, which can differ from the row's width
            // in bytes. FreeType's pitch is signed, and the cast keeps the product signed too.
            const std::uint8_t* in = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned col = 0; col < bitmap.width; ++col)
            {
                out[4 * col + 0] = color.red;
                out[4 * col + 1] = color.green;
                out[4 * col + 2] = color.blue;
                // Glyph coverage becomes alpha while the colour stays constant, so blending gives
                // smooth edges over whatever was painted before.
                out[4 * col + 3] = in[col];
            }
        }
        if (SDL_Texture* texture = sdl::Sdl().CreateTextureFromSurface(renderer_, surface))
        {
            sdl::Sdl().SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            const SDL_Rect target{x, y, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows)};
            sdl::Sdl().RenderCopy(renderer_, texture, nullptr, &target);
            sdl::Sdl().DestroyTexture(texture);
        }
        sdl::Sdl().FreeSurface(surface);
    }

    SDL_Renderer* renderer_;
    Fonts& fonts_;
};

// Lets a scripted run call the procedure's paint code without a renderer.
class NullCanvas final : public NoticeCanvas
{
  public:
    void fillRect(const NoticeRect&, NoticeColor) override {}
    void frameRect(const NoticeRect&, NoticeColor) override {}
    void drawText(const NoticeFontSpec&, NoticeColor, int, int, std::u16string_view) override {}
    void drawTextCentered(const NoticeFontSpec&, NoticeColor, const NoticeRect&, std::u16string_view) override
    {
    }
};

// Keeps SDL's video subsystem up for one scope.
class VideoScope
{
  public:
    VideoScope()
    {
        std::string failure;
        ok_ = sdl::StartVideo(failure);
    }
    // Only a successful start is paired with a quit; after a failed one there is nothing to give
    // back.
    ~VideoScope()
    {
        if (ok_)
            sdl::Sdl().QuitSubSystem(SDL_INIT_VIDEO);
    }
    VideoScope(const VideoScope&) = delete;
    VideoScope& operator=(const VideoScope&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// SDL calls this to learn whether a point drags the window. The data pointer must have been made
// from a NoticeWindowProcedure pointer, as RunNoticeWindow does, because the cast from void*
// cannot adjust a derived class's address.
SDL_HitTestResult HitTest(SDL_Window*, const SDL_Point* area, void* data)
{
    const auto* procedure = static_cast<const NoticeWindowProcedure*>(data);
    return procedure->hitTest(area->x, area->y) == NoticeHit::Caption ? SDL_HITTEST_DRAGGABLE
                                                                      : SDL_HITTEST_NORMAL;
}

NoticeKey KeyOf(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return NoticeKey::Enter;
    case SDLK_ESCAPE:
        return NoticeKey::Escape;
    case SDLK_SPACE:
        return NoticeKey::Space;
    default:
        return NoticeKey::Other;
    }
}

// Clears the script's result fields, paints once and signals shown before the first input, in the
// same order as the real window. consumed counts the input that destroys the window: if the second
// of three does, it ends at 2. Closed is returned even when the inputs run out, so destroyed tells
// the two endings apart. Requests to repaint are ignored.
NoticeWindowResult RunScript(NoticeScript& script, const NoticeWindowSpec& spec,
                             NoticeWindowProcedure& procedure, Event* shown)
{
    script.shownSpec = spec;
    script.consumed = 0;
    script.destroyed = false;
    NullCanvas canvas;
    procedure.paint(canvas);
    if (shown != nullptr)
        shown->set();
    for (const NoticeInput& input : script.inputs)
    {
        ++script.consumed;
        if (procedure.handle(input).destroy)
        {
            script.destroyed = true;
            break;
        }
    }
    return NoticeWindowResult::Closed;
}

struct WindowDeleter
{
    void operator()(SDL_Window* window) const { sdl::Sdl().DestroyWindow(window); }
};
struct RendererDeleter
{
    void operator()(SDL_Renderer* renderer) const { sdl::Sdl().DestroyRenderer(renderer); }
};

} // namespace

// The environment is consulted only while the state is still -1, and an empty variable counts as
// unset. The exchange succeeds only if the state is still -1, so a SetHeadless call racing with
// the first lookup is not overwritten; the value is then read again to return whichever won.
bool IsHeadless()
{
    int state = headlessState.load(std::memory_order_acquire);
    if (state < 0)
    {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool none = (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
        int expected = -1;
        headlessState.compare_exchange_strong(expected, none ? 1 : 0, std::memory_order_acq_rel);
        state = headlessState.load(std::memory_order_acquire);
    }
    return state == 1;
}

// Overrides the environment's answer whether or not it has been looked up yet, since the state
// never goes back to -1.
void SetHeadless(bool headless)
{
    headlessState.store(headless ? 1 : 0, std::memory_order_release);
}

void SetNoticeScriptForTesting(NoticeScript* script)
{
    activeScript.store(script, std::memory_order_release);
}

// A script's area takes precedence even in headless mode. SDL reports position and size, while
// NoticeRect holds edges: y = 40 with height 1040 gives bottom 1080. Failed queries and empty
// bounds yield the fallback.
NoticeRect PrimaryWorkArea()
{
    if (NoticeScript* script = activeScript.load(std::memory_order_acquire))
        return script->workArea;
    NoticeRect fallback{0, 0, 1920, 1080};
    if (IsHeadless())
        return fallback;
    VideoScope video;
    SDL_Rect bounds{};
    if (!video.ok() || sdl::Sdl().GetDisplayUsableBounds(0, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
        return fallback;
    return NoticeRect{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
}

bool ShowSystemMessageBox(std::u16string_view caption, std::u16string_view text, SystemMessageBoxIcon icon)
{
    // SDL's box waits for its own process without an end: after a close request it would
    // hold the process that was asked to end.
    if (IsHeadless() || PendingCloseRequest() != 0 || !sdl::Load())
        return false;
    const Uint32 flags = icon == SystemMessageBoxIcon::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // The converted strings are temporaries that live until the end of this full expression, long
    // enough for the blocking call. SDL returns 0 on success.
    return sdl::Sdl().ShowSimpleMessageBox(flags, Utf16ToUtf8(caption).c_str(), Utf16ToUtf8(text).c_str(), nullptr) == 0;
}

NoticeWindowResult RunNoticeWindow(const NoticeWindowSpec& spec, NoticeWindowProcedure& procedure,
                                   Event* shown)
{
    if (NoticeScript* script = activeScript.load(std::memory_order_acquire))
        return RunScript(*script, spec, procedure, shown);
    if (IsHeadless())
        return NoticeWindowResult::NotCreated;

    // Declared first so that it is destroyed last: fonts, renderer and window all go before video
    // is shut down. Each early return relies on the same order.
    VideoScope video;
    if (!video.ok())
        return NoticeWindowResult::NotCreated;
    // Created hidden, so nothing appears on screen if the renderer cannot be made.
    std::unique_ptr<SDL_Window, WindowDeleter> window(
        sdl::Sdl().CreateWindow(Utf16ToUtf8(spec.title).c_str(), spec.x, spec.y, spec.width, spec.height,
                         SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN));
    if (!window)
        return NoticeWindowResult::NotCreated;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(
        sdl::Sdl().CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer)
        return NoticeWindowResult::NotCreated;
    sdl::Sdl().SetWindowHitTest(window.get(), HitTest, &procedure);

    Fonts fonts;
    SdlCanvas canvas(renderer.get(), fonts);
    // SDL's event queue serves the whole process, so mouse, key and window events are matched
    // against this id.
    const Uint32 windowId = sdl::Sdl().GetWindowID(window.get());
    auto repaint = [&]
    {
        procedure.paint(canvas);
        sdl::Sdl().RenderPresent(renderer.get());
    };

    sdl::Sdl().ShowWindow(window.get());
    sdl::Sdl().RaiseWindow(window.get());
    // The first paint comes before the signal, so a thread waiting on shown finds the window
    // already drawn.
    repaint();
    if (shown != nullptr)
        shown->set();

    bool open = true;
    while (open)
    {
        // A close request (SIGTERM and its kin) closes the box as its close button would: a box
        // nobody answers must not keep the process from ending. The signal handler cannot wake
        // SDL's wait, so the wait is short and the request is looked at after each.
        if (PendingCloseRequest() != 0)
        {
            // The outcome is ignored here: the loop ends even if the procedure would rather stay
            // open.
            procedure.handle(NoticeInput{NoticeInput::Kind::Close});
            break;
        }
        SDL_Event event;
        // Zero means no event arrived in time, and event must not be read then.
        if (sdl::Sdl().WaitEventTimeout(&event, kCloseRequestLookMs) == 0)
            continue;
        std::optional<NoticeInput> input;
        switch (event.type)
        {
        case SDL_MOUSEMOTION:
            if (event.motion.windowID == windowId)
                input = NoticeInput{NoticeInput::Kind::MouseMove, event.motion.x, event.motion.y};
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.windowID == windowId && event.button.button == SDL_BUTTON_LEFT)
                input = NoticeInput{NoticeInput::Kind::LeftButtonUp, event.button.x, event.button.y};
            break;
        case SDL_KEYDOWN:
            if (event.key.windowID == windowId)
                input = NoticeInput{NoticeInput::Kind::KeyDown, 0, 0, KeyOf(event.key.keysym.sym)};
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID != windowId)
                break;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                input = NoticeInput{NoticeInput::Kind::Close};
            else if (event.window.event == SDL_WINDOWEVENT_EXPOSED)
                repaint();
            break;
        // A quit event carries no window id and is handled as a close of this window. The
        // procedure still decides whether that ends the loop.
        case SDL_QUIT:
            input = NoticeInput{NoticeInput::Kind::Close};
            break;
        default:
            break;
        }
        if (!input)
            continue;
        // destroy wins over invalidate, so a closing window is not painted again. The rectangle
        // only signals that a repaint is wanted; the whole window is redrawn.
        const NoticeWindowProcedure::Outcome outcome = procedure.handle(*input);
        if (outcome.destroy)
            open = false;
        else if (outcome.invalidate)
            repaint();
    }
    return NoticeWindowResult::Closed;
}

} // namespace platform
