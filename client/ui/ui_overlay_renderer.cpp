/*
 * Draws the world's overlays as screen-space quads: nameplates, damage numbers, floating texts,
 * speech bubbles, beams and edge markers. Screen size and scale are set first; the drawing methods
 * then project world points, fetch pictures from two caches (plain texts and nameplate pictures)
 * and draw or queue them. drawWorldNameplates runs the passes in order and flushes the queue,
 * which dims overlapping names. Cached pictures are stamped with the frame number, trimmed when
 * idle and released through the retire list. Pointers into the caches are kept between frames and
 * checked against erasure counters.
 */
#include "client/ui/ui_overlay_renderer.h"

#include "client/foundation/session_log.h"
#include "client/render/retire_list.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_renderer.h"
#include "client/render/textured_quad.h"
#include "client/ui/actor_name_font.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "client/world/texture_image.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace native
{

namespace
{

using platform::gpu::CommandList;

// The nameplate lines as pictures of the interface text atlas, by their nameplate cache key.
constexpr std::uint8_t kNameplateImages = kInterfaceImageGroups + 1;

// Turns 0xAARRGGBB into red, green, blue, alpha from 0 to 1: 0xFFFFFF00 gives {1, 1, 0, 1}.
std::array<float, 4> Rgba(std::uint32_t argb)
{
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

float RoundAway(float v)
{
    return std::round(v); // std::round rounds halves away from zero
}

// Row vector times matrix: element r * 4 + c is row r, column c, so a translation sits in elements
// 12 to 14. View then projection is therefore written as two nested calls with the view innermost.
std::array<float, 4> Transform(const std::array<float, 4>& v, const std::array<float, 16>& m)
{
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c)
        out[c] = v[0] * m[0 * 4 + c] + v[1] * m[1 * 4 + c] + v[2] * m[2 * 4 + c] + v[3] * m[3 * 4 + c];
    return out;
}

bool Finite(float v)
{
    return std::isfinite(v);
}

// A quad that just touches the left or top edge counts as visible; one that starts exactly at the
// right or bottom edge does not. Comparisons with NaN are false, so a NaN position would pass as
// visible and finiteness has to be tested separately.
bool OffScreen(float left, float top, float width, float height, float screenWidth, float screenHeight)
{
    return left + width < 0 || top + height < 0 || left >= screenWidth || top >= screenHeight;
}

} // namespace

// Collects what the overlay renderer needs from a scene renderer. Pool, retire list, frame number,
// quad state and matrices are pointers into the renderer, so later changes show through and the
// renderer must outlive the result. Device, heap, increment, white slot and toolkit are copied as
// they stand at the call. The digit atlas slot and the pipeline are left at their defaults.
UiDrawDevice UiDrawDeviceOf(SceneRenderer& renderer)
{
    SceneDeviceResources& gpu = renderer.gpu();
    UiDrawDevice d;
    d.device = gpu.device;
    d.heap = gpu.heap.get();
    d.descriptorIncrement = gpu.descriptorIncrement;
    d.pool = &gpu.singleSlotPool;
    d.retireList = &gpu.retireList;
    d.frameNumber = &gpu.frameNumber;
    d.quad = &gpu.quad;
    d.solidSlot = gpu.layout.white;
    d.view = &renderer.frameState().viewMatrix;
    d.projection = &renderer.frameState().projectionMatrix;
    d.toolkit = dynamic_cast<ModernToolkit*>(gpu.modernInterface);
    return d;
}

// An NPC's name in yellow, its service title over it in cyan.
constexpr std::uint32_t kNpcNameColour = 0xFFFFFF00;
constexpr std::uint32_t kNpcTitleColour = 0xFF00FFFF;

// Softens a nameplate colour and keeps its alpha. A colour listed in the table gets its fixed
// partner. Others keep their hue while brightness is raised to at least 0.85 and saturation capped
// at 0.55. 0xFF800000 has brightness 0.50 and saturation 1: red becomes 255 * 0.85 = 217 and the
// others 255 * 0.45 * 0.85 = 98, giving 0xFFD96262.
std::uint32_t LiftNameplateColor(std::uint32_t argb)
{
    static constexpr std::pair<std::uint32_t, std::uint32_t> kTable[] = {
        {0xFFFFFF00, 0xFFF2D27A}, {0xFF0000FF, 0xFF8CBCFF}, {0xFF00FF00, 0xFF8FE6A0}, {0xFFFF0000, 0xFFFF7D6E},
        {0xFFFFFFFF, 0xFFF6F3EC}, {0xFFE4E4E4, 0xFFC9C3B6}, {0xFFE0AFFA, 0xFFD8BCF2}, {0xFF7D1D1E, 0xFFD8635C},
        {0xFFF24F00, 0xFFFF9A5C}, {0xFFF2C200, 0xFFF2CF6A}, {0xFFADABAC, 0xFFBDB9B2}, {0xFF737373, 0xFF96928B},
        {0xFF575556, 0xFF7D7974}};
    const std::uint32_t alpha = argb & 0xFF000000;
    for (const auto& [from, to] : kTable)
        if ((argb | 0xFF000000) == from)
            return alpha | (to & 0x00FFFFFF);
    const float r = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(argb & 0xFF) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    // Black has no hue, and the saturation below would divide by 0.
    if (mx <= 0.0f)
        return argb;
    const float v = std::max(mx, 0.85f);
    const float s = std::min((mx - mn) / mx, 0.55f);
    auto channel = [&](float c)
    {
        // n is the channel's place between the smallest and the largest one; the HSV formula then
        // rebuilds the channel from the new s and v. For a grey, where both are equal, 1 avoids 0
        // / 0.
        const float n = mx == mn ? 1.0f : (c - mn) / (mx - mn);
        return static_cast<std::uint32_t>(std::clamp(RoundAway(255.0f * (1.0f - (1.0f - n) * s) * v), 0.0f, 255.0f));
    };
    return alpha | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// Kinds 0, 1, 2, 4 and 5 with style 0 or 1 get a fixed colour; others keep the quad's. Kinds 2 and
// 5 share one colour, 1 and 4 another, and kind 0 has one per style, since kind 3 has already
// left. The quad's alpha is kept in each case.
std::uint32_t DamageNumberColour(std::uint8_t kind, std::uint8_t style, std::uint32_t quadColour)
{
    if (kind > 5 || kind == 3 || style > 1)
        return quadColour;
    std::uint32_t rgb = 0;
    if (kind % 3 == 2)
        rgb = 0x4DA6FF;
    else if (kind % 3 == 1)
        rgb = 0xFFD92E;
    else
        rgb = style == 1 ? 0xFF1818 : 0xFF4038;
    return (quadColour & 0xFF000000) | rgb;
}

int NameplateDistanceLevel(float distance)
{
    // The limits belong to the nearer level: 25 gives 0, 45 gives 1. The result picks one of three
    // text sizes in formats_.
    return distance <= 25.0f ? 0 : distance <= 45.0f ? 1 : 2;
}

// Full strength up to 60 units, then a straight line down to 0 at 90: 75 gives 0.5.
// drawPlacedNameplateLine passes importantLines as off, so important lines do not fade.
float NameplateDistanceFade(float distance, bool off)
{
    if (off || distance <= 60.0f)
        return 1.0f;
    return std::clamp((90.0f - distance) / 30.0f, 0.0f, 1.0f);
}

// 64-bit FNV-1a over the low byte, then the high byte of each unit. Because the start value is a
// parameter, hashing one piece and passing the result as the basis for the next gives the same
// hash as the joined string, so a key can be hashed in parts.
std::uint64_t NameplateKeyHash(std::u16string_view key, std::uint64_t basis)
{
    std::uint64_t h = basis;
    for (const char16_t unit : key)
        for (const std::uint8_t byte : {std::uint8_t(unit & 0xFF), std::uint8_t(unit >> 8)})
        {
            h ^= byte;
            h *= 1099511628211ull;
        }
    return h;
}

// Fades names that lie under important or nearer ones. Candidates are visited important first,
// then by rising depth; the first to claim a place keeps its alpha, and a later overlapping one
// that is not important drops to 0.3 of its own. The quads are not reordered, so the drawing order
// stays as queued.
void DimOverlappingQuads(std::vector<DeferredQuad>& quads)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < quads.size(); ++i)
        if (quads[i].overlapCandidate)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b)
                     {
                         if (quads[a].important != quads[b].important)
                             return quads[a].important;
                         return quads[a].depth < quads[b].depth;
                     });
    struct Core
    {
        float left, right, top, bottom;
    };
    std::vector<Core> placed;
    for (const std::size_t i : order)
    {
        DeferredQuad& q = quads[i];
        // The overlap is tested on a reduced core: 4 pixels less at each side and the middle 40
        // percent of the height. Quads 20 high at y = 100 and 105 have cores 106 to 114 and 111 to
        // 119 and collide; at 110 the second core starts at 116 and both keep their alpha.
        const Core core{q.x + 4, q.x + q.width - 4, q.y + 0.3f * q.height, q.y + 0.7f * q.height};
        const bool overlaps = std::any_of(placed.begin(), placed.end(),
                                          [&](const Core& c)
                                          {
                                              return core.left < c.right && c.left < core.right &&
                                                     core.top < c.bottom && c.top < core.bottom;
                                          });
        // A dimmed quad is not added to placed, so it cannot dim others in turn. An important one
        // is added even when it overlaps.
        if (overlaps && !q.important)
            q.colour[3] *= 0.3f;
        else
            placed.push_back(core);
    }
}

// Projects a world point to pixels. A clip w that is not above 0, NaN included, gives no result.
// After the divide, x from -1 to 1 maps to 0 to width and y is turned over: in 800 x 600, (0, 1)
// lands at (400, 0). Depth range and screen bounds are left to the callers.
std::optional<NameplateAnchor> ProjectToScreen(const std::array<float, 3>& point, const std::array<float, 16>& view,
                                           const std::array<float, 16>& projection, float width, float height)
{
    const std::array<float, 4> clip = Transform(Transform({point[0], point[1], point[2], 1.0f}, view), projection);
    if (!(clip[3] > 0.0f))
        return std::nullopt;
    return NameplateAnchor{(clip[0] / clip[3] + 1.0f) * 0.5f * width, (1.0f - clip[1] / clip[3]) * 0.5f * height,
                       clip[2] / clip[3]};
}

// The first matching row decides: an empty title ends the search with null even if a later row
// would match. For the own sign actorId is ignored. The pointer refers into signs and lasts as
// long as that vector is unchanged.
const ShopSignEntry* FindShopSign(const std::vector<ShopSignEntry>& signs, std::uint32_t actorId, bool own)
{
    for (const ShopSignEntry& entry : signs)
        if (entry.own == own && (own || entry.actorId == actorId))
            return entry.title.empty() ? nullptr : &entry;
    return nullptr;
}

// Places a shop sign's title and plate over an anchor point, which is first moved 2 units toward
// the eye. With the eye exactly at the anchor there is no direction and so no sign. For a
// projected point (400, 300) and a title 100 wide, the text starts at (350, 275) and the plate at
// (339.5, 264.5) with width 120.
std::optional<ShopSignPlacement> PlaceShopSign(const std::array<float, 3>& anchor, const std::array<float, 3>& eye,
                                               const std::array<float, 16>& view,
                                               const std::array<float, 16>& projection, float titleWidth,
                                               float viewportWidth, float viewportHeight)
{
    const std::array<float, 3> d{eye[0] - anchor[0], eye[1] - anchor[1], eye[2] - anchor[2]};
    const float length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(length2 > 0.0f))
        return std::nullopt;
    const float length = std::sqrt(length2);
    const std::array<float, 3> p{anchor[0] + 2 * d[0] / length, anchor[1] + 2 * d[1] / length,
                                 anchor[2] + 2 * d[2] / length};
    const std::optional<NameplateAnchor> s = ProjectToScreen(p, view, projection, viewportWidth, viewportHeight);
    if (!s || !Finite(s->x) || !Finite(s->y) || !Finite(s->depth) || s->depth < 0.0f || s->depth > 1.0f)
        return std::nullopt;
    ShopSignPlacement place;
    place.textLeft = s->x - titleWidth / 2;
    place.textTop = s->y - 25;
    place.plateX = place.textLeft - 10.5f;
    place.plateY = place.textTop - 10.5f;
    place.plateWidth = titleWidth + 20;
    place.depth = s->depth;
    // The plate is tested, as it is wider than the text, by the same edge rules as in OffScreen.
    if (place.plateX + place.plateWidth < 0 || place.plateY + place.plateHeight < 0 ||
        place.plateX >= viewportWidth || place.plateY >= viewportHeight)
        return std::nullopt;
    return place;
}

// Moves markers apart so that their labels do not cover each other. Items earlier in the list act
// as fixed obstacles, so the caller's order sets which marker keeps its place. The margin must be
// at most half of width and height, as std::clamp needs its lower bound not above the upper.
void SpreadEdgeMarkers(std::vector<EdgeMarkerItem>& items, float stepX, float stepY, float width, float height,
                       float margin)
{
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        EdgeMarkerItem& item = items[i];
        bool moved = true;
        // One shift can push the marker onto another earlier one, so the pass repeats until
        // nothing moves; the limit of i + 1 rounds makes sure that it ends.
        for (std::size_t round = 0; round < i + 1 && moved; ++round)
        {
            moved = false;
            // Side edge or top and bottom, judged from the offset to the centre and the aspect
            // ratio. Markers at the sides are stacked downward, the others to the right. With
            // stepY 41.6, one at y = 310 close to an earlier one at 300 goes to 341.6.
            const bool sideEdge = std::fabs(item.x - width / 2) > std::fabs(item.y - height / 2) * width / height;
            for (std::size_t j = 0; j < i; ++j)
            {
                const EdgeMarkerItem& other = items[j];
                if (std::fabs(item.x - other.x) >= stepX || std::fabs(item.y - other.y) >= stepY)
                    continue;
                if (sideEdge)
                    item.y = other.y + stepY;
                else
                    item.x = other.x + stepX;
                moved = true;
            }
        }
        // The clamp comes last, so staying inside the margin takes precedence over the spacing.
        item.x = std::clamp(item.x, margin, width - margin);
        item.y = std::clamp(item.y, margin, height - margin);
    }
}

UiOverlayRenderer::UiOverlayRenderer(const UiDrawDevice& device) : device_(device) {}

UiOverlayRenderer::~UiOverlayRenderer() = default;

// Prepares a frame in one call. Size and scale come before the trims; a changed scale empties the
// text cache, and picture pointers taken before this call may be gone after it. The pass hooks
// make the same steps through separate calls.
void UiOverlayRenderer::beginFrame(std::uint32_t screenWidth, std::uint32_t screenHeight, float interfaceScale,
                                   const NameplateSettings& settings, std::uint32_t dpi)
{
    setScreen(screenWidth, screenHeight, settings, dpi);
    applyInterfaceScale(interfaceScale);
    trimTextTextureCache();
    trimNameplateCache(false);
}

// Just stores the values. Changed nameplate settings, height or DPI take effect when
// refreshNameplateFormats next compares the cell size.
void UiOverlayRenderer::setScreen(std::uint32_t screenWidth, std::uint32_t screenHeight,
                                  const NameplateSettings& settings, std::uint32_t dpi)
{
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    settings_ = settings;
    dpi_ = dpi;
}

// Empties both caches. The textures go to the retire list before their entries vanish, and the
// erasure counters move on so that node pointers kept in textAnswers_ and in nameplateLines are no
// longer followed. Fonts and formats stay.
void UiOverlayRenderer::evictAll()
{
    for (auto& [key, entry] : textCache_)
        retire(entry.texture);
    textCache_.clear();
    ++textErasures_;
    for (auto& [key, entry] : nameplateCache_)
        retire(entry.texture);
    nameplateCache_.clear();
    ++nameplateErasures_;
}

// Creates a texture and its descriptor from width * height * 4 bytes of RGBA pixels, which are
// copied. The result is empty without a device, heap or pool, or when the pool gives no slot. The
// picture still has to go through uploadTextTexture before it is drawn.
std::optional<TextTexture> UiOverlayRenderer::makeTexture(std::uint32_t width, std::uint32_t height,
                                                          const std::uint8_t* pixels)
{
    if (device_.pool == nullptr || device_.device == nullptr || device_.heap == nullptr)
        return std::nullopt;
    std::optional<DescriptorSlotHandle> slot = device_.pool->acquire();
    if (!slot)
        return std::nullopt;
    TextureImage image =
        RgbaTextureImage(width, height, std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * height * 4));
    TextTexture out;
    out.descriptor = slot->slot();
    out.gpu = std::make_shared<TextTexture::Gpu>();
    // The descriptor goes to the heap start plus slot times increment: slot 5 with an increment of
    // 32 is 160 bytes in. The slot handle then moves into gpu, so that texture and slot are given
    // up together.
    out.gpu->upload = CreateSceneTexture(
        *device_.device, image,
        {device_.heap->cpuStart().ptr + std::uint64_t(out.descriptor) * device_.descriptorIncrement});
    out.gpu->slot = std::move(*slot);
    out.width = width;
    out.height = height;
    return out;
}

// The GPU may still be reading the texture in frames under way, so ownership passes to the retire
// list under the current frame number. Without a list the reference is just dropped.
void UiOverlayRenderer::retire(TextTexture& texture)
{
    if (texture.gpu && device_.retireList != nullptr)
        device_.retireList->retireShared(frame(), texture.gpu);
    texture.gpu.reset();
    texture.uploaded = false;
}

// Gives the cached picture of a text and rasterizes it on a miss. The nth call of a frame first
// looks at the answer that the nth call left before; while the order of texts is unchanged, this
// saves the map lookup. A matching non-zero serial is taken as proof of the same text, so a caller
// must change the serial with the text. Null for an empty text or when no texture can be made.
TextTexture* UiOverlayRenderer::getTextTexture(std::u16string_view text, std::uint64_t serial)
{
    if (text.empty())
        return nullptr;
    const std::uint64_t now = frame();
    // A new frame starts again at the first answer. Calls past kTextAnswerLimit go straight to the
    // map.
    if (now != textAnswersFrame_)
    {
        textAnswersFrame_ = now;
        textAnswerAt_ = 0;
    }
    TextAnswer* answer = nullptr;
    if (textAnswerAt_ < kTextAnswerLimit)
    {
        if (textAnswerAt_ == textAnswers_.size())
            textAnswers_.emplace_back();
        answer = &textAnswers_[textAnswerAt_++];
    }
    TextCache::value_type* found = nullptr;
    // The erasure count is tested before the node is read, since an erased node would be a
    // dangling pointer. Insertions leave the count alone, so the cache must not move its nodes
    // when it grows.
    if (answer != nullptr && answer->node != nullptr && answer->erasures == textErasures_ &&
        ((serial != 0 && answer->serial == serial) || answer->node->first == text))
        found = answer->node;
    else if (const auto cached = textCache_.find(text); cached != textCache_.end())
        found = &*cached;
    if (found == nullptr)
    {
        // With a scaled interface the text is rasterized larger and its reported sizes are divided
        // again below, so layout stays in unscaled pixels. At 1.5 the font is 20 pixels (19.5
        // rounded) and a picture 120 wide reports 80.
        const bool scaled = !(interfaceScale_ == 1.0f);
        ActorNameFont* font = nullptr;
        if (scaled)
        {
            if (!scaledTextFont_)
                scaledTextFont_ = std::make_unique<ActorNameFont>(
                    std::max<std::int32_t>(static_cast<std::int32_t>(std::lround(13.0f * interfaceScale_)), 13));
            font = scaledTextFont_.get();
        }
        else
        {
            if (!textFont_)
                textFont_ = std::make_unique<ActorNameFont>(13);
            font = textFont_.get();
        }
        const OutlinedTextImage image = font->renderOutlinedText(text);
        ++textRasters_;
        std::optional<TextTexture> made = makeTexture(image.width, image.height, image.pixels.data());
        // Nothing is cached on failure, so the next request rasterizes again.
        if (!made)
            return nullptr;
        made->text = text;
        made->measuredWidth = image.measuredWidth;
        if (scaled)
        {
            auto unscale = [&](std::uint32_t v)
            { return static_cast<std::uint32_t>(std::max(1L, std::lroundf(static_cast<float>(v) / interfaceScale_))); };
            made->width = unscale(image.width);
            made->height = unscale(image.height);
            made->measuredWidth =
                static_cast<std::int32_t>(std::lroundf(static_cast<float>(image.measuredWidth) / interfaceScale_));
        }
        found = &*textCache_.emplace(std::u16string(text), TextEntry{std::move(*made), 0}).first;
    }
    // The answer is refreshed after a map hit or a new picture as well, so the same call in the
    // next frame can skip the lookup.
    if (answer != nullptr)
        *answer = {found, textErasures_, serial};
    found->second.lastUsed = now;
    textUsesFrom_ = std::min(textUsesFrom_, now);
    textUsesTo_ = std::max(textUsesTo_, now);
    return &found->second.texture;
}

// Rasterizes with each call, outside the cache, and returns the image instead of a texture. Gives
// nothing for an empty text or at any scale other than 1.
std::optional<OutlinedTextImage> UiOverlayRenderer::unscaledTextImage(std::u16string_view text)
{
    if (text.empty() || !(interfaceScale_ == 1.0f))
        return std::nullopt;
    if (!textFont_)
        textFont_ = std::make_unique<ActorNameFont>(13);
    ++textRasters_;
    return textFont_->renderOutlinedText(text);
}

// Records the copy from the staging buffer once, before the first draw. gpu is shared between
// copies of a TextTexture: its flag says that one of them has recorded the copy, and the flag in
// texture spares the second look. The staging buffer is retired and not freed, because the GPU
// reads it when the list runs.
void UiOverlayRenderer::uploadTextTexture(CommandList& list, TextTexture& texture)
{
    if (!texture.gpu || texture.uploaded)
        return;
    if (texture.gpu->uploaded)
    {
        texture.uploaded = true;
        return;
    }
    RecordTextureCopies(list, texture.gpu->upload);
    if (device_.retireList != nullptr)
        device_.retireList->retire(frame(), std::move(texture.gpu->upload.staging));
    texture.gpu->upload.staging.reset();
    texture.gpu->uploaded = true;
    texture.uploaded = true;
}

// uv holds the scale of the texture coordinates, then their offset: {1, 1, 0, 0} is the whole
// picture. Positions are pixels of the screen size last given to setScreen.
void UiOverlayRenderer::drawQuad(CommandList& list, std::uint32_t descriptor, float x, float y, float width,
                                 float height, const std::array<float, 4>& colour, float depth,
                                 const std::array<float, 4>& uv)
{
    DrawTexturedQuad(*device_.quad, list, descriptor, x, y, width, height, screenWidth_, screenHeight_, uv, colour,
                     device_.pipeline, device_.heap, depth, false);
}

// Takes the viewport from the caller instead of the stored screen size. The quad has the picture's
// reported size, which is the unscaled one when the interface is scaled, and depth 0.
void UiOverlayRenderer::drawTextTexture(CommandList& list, TextTexture& texture, std::int32_t x, std::int32_t y,
                                        std::uint32_t argb, std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    uploadTextTexture(list, texture);
    DrawTexturedQuad(*device_.quad, list, texture.descriptor, static_cast<float>(x), static_cast<float>(y),
                     static_cast<float>(texture.width), static_cast<float>(texture.height), viewportWidth,
                     viewportHeight, {1, 1, 0, 0}, Rgba(argb), device_.pipeline, device_.heap, 0.0f, false);
}

void UiOverlayRenderer::drawTextItems(CommandList& list, const std::vector<UiTextItem>& items,
                                      std::uint32_t viewportWidth, std::uint32_t viewportHeight)
{
    for (const UiTextItem& item : items)
    {
        if (item.text.empty())
            continue;
        TextTexture* texture = getTextTexture(item.text);
        if (texture == nullptr)
            continue;
        // The double arithmetic lets the difference go negative when the text is wider than the
        // viewport; unsigned subtraction would wrap. A width of 41 in 320 gives 139.5, cut to 139.
        const std::int32_t x =
            item.centred ? static_cast<std::int32_t>((static_cast<double>(viewportWidth) - texture->measuredWidth) * 0.5)
                         : item.position[0];
        const std::int32_t y = item.position[1];
        // The four black copies come first so that the coloured text lies over them.
        if (item.shadow)
            for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}})
                drawTextTexture(list, *texture, x + dx, y + dy, 0xFF000000, viewportWidth, viewportHeight);
        const auto channel = [](float c) { return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
        const std::uint32_t argb = channel(item.colour[3]) << 24 | channel(item.colour[0]) << 16 |
                                   channel(item.colour[1]) << 8 | channel(item.colour[2]);
        drawTextTexture(list, *texture, x, y, argb, viewportWidth, viewportHeight);
    }
}

// Drops texts unused for more than kTextTextureIdleFrames frames. The first test skips the walk
// while even the oldest possible use is recent; the walk itself rebuilds these bounds from the
// entries that stay. Each removal retires the texture before the entry is erased and counts up
// textErasures_, which invalidates kept pointers.
void UiOverlayRenderer::trimTextTextureCache()
{
    const std::uint64_t now = frame();
    if (textUsesFrom_ <= now && textUsesTo_ <= now && now - textUsesFrom_ <= kTextTextureIdleFrames)
        return; // every text was used within the idle span
    textUsesFrom_ = now;
    textUsesTo_ = now;
    for (auto it = textCache_.begin(); it != textCache_.end();)
    {
        // An age of exactly the limit stays. The subtraction is unsigned: a stamp later than now,
        // possible if the frame number went back, wraps to a huge age and is removed.
        if (now - it->second.lastUsed > kTextTextureIdleFrames)
        {
            retire(it->second.texture);
            it = textCache_.erase(it);
            ++textErasures_;
        }
        else
        {
            textUsesFrom_ = std::min(textUsesFrom_, it->second.lastUsed);
            ++it;
        }
    }
}

// A new scale makes the plain pictures wrong in size, so they and the scaled font are dropped.
// Nameplate pictures stay, as their size comes from the cell in refreshNameplateFormats.
void UiOverlayRenderer::applyInterfaceScale(float scale)
{
    interfaceScale_ = scale;
    if (scale == appliedScale_)
        return;
    appliedScale_ = scale;
    scaledTextFont_.reset();
    for (auto& [key, entry] : textCache_)
        retire(entry.texture);
    textCache_.clear();
    ++textErasures_;
}

// Keeps the six nameplate formats in step with settings, height and DPI. Returns false, with
// nameplateScale_ at 1 and no formats, when style is 0 or a format cannot be made;
// drawPlacedNameplateLine then uses the plain text pictures. formats_[0] stands for the whole set.
bool UiOverlayRenderer::refreshNameplateFormats(std::uint32_t screenHeight)
{
    nameplateScale_ = 1.0f;
    if (settings_.style == 0)
    {
        if (formats_[0])
            trimNameplateCache(true);
        return false;
    }
    const std::int32_t cell = static_cast<std::int32_t>(NameplateCellSize(settings_, screenHeight, dpi_));
    const bool emphasised = settings_.style == 2;
    if (!formats_[0] || formats_[0]->cell() != cell || formats_[0]->emphasised() != emphasised)
    {
        // The keys of nameplate lines hold the format's index and not its size, so pictures of the
        // old size would be found again. They have to go when the formats are replaced.
        trimNameplateCache(true);
        static constexpr float kLevelFactors[3] = {1.0f, 0.9f, 0.8f};
        try
        {
            for (int i = 0; i < 6; ++i)
            {
                // Formats 0 to 2 are for names at the three distance levels, 3 to 5 the same times
                // 0.8 for lines with an offset; none goes below 11. A cell of 26 gives 26, 23, 21
                // and then 21, 19, 17.
                const float factor = (i < 3 ? 1.0f : 0.8f) * kLevelFactors[i % 3];
                const std::int32_t size =
                    std::max(static_cast<std::int32_t>(RoundAway(factor * static_cast<float>(cell))), 11);
                formats_[static_cast<std::size_t>(i)] = NameplateTextFormat::highReadability(size, emphasised);
            }
        }
        catch (const std::exception&)
        {
            // Some formats may exist already; this clears them all, so the next call starts over.
            trimNameplateCache(true);
            return false;
        }
    }
    // The nameplate layout is written for a 13-pixel cell and multiplied by this: a cell of 26
    // gives 2.
    nameplateScale_ = static_cast<float>(cell) / 13.0f;
    return true;
}

TextTexture* UiOverlayRenderer::nameplateTexture(std::u16string_view head, NameplateTextFormat& format,
                                                 std::u16string_view text, bool decorated)
{
    NameplateEntry* entry = nameplateEntry(head, format, text, decorated);
    return entry != nullptr ? &entry->texture : nullptr;
}

// Finds or makes a nameplate picture under the key head + text. The lookup takes the two pieces as
// they are, so no joined string is built on a hit. head must tell apart whatever changes the
// picture, decoration included, since the marks around a decorated text are not part of the key.
// Null when the cache is full or the picture cannot be made.
UiOverlayRenderer::NameplateEntry* UiOverlayRenderer::nameplateEntry(std::u16string_view head,
                                                                     NameplateTextFormat& format,
                                                                     std::u16string_view text, bool decorated)
{
    const std::uint64_t now = frame();
    nameplateUsesFrom_ = std::min(nameplateUsesFrom_, now);
    nameplateUsesTo_ = std::max(nameplateUsesTo_, now);
    if (auto found = nameplateCache_.find(KeyPieces{head, text}); found != nameplateCache_.end())
    {
        found->second.lastUsed = now;
        return &found->second;
    }
    // A full cache refuses new pictures and removes none; idle ones go in trimNameplateCache.
    if (nameplateCache_.size() >= kNameplateCacheLimit)
        return nullptr;
    std::u16string shown;
    shown.reserve(text.size() + 2);
    if (decorated)
        shown.push_back(u'\u2039');
    shown.append(text);
    if (decorated)
        shown.push_back(u'\u203A');
    NameplateRaster raster;
    try
    {
        raster = RasterizeNameplate(format, shown, true);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
    std::optional<TextTexture> made = makeTexture(static_cast<std::uint32_t>(raster.width),
                                                  static_cast<std::uint32_t>(raster.height), raster.pixels.data());
    if (!made)
        return nullptr;
    made->text = shown;
    made->measuredWidth = raster.textWidth;
    made->nameplateWidth = raster.textWidth;
    made->margin = raster.margin;
    made->textHeight = raster.textHeight;
    std::u16string key;
    key.reserve(head.size() + text.size());
    key.append(head).append(text);
    // The pixels are moved out after makeTexture has copied them. flushDeferredQuads hands them to
    // the toolkit's text atlas under atlasKey.
    made->pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(raster.pixels));
    made->atlasKey = key;
    auto inserted = nameplateCache_.emplace(std::move(key), NameplateEntry{std::move(*made), now}).first;
    return &inserted->second;
}

TextTexture* UiOverlayRenderer::nameplateLineTexture(std::u16string_view text, int index)
{
    NameplateEntry* entry = nameplateLineEntry(text, index);
    return entry != nullptr ? &entry->texture : nullptr;
}

// The key's head is the index as a digit. Indices 3 to 5 are decorated, which fixes the decoration
// for each head.
UiOverlayRenderer::NameplateEntry* UiOverlayRenderer::nameplateLineEntry(std::u16string_view text, int index)
{
    if (index < 0 || index >= 6 || !formats_[static_cast<std::size_t>(index)] || text.empty())
        return nullptr;
    const char16_t head = static_cast<char16_t>(u'0' + index);
    return nameplateEntry(std::u16string_view(&head, 1), *formats_[static_cast<std::size_t>(index)], text,
                          index > 2);
}

// Finds the nameplate picture for a plain text through pointers kept in its TextTexture, one per
// format, so that repeated drawing needs no lookup by key. The pointers hold while
// nameplateErasures_ is unchanged; after that all six are cleared together.
TextTexture* UiOverlayRenderer::nameplateLineTexture(TextTexture& line, int index)
{
    if (index < 0 || index >= 6)
        return nullptr;
    NameplateEntry*& kept = line.nameplateLines[static_cast<std::size_t>(index)];
    if (kept != nullptr && line.nameplateLinesErasures == nameplateErasures_ &&
        formats_[static_cast<std::size_t>(index)])
    {
        // This path goes round nameplateEntry, so it must do the use stamps itself, or a picture
        // in steady use would be trimmed as idle.
        const std::uint64_t now = frame();
        nameplateUsesFrom_ = std::min(nameplateUsesFrom_, now);
        nameplateUsesTo_ = std::max(nameplateUsesTo_, now);
        kept->lastUsed = now;
        return &kept->texture;
    }
    if (line.nameplateLinesErasures != nameplateErasures_)
    {
        line.nameplateLines = {};
        line.nameplateLinesErasures = nameplateErasures_;
    }
    kept = nameplateLineEntry(line.text, index);
    return kept != nullptr ? &kept->texture : nullptr;
}

// Markers and floating texts share glyphFormat_ but may ask for different cells, so the format is
// rebuilt when the cell differs. The cell is part of the key, and pictures of both sizes stay
// cached side by side.
TextTexture* UiOverlayRenderer::nameplateSymbolTexture(char16_t character, std::int32_t cell)
{
    if (!glyphFormat_ || glyphFormat_->cell() != cell)
    {
        glyphFormat_.reset();
        try
        {
            glyphFormat_ = NameplateTextFormat::highReadability(cell, true);
        }
        catch (const std::exception&)
        {
            return nullptr;
        }
    }
    // Glyphs are kept by their format's letter and cell, then the character.
    const char16_t head[2]{u'C', static_cast<char16_t>(cell)};
    return nameplateTexture(std::u16string_view(head, 2), *glyphFormat_, std::u16string_view(&character, 1), false);
}

// Works like trimTextTextureCache. With all set it also resets the six line formats, so
// refreshNameplateFormats has to build them again; the glyph formats are untouched.
void UiOverlayRenderer::trimNameplateCache(bool all)
{
    const std::uint64_t now = frame();
    if (!all && nameplateUsesFrom_ <= now && nameplateUsesTo_ <= now &&
        now - nameplateUsesFrom_ <= kTextTextureIdleFrames)
        return; // every nameplate was used within the idle span
    nameplateUsesFrom_ = now;
    nameplateUsesTo_ = now;
    for (auto it = nameplateCache_.begin(); it != nameplateCache_.end();)
    {
        if (all || now - it->second.lastUsed > kTextTextureIdleFrames)
        {
            retire(it->second.texture);
            it = nameplateCache_.erase(it);
            ++nameplateErasures_;
        }
        else
        {
            nameplateUsesFrom_ = std::min(nameplateUsesFrom_, it->second.lastUsed);
            ++it;
        }
    }
    if (all)
        for (auto& format : formats_)
            format.reset();
}

// Finds where the lines of one actor stand, so that name, titles and badge can share one
// projection. The point is moved 2 units toward the camera, but the distance kept for size and
// fade is the full one: from 10 units away the projected point is 8 away. Empty without matrices,
// with the camera exactly at the point, or when the depth is out of range.
std::optional<UiOverlayRenderer::LinePlace>
UiOverlayRenderer::placeNameplateLine(const std::array<float, 3>& point,
                                      const UiFrameSnapshot& snapshot) const
{
    if (device_.view == nullptr || device_.projection == nullptr)
        return std::nullopt;
    const std::array<float, 3> d{snapshot.cameraEye[0] - point[0], snapshot.cameraEye[1] - point[1],
                                 snapshot.cameraEye[2] - point[2]};
    const float length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(length2 > 0.0f))
        return std::nullopt;
    const float distance = std::sqrt(length2);
    const std::array<float, 3> p{point[0] + 2 * d[0] / distance, point[1] + 2 * d[1] / distance,
                                 point[2] + 2 * d[2] / distance};
    const std::optional<NameplateAnchor> s =
        ProjectToScreen(p, *device_.view, *device_.projection, static_cast<float>(screenWidth_),
                        static_cast<float>(screenHeight_));
    // Every line is drawn at the anchor's depth, which must lie in the depth range.
    if (!s || !Finite(s->depth) || s->depth < 0.0f || s->depth > 1.0f)
        return std::nullopt;
    return LinePlace{distance, *s};
}

// For a single line over a point; actors with several lines place the point once and call
// drawPlacedNameplateLine.
std::optional<NameplateAnchor>
UiOverlayRenderer::drawNameplateLine(CommandList& list, TextTexture& line, const std::array<float, 3>& point,
                                     std::uint32_t argb, const UiFrameSnapshot& snapshot,
                                     std::int32_t lineOffset, NameplatePlaced onPlaced)
{
    const std::optional<LinePlace> place = placeNameplateLine(point, snapshot);
    if (!place)
        return std::nullopt;
    return drawPlacedNameplateLine(list, line, *place, argb, lineOffset, onPlaced);
}

// Draws one line for an actor as a nameplate picture, or as plain text when there is no picture. A
// lineOffset of 0 is the name. Returns the anchor when the line was drawn or queued, and nothing
// when it is faded out or off screen. importantLines, titleLineMode and rawColours are read from
// members, so callers set them first.
std::optional<NameplateAnchor>
UiOverlayRenderer::drawPlacedNameplateLine(CommandList& list, TextTexture& line, const LinePlace& place,
                                           std::uint32_t argb, std::int32_t lineOffset,
                                           NameplatePlaced onPlaced)
{
    const float distance = place.distance;
    const std::optional<NameplateAnchor> s = place.anchor;
    const float sw = static_cast<float>(screenWidth_), sh = static_cast<float>(screenHeight_);

    // Important lines start from the largest level at any distance. Title lines keep the name
    // sizes and move up by their offset beyond 15; other lines with an offset use the smaller,
    // decorated formats 3 to 5.
    int level = importantLines ? 0 : NameplateDistanceLevel(distance);
    float shift = 0.0f;
    if (titleLineMode)
        shift = static_cast<float>(lineOffset - 15) * nameplateScale_;
    else if (lineOffset != 0)
        level += 3;

    TextTexture* tex = formats_[0] ? nameplateLineTexture(line, level) : nullptr;
    if (tex != nullptr)
    {
        const float fade = NameplateDistanceFade(distance, importantLines);
        // The fade falls to this value at about 89.4 units.
        if (fade <= 0.02f)
            return std::nullopt;
        const float k = nameplateScale_;
        // This anchor suits a health bar that starts 16 * k below it. Counting 13 * k for its
        // height, a name ends 14 pixels below the projected point at any scale and grows upward:
        // at k = 2 the name starts at -12, the anchor is at -14 and the bar starts at +18, clear
        // of the text.
        const float anchorY = s->y - static_cast<float>(lineOffset) * k + (1.0f - k) * 14.0f;
        // The picture has a margin around its text; taking it off puts the text itself in the
        // centre.
        const float left = RoundAway(s->x - static_cast<float>(tex->nameplateWidth) * 0.5f) - tex->margin;
        const float top = RoundAway(lineOffset == 0 ? s->y + 14.0f - 13.0f * k
                                                    : s->y + 14.0f - 11.0f * k - tex->textHeight - shift) -
                          tex->margin;
        const float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
        if (!Finite(left) || !Finite(top) || !Finite(s->depth) || s->depth < 0.0f || s->depth > 1.0f ||
            OffScreen(left, top, w, h, sw, sh))
            return std::nullopt;
        line.nameplateWidth = tex->nameplateWidth;
        const NameplateAnchor anchor{s->x, anchorY, s->depth};
        // Runs before the name is drawn. The health bar drawn from here is not queued, so it
        // enters the list ahead of names that wait for the flush.
        if (onPlaced)
            onPlaced(anchor);
        std::array<float, 4> colour = Rgba(titleLineMode || rawColours ? argb : LiftNameplateColor(argb));
        colour[3] *= fade;
        uploadTextTexture(list, *tex);
        // The queued quad points at the cached picture, so the nameplate cache must not be trimmed
        // before the flush. Just names, with offset 0, take part in the overlap test.
        const DeferredQuad quad{tex->descriptor, left,           top,          w,  h, colour, s->depth,
                                lineOffset == 0, importantLines, {1, 1, 0, 0}, tex};
        if (deferQuads)
            deferred_.push_back(quad);
        else
            drawQuad(list, quad.descriptor, left, top, w, h, colour, s->depth);
        return anchor;
    }

    // Plain text has no distance fade and no size levels, is drawn at once even with deferQuads
    // set, and starts on a whole pixel. A nameplateWidth of 0 records that no nameplate picture
    // was used.
    line.nameplateWidth = 0;
    const float left = s->x - static_cast<float>(line.measuredWidth / 2);
    const float top = s->y - static_cast<float>(lineOffset);
    if (!Finite(left) || !Finite(top) || !Finite(s->depth) || s->depth < 0.0f || s->depth > 1.0f ||
        OffScreen(left, top, static_cast<float>(line.width), static_cast<float>(line.height), sw, sh))
        return std::nullopt;
    if (onPlaced)
        onPlaced(*s);
    uploadTextTexture(list, line);
    drawQuad(list, line.descriptor, std::trunc(left), std::trunc(top), static_cast<float>(line.width),
             static_cast<float>(line.height), Rgba(argb), s->depth);
    return s;
}

// Ends the deferral and draws the queue in the order it was filled, after the dimming has adjusted
// the alphas. deferQuads is cleared first, so that later quads are drawn at once even when the
// queue was empty.
void UiOverlayRenderer::flushDeferredQuads(CommandList& list)
{
    deferQuads = false;
    if (deferred_.empty())
        return;
    DimOverlappingQuads(deferred_);
    // At interface scale 1 the nameplate lines come from the toolkit's text atlas: the lines in a
    // row between the other quads go with one draw, in the same order.
    ModernToolkit* toolkit = device_.toolkit;
    if (toolkit != nullptr && (toolkit->pipeline() == nullptr || !(toolkit->interfaceScale() == 1.0f)))
        toolkit = nullptr;
    std::optional<UiQuadBatchList> batch;
    if (toolkit != nullptr)
        batch.emplace(*toolkit, list);
    // Quads that do not use the atlas go through the same batch list, which keeps their order
    // among the batched lines.
    CommandList& target = batch ? static_cast<CommandList&>(*batch) : list;
    for (const DeferredQuad& q : deferred_)
    {
        // The atlas replaces a quad's own texture if the quad shows the whole picture at its
        // natural size. A missing entry or one of another size falls through to drawQuad.
        if (toolkit != nullptr && q.picture != nullptr && q.picture->pixels &&
            q.uv == std::array<float, 4>{1, 1, 0, 0} && q.width == static_cast<float>(q.picture->width) &&
            q.height == static_cast<float>(q.picture->height))
        {
            const TextTexture& picture = *q.picture;
            const InterfaceTextEntry* entry = toolkit->interfaceImage(
                kNameplateImages, picture.atlasKey,
                [&]
                {
                    InterfaceImage image;
                    image.width = picture.width;
                    image.height = picture.height;
                    image.pixels = *picture.pixels;
                    return image;
                },
                picture.atlasHold);
            if (entry != nullptr && entry->width == static_cast<std::int32_t>(picture.width) &&
                entry->height == static_cast<std::int32_t>(picture.height))
            {
                toolkit->addUiText(target, *entry, q.x, q.y, q.colour, screenWidth_, screenHeight_);
                continue;
            }
        }
        drawQuad(target, q.descriptor, q.x, q.y, q.width, q.height, q.colour, q.depth, q.uv);
    }
    deferred_.clear();
}

// Used by the floating texts, which are queued while deferQuads is set. The position must be
// finite already, since OffScreen lets NaN through.
void UiOverlayRenderer::emitQuad(CommandList& list, const DeferredQuad& quad)
{
    if (OffScreen(quad.x, quad.y, quad.width, quad.height, static_cast<float>(screenWidth_),
                  static_cast<float>(screenHeight_)))
        return;
    if (deferQuads)
        deferred_.push_back(quad);
    else
        drawQuad(list, quad.descriptor, quad.x, quad.y, quad.width, quad.height, quad.colour, quad.depth, quad.uv);
}

void UiOverlayRenderer::drawModeBadge(CommandList& list, const UiFrameSnapshot& snapshot,
                                      const LinePlace& place, std::uint32_t characterId, bool own)
{
    // The Ascension label in the badge's colour, a line under the name.
    for (const ModeBadgeEntry& badge : snapshot.modeBadges)
    {
        // A badge with an empty label is passed over and the search goes on; the first usable one
        // ends it. For the own character the id is not compared.
        if (badge.own != own || (!own && badge.characterId != characterId) || badge.label.empty())
            continue;
        if (TextTexture* texture = getTextTexture(badge.label))
            drawPlacedNameplateLine(list, *texture, place, badge.colour, -15);
        return;
    }
}

void UiOverlayRenderer::drawTitleLines(CommandList& list, const UiFrameSnapshot& snapshot,
                                       const LinePlace& place, std::uint8_t kind, std::uint32_t entityId)
{
    // The first row of each list that belongs to the actor; the lists stack in the order first,
    // fourth, second, third, each a line above the one before, with no gap for a missing list.
    auto first = [&](const std::vector<UiEntityTextRow>& rows) -> const UiEntityTextRow*
    {
        // Kind 1 stands for the own character (drawActorNameplates passes 1 with id 0), so its
        // rows match without an id.
        for (const UiEntityTextRow& row : rows)
            if (row.kind == kind && (kind == 1 || row.entityId == entityId) && !row.text.empty())
                return &row;
        return nullptr;
    };
    const UiEntityTextRow* invite = first(snapshot.socialInvitePrompts);
    const UiEntityTextRow* rowsB = first(snapshot.entityTextRowsB);
    const UiEntityTextRow* rowsA = first(snapshot.entityTextRowsA);
    const UiEntityTextRow* claims = first(snapshot.claimNotices);
    auto draw = [&](const UiEntityTextRow* row, std::int32_t offset, bool title)
    {
        if (row == nullptr)
            return;
        TextTexture* texture = getTextTexture(row->text);
        if (texture == nullptr)
            return;
        // titleLineMode is set just around the call, so that lines drawn afterwards do not inherit
        // it. The invite goes without it and so gets a smaller decorated format.
        titleLineMode = title;
        drawPlacedNameplateLine(list, *texture, place, row->colour, offset);
        titleLineMode = false;
    };
    draw(invite, 15, false);
    // Offsets count the rows present: with invite, rowsB and claims but no rowsA they are 15, 30
    // and 45. A row counts even if its picture could not be made.
    draw(rowsB, invite ? 30 : 15, true);
    draw(rowsA, 15 + (rowsB ? 15 : 0) + (invite ? 15 : 0), true);
    draw(claims, 15 + (invite ? 15 : 0) + (rowsB ? 15 : 0) + (rowsA ? 15 : 0), true);
}

// Draws a bar of 48 by 4 pixels, times the nameplate scale, over a dark frame that starts 1 pixel
// further left and up. A maximum of 0 draws nothing, which also guards the divisions. y is the
// anchor from drawPlacedNameplateLine.
void UiOverlayRenderer::drawNameplateHealthBar(CommandList& list, float x, float y, std::uint32_t current,
                                               std::uint32_t maximum, bool red, std::uint32_t pending)
{
    if (maximum == 0)
        return;
    const float k = nameplateScale_;
    const float e = 48.0f * k;
    const float left = RoundAway(x - e / 2), top = RoundAway(y + 16.0f * k);
    drawQuad(list, device_.solidSlot, left - 1, top - 1, e + 2, 6.0f * k, {0, 0, 0, 192.0f / 255.0f}, 0.0f);
    const float t = static_cast<float>(std::min(current, maximum)) / static_cast<float>(maximum);
    if (t > 0.0f)
        drawQuad(list, device_.solidSlot, left, top, t * e, 4.0f * k,
                 red ? std::array<float, 4>{220.0f / 255.0f, 60.0f / 255.0f, 50.0f / 255.0f, 1}
                     : std::array<float, 4>{60.0f / 255.0f, 200.0f / 255.0f, 80.0f / 255.0f, 1},
                 0.0f);
    // The health on its way follows the fill, paler, up to the maximum.
    const float coming =
        std::min(1.0f, static_cast<float>(std::min<std::uint64_t>(std::uint64_t{current} + pending, maximum)) /
                           static_cast<float>(maximum)) -
        t;
    // The 64-bit sum above cannot overflow and is capped at the maximum. With 30 of 100 and 90
    // pending at scale 1, the fill takes 14.4 of 48 pixels and the pale part the other 33.6.
    if (pending != 0 && coming > 0.0f)
        drawQuad(list, device_.solidSlot, left + t * e, top, coming * e, 4.0f * k,
                 std::array<float, 4>{170.0f / 255.0f, 240.0f / 255.0f, 180.0f / 255.0f, 1}, 0.0f);
}

// Draws the overlays of the own character, other players, NPCs, monsters' bars and ground items,
// in that order, with the monster names last. The formats are refreshed first, because later
// passes of the same frame use them too. importantLines and rawColours are members shared by the
// sections, so moving a section can change the look of the others.
void UiOverlayRenderer::drawActorNameplates(CommandList& list, const UiFrameSnapshot& snapshot)
{
    refreshNameplateFormats(screenHeight_);
    rawColours = false;

    // The own character, at its standing nameplate height.
    const std::array<float, 3> own{snapshot.playerPosition[0], snapshot.playerPosition[1] + kNameplateHeight,
                                   snapshot.playerPosition[2]};
    // A switched-off own nameplate still shows while the own character is the chosen target (kind
    // 0 with the own id).
    if (snapshot.inWorld && !snapshot.ownName.empty() &&
        (snapshot.ownNameplateShown || (snapshot.targetSelected && snapshot.targetKind == 0 &&
                                        snapshot.targetId == static_cast<std::uint32_t>(snapshot.ownEntityId))))
    {
        importantLines = true;
        if (const std::optional<LinePlace> place = placeNameplateLine(own, snapshot))
        {
            if (TextTexture* name = getTextTexture(snapshot.ownName))
                drawPlacedNameplateLine(list, *name, *place, snapshot.ownNameColour, 0,
                                        [&](const NameplateAnchor& anchor)
                                        {
                                            if ((snapshot.overheadHpBars & 1) != 0 && snapshot.ownHpKnown)
                                                drawNameplateHealthBar(list, anchor.x, anchor.y,
                                                                       snapshot.ownHp, snapshot.ownMaxHp,
                                                                       false, snapshot.ownPendingHp);
                                        });
            drawTitleLines(list, snapshot, *place, 1, 0);
            drawModeBadge(list, snapshot, *place, snapshot.localPlayer.characterId, true);
        }
    }
    if (snapshot.inWorld)
        drawShopSign(list, snapshot, static_cast<std::uint32_t>(snapshot.ownEntityId), true, own);

    // Other players that are drawn, while their nameplates are switched on.
    for (const auto& entry : snapshot.nearbyPlayers)
    {
        const auto id = entry.first;
        const auto& player = entry.second; // a plain reference: lambdas below capture it
        // These players are skipped as a whole, their shop sign included.
        if (!snapshot.optionFlags2[2] || player.hidden || player.name.empty())
            continue;
        importantLines = snapshot.targetSelected && snapshot.targetKind == 0 && snapshot.targetId == id;
        const std::array<float, 3> point{player.state.position[0], player.state.position[1] + kNameplateHeight,
                                         player.state.position[2]};
        const bool important = importantLines;
        // Bits of overheadHpBars: 1 is the own bar, 2 the chosen player, 4 players that are not
        // hostile, 8 hostile players and, further below, monsters. hostileClass 1 gives 1 << 3 =
        // 8.
        const unsigned hostileClass = player.hostile ? 1 : 0;
        const bool bar = (important && (snapshot.overheadHpBars & 2) != 0) ||
                         (snapshot.overheadHpBars & (1u << (hostileClass + 2))) != 0;
        // The name, the lists over it and the badge stand over one point: none of them shows
        // when no line there could, and their texts are not looked up then.
        const std::optional<LinePlace> place = placeNameplateLine(point, snapshot);
        if (!place)
        {
            drawShopSign(list, snapshot, id, false, point);
            continue;
        }
        // The serial lets getTextTexture skip comparing the name. The health bar hangs on the
        // name: it is not drawn when the name is faded out or off screen.
        if (TextTexture* name = getTextTexture(player.name, player.nameSerial))
            drawPlacedNameplateLine(list, *name, *place, player.nameColour, 0,
                                    [&](const NameplateAnchor& anchor)
                                    {
                                        if (bar)
                                            drawNameplateHealthBar(list, anchor.x, anchor.y, player.hp,
                                                                   player.maxHp, player.hostile);
                                    });
        drawTitleLines(list, snapshot, *place, 0, id);
        drawModeBadge(list, snapshot, *place, id, false);
        drawShopSign(list, snapshot, id, false, point);
    }

    // NPCs, their names at their models' heights in yellow, a service title over the name.
    for (const UiEntityNameplate& plate : snapshot.entityNameplates)
    {
        if (plate.monster || plate.name.empty())
            continue;
        const std::optional<LinePlace> place = placeNameplateLine(plate.position, snapshot);
        if (!place)
            continue;
        // Kind 2 with this id marks the chosen NPC, whose lines do not shrink or fade with
        // distance.
        importantLines = snapshot.targetSelected && snapshot.targetKind == 2 && snapshot.targetId == plate.id;
        // In the nameplate style both colours pass through LiftNameplateColor: the yellow becomes
        // 0xFFF2D27A from the table, the cyan 0xFF73FFFF by calculation.
        if (!plate.title.empty())
            if (TextTexture* title = getTextTexture(plate.title, plate.titleSerial))
                drawPlacedNameplateLine(list, *title, *place, kNpcTitleColour, 15);
        if (TextTexture* name = getTextTexture(plate.name, plate.nameSerial))
            drawPlacedNameplateLine(list, *name, *place, kNpcNameColour, 0);
    }
    // Ground item names below shrink and fade with distance again.
    importantLines = false;

    // Monsters' health bars, when the options ask for them: over each monster, a little toward
    // the camera, the chosen one's left to its own bar while monster names show.
    if ((snapshot.overheadHpBars & 8) != 0 && device_.view != nullptr && device_.projection != nullptr)
        for (const UiEntityNameplate& plate : snapshot.entityNameplates)
        {
            // Without a known maximum there is nothing to scale the bar by. An unknown current
            // health is drawn as 0, an empty frame.
            if (!plate.monster || !plate.maxHp || (plate.selected && snapshot.optionFlags2[3]))
                continue;
            const std::array<float, 3>& at = plate.position;
            std::array<float, 3> toward{snapshot.cameraEye[0] - at[0], snapshot.cameraEye[1] - at[1],
                                        snapshot.cameraEye[2] - at[2]};
            const float length =
                std::sqrt(toward[0] * toward[0] + toward[1] * toward[1] + toward[2] * toward[2]);
            // With the camera exactly on the monster the offset stays zero instead of dividing by
            // 0.
            if (length > 0.0f)
                for (float& c : toward)
                    c *= 2.0f / length;
            const std::optional<NameplateAnchor> s = ProjectToScreen(
                {at[0] + toward[0], at[1] + toward[1], at[2] + toward[2]}, *device_.view, *device_.projection,
                static_cast<float>(screenWidth_), static_cast<float>(screenHeight_));
            if (!s || !Finite(s->x) || !Finite(s->y) || !(s->depth >= 0.0f && s->depth <= 1.0f) || s->x < 0 ||
                s->y < 0 || s->x >= static_cast<float>(screenWidth_) ||
                s->y >= static_cast<float>(screenHeight_))
                continue;
            // The same shift as anchorY for a name, so the bar sits where it would sit under one.
            drawNameplateHealthBar(list, s->x, s->y + (1.0f - nameplateScale_) * 14.0f, plate.hp.value_or(0),
                                   *plate.maxHp, true);
        }

    // Items on the ground.
    for (const UiGroundDropRow& row : snapshot.groundDropRows)
    {
        if (!row.show || row.text.empty())
            continue;
        if (TextTexture* name = getTextTexture(row.text))
            drawNameplateLine(list, *name, {row.position[0], row.position[1] + 0.6f, row.position[2]}, row.colour,
                              snapshot, 0);
    }

    // Monster names keep their level's exact colour: the one under the pointer, and the chosen
    // target within reach.
    rawColours = true;
    // rawColours stays set after this method and is reset when it next starts; importantLines is
    // cleared at the end.
    importantLines = true;
    if (snapshot.optionFlags2[3])
        for (const UiEntityNameplate& plate : snapshot.entityNameplates)
        {
            if (!plate.monster || !plate.nameShown || plate.name.empty())
                continue;
            const std::optional<LinePlace> place = placeNameplateLine(plate.position, snapshot);
            if (!place)
                continue;
            // The own level is capped before the cast, as a larger unsigned value would turn
            // negative. White is used when a level or the colour function is not available.
            const std::uint32_t colour =
                plate.level && snapshot.statusLevelKnown && snapshot.monsterLevelColour != nullptr
                    ? snapshot.monsterLevelColour(
                          *plate.level, static_cast<std::int32_t>(std::min<std::uint32_t>(
                                            snapshot.statusLevel, std::numeric_limits<std::int32_t>::max())))
                    : 0xFFFFFFFF;
            if (TextTexture* name = getTextTexture(plate.name, plate.nameSerial))
                drawPlacedNameplateLine(list, *name, *place, colour, 0);
        }
    importantLines = false;
}

// Draws a sign's plate and title at once, without the queue. The plate comes first so that the
// title lies over it. The title's colour is fixed and does not pass through LiftNameplateColor.
void UiOverlayRenderer::drawShopSign(CommandList& list, const UiFrameSnapshot& snapshot, std::uint32_t actorId,
                                     bool own, const std::array<float, 3>& anchor)
{
    if (device_.view == nullptr || device_.projection == nullptr)
        return;
    const ShopSignEntry* sign = FindShopSign(snapshot.shopSigns, actorId, own);
    if (sign == nullptr)
        return;
    TextTexture* title = getTextTexture(sign->title);
    if (title == nullptr)
        return;
    const std::optional<ShopSignPlacement> place =
        PlaceShopSign(anchor, snapshot.cameraEye, *device_.view, *device_.projection,
                      static_cast<float>(title->measuredWidth), static_cast<float>(screenWidth_),
                      static_cast<float>(screenHeight_));
    if (!place)
        return;
    uploadTextTexture(list, *title);
    drawQuad(list, device_.solidSlot, place->plateX, place->plateY, place->plateWidth, place->plateHeight,
             {29 / 255.0f, 31 / 255.0f, 36 / 255.0f, 154 / 255.0f}, place->depth);
    drawQuad(list, title->descriptor, std::trunc(place->textLeft), std::trunc(place->textTop),
             static_cast<float>(title->width), static_cast<float>(title->height),
             {204 / 255.0f, 1.0f, 102 / 255.0f, 1.0f}, place->depth);
}

// Draws damage numbers as quads that face the camera: each quad's offsets are added after the view
// transform, in camera axes, and the two corners are projected one by one. The depth is that of
// the quad's own point. Nothing is drawn without the digit atlas.
void UiOverlayRenderer::drawDamageNumbers(CommandList& list, const UiFrameSnapshot& snapshot)
{
    if (snapshot.damageNumbers.empty() || !device_.digitAtlasSlot || device_.view == nullptr)
        return;
    const float sw = static_cast<float>(screenWidth_), sh = static_cast<float>(screenHeight_);
    const std::array<float, 16>& projection = *device_.projection;
    auto project = [&](const std::array<float, 4>& v) -> std::optional<NameplateAnchor>
    {
        const std::array<float, 4> clip = Transform(v, projection);
        if (!(clip[3] > 0.0f))
            return std::nullopt;
        return NameplateAnchor{(clip[0] / clip[3] + 1.0f) * 0.5f * sw, (1.0f - clip[1] / clip[3]) * 0.5f * sh,
                           clip[2] / clip[3]};
    };
    for (const UiDamageNumberRow& row : snapshot.damageNumbers)
        for (const UiDamageNumberQuad& q : row.quads)
        {
            const std::array<float, 4> v = Transform({q.point[0], q.point[1], q.point[2], 1.0f}, *device_.view);
            const auto c = project(v);
            const auto a = project({v[0] + q.left, v[1] + q.top, v[2], 1.0f});
            const auto b = project({v[0] + q.right, v[1] + q.bottom, v[2], 1.0f});
            if (!c || !a || !b)
                continue;
            const float width = b->x - a->x, height = b->y - a->y;
            if (!Finite(a->x) || !Finite(a->y) || !Finite(width) || !Finite(height) ||
                !(c->depth >= 0.0f && c->depth <= 1.0f))
                continue;
            drawQuad(list, *device_.digitAtlasSlot, a->x, a->y, width, height,
                     Rgba(DamageNumberColour(row.kind, row.style, q.colour)), c->depth, {q.u1 - q.u0, 1, q.u0, 0});
        }
}

void UiOverlayRenderer::drawFloatingTexts(CommandList& list, const UiFrameSnapshot& snapshot)
{
    // The digit atlas is optional: without it texts are drawn from glyphs only and a miss
    // spells its word in place of the atlas's banner.
    if (snapshot.floatingTexts.empty() || device_.view == nullptr)
        return;
    // 26 pixels at a screen height of 768, scaled with the height and held between 18 and 72: 1080
    // gives 37.
    const std::int32_t cell = std::clamp(
        static_cast<std::int32_t>(RoundAway(static_cast<float>(screenHeight_) * 26.0f / 768.0f)), 18, 72);
    // A cell whose format could not be made is remembered and not tried again here while the
    // screen asks for the same cell; otherwise each frame would repeat the failure.
    if ((!glyphFormat_ || glyphFormat_->cell() != cell) && cell != glyphFailedCell_)
    {
        glyphFormat_.reset();
        try
        {
            glyphFormat_ = NameplateTextFormat::highReadability(cell, true);
        }
        catch (const std::exception&)
        {
            glyphFailedCell_ = cell;
        }
    }
    const bool anyHeavy = std::any_of(snapshot.floatingTexts.begin(), snapshot.floatingTexts.end(),
                                      [](const UiFloatingTextRow& r) { return r.heavy && !r.sprite; });
    // The heavy format is made when a heavy text first needs it. If that fails, heavy texts fall
    // back to glyphFormat_ below.
    if (anyHeavy && (!heavyGlyphFormat_ || heavyGlyphFormat_->cell() != cell) && cell != heavyFailedCell_)
    {
        heavyGlyphFormat_.reset();
        try
        {
            NameplateStyle style = NameplateStyleParameters(true);
            style.face = u"Segoe UI";
            style.weight = 900;
            style.outlineRadius = 0.07f;
            style.outlineOpacity = 0.9f;
            heavyGlyphFormat_ = std::make_unique<NameplateTextFormat>(cell, style);
        }
        catch (const std::exception&)
        {
            heavyFailedCell_ = cell;
        }
    }

    const float sw = static_cast<float>(screenWidth_), sh = static_cast<float>(screenHeight_);
    const std::optional<std::uint32_t> atlas = device_.digitAtlasSlot;
    for (const UiFloatingTextRow& row : snapshot.floatingTexts)
    {
        const std::optional<NameplateAnchor> s = ProjectToScreen(row.position, *device_.view, *device_.projection, sw, sh);
        if (!s)
            continue;
        const float sx = s->x + static_cast<float>(cell) * row.offsetX;
        const float sy = s->y + static_cast<float>(cell) * row.offsetY;
        if (!Finite(sx) || !Finite(sy) || !(s->depth >= 0.0f && s->depth <= 1.0f))
            continue;
        const std::array<float, 4> colour = Rgba(row.colour);
        const float K = static_cast<float>(cell) * row.scale;
        if (row.sprite && atlas)
        {
            constexpr float u0 = 0.812496f, u1 = 1.0f;
            // The banner's width works out at about 3 * K. It is centred on the point and hangs
            // down from it.
            const float width = (u1 - u0) * 512.0f / 32.0f * K;
            emitQuad(list, {*atlas, RoundAway(sx - width / 2), RoundAway(sy), width, K, colour, s->depth, false,
                            false, {u1 - u0, 1, u0, 0}});
            continue;
        }
        const bool heavy = row.heavy && heavyGlyphFormat_ && heavyGlyphFormat_->cell() == cell;
        NameplateTextFormat* format = heavy ? heavyGlyphFormat_.get() : glyphFormat_.get();
        const std::string_view text = row.sprite ? std::string_view("Miss")
                                                 : std::string_view(row.text.data(),
                                                                    std::min<std::size_t>(row.text.size(), 25));
        // The first pass collects the glyphs and adds up the width, so that the second can start
        // half of it left of the centre. Both must use the same advances: 0.28 K for a space, the
        // scaled glyph width, or 0.6 K without a glyph. "1 2" without glyphs at K = 26 is 38.48
        // wide.
        std::vector<TextTexture*> glyphs;
        float total = 0.0f;
        for (const char c : text)
        {
            // Each byte is one character, with x turned into a multiplication sign. The cast
            // through unsigned char keeps bytes above 127 from being sign-extended.
            const char16_t ch = c == 'x' ? u'\u00D7' : static_cast<char16_t>(static_cast<unsigned char>(c));
            TextTexture* glyph = nullptr;
            if (c != ' ' && format != nullptr)
            {
                // The head's letter separates heavy from normal glyphs, and the cell separates
                // sizes.
                const char16_t head[2]{heavy ? u'K' : u'C', static_cast<char16_t>(cell)};
                glyph = nameplateTexture(std::u16string_view(head, 2), *format, std::u16string_view(&ch, 1), false);
            }
            glyphs.push_back(glyph);
            total += c == ' ' ? 0.28f * K
                     : glyph  ? static_cast<float>(glyph->nameplateWidth) * row.scale
                              : 0.6f * K;
        }
        float x = RoundAway(sx - total / 2);
        const float y = RoundAway(sy);
        for (std::size_t i = 0; i < text.size(); ++i)
        {
            const char c = text[i];
            TextTexture* glyph = glyphs[i];
            if (glyph != nullptr)
            {
                uploadTextTexture(list, *glyph);
                emitQuad(list, {glyph->descriptor, x - glyph->margin * row.scale, y - glyph->margin * row.scale,
                                glyph->width * row.scale, glyph->height * row.scale, colour, s->depth, false, false,
                                {1, 1, 0, 0}});
                x += static_cast<float>(glyph->nameplateWidth) * row.scale;
            }
            else if (c >= '0' && c <= '9' && atlas)
            {
                // A digit without a glyph comes from the atlas, where each takes 13/256 of the
                // width: 7 starts at 91/256. Other characters without a glyph, apart from the
                // space, leave a gap of the same 0.6 K.
                emitQuad(list, {*atlas, x, y, 0.6f * K, K, colour, s->depth, false, false,
                                {13.0f / 256.0f, 1, static_cast<float>(c - '0') * 13.0f / 256.0f, 0}});
                x += 0.6f * K;
            }
            else
                x += c == ' ' ? 0.28f * K : 0.6f * K;
        }
    }
}

void UiOverlayRenderer::drawSpeechBubbles(CommandList& list, const UiFrameSnapshot& snapshot)
{
    for (const UiEntityNameRow& row : snapshot.entityNameRows)
    {
        if (row.text.empty())
            continue;
        if (row.own)
        {
            drawSpeechBubble(list, row.text, snapshot.playerPosition);
            continue;
        }
        // A bubble needs the speaker's position, so one who is not among the nearby players gets
        // none; neither does a hidden one.
        const auto player = snapshot.nearbyPlayers.find(row.entityId);
        if (player == snapshot.nearbyPlayers.end() || player->second.hidden)
            continue;
        drawSpeechBubble(list, row.text, player->second.state.position);
    }
}

// Draws a text in a grey box at a point 1.5 units above the given one, in nameplate style when
// formats_[0] exists and otherwise as plain text in a box 30 high. The plain picture is fetched
// first in both cases, so a text without one shows no bubble.
void UiOverlayRenderer::drawSpeechBubble(CommandList& list, std::u16string_view text,
                                         const std::array<float, 3>& point)
{
    TextTexture* tex = getTextTexture(text);
    if (tex == nullptr || device_.view == nullptr)
        return;
    const float sw = static_cast<float>(screenWidth_), sh = static_cast<float>(screenHeight_);
    const std::optional<NameplateAnchor> s =
        ProjectToScreen({point[0], point[1] + 1.5f, point[2]}, *device_.view, *device_.projection, sw, sh);
    if (!s || !Finite(s->x) || !Finite(s->y) || !(s->depth >= 0.0f && s->depth <= 1.0f))
        return;
    constexpr float kGrey = 72.0f / 255.0f;
    if (formats_[0])
    {
        // Head "0" without decoration is also the key of a largest-size name line, so a bubble and
        // a name with the same text share a picture. A different format or decoration must not be
        // used under it.
        if (TextTexture* np = nameplateTexture(u"0", *formats_[0], text, false))
        {
            const float k = nameplateScale_, pad = 10.0f * k, w = static_cast<float>(np->nameplateWidth);
            const float left = RoundAway(s->x - w / 2 - pad), top = RoundAway(s->y - pad);
            // At k = 1, a text 60 wide and 13 high gets a box of 80 by 30, as 13 + 10 stays under
            // the minimum.
            const float width = 2 * pad + w, height = std::max(np->textHeight + pad, 30.0f * k);
            if (OffScreen(left, top, width, height, sw, sh))
                return;
            const float textLeft = RoundAway(s->x - w / 2) - np->margin;
            const float textTop = RoundAway(top + (height - np->textHeight) / 2) - np->margin;
            uploadTextTexture(list, *np);
            const DeferredQuad box{device_.solidSlot, left, top, width, height, {kGrey, kGrey, kGrey, 0.7f},
                                   s->depth, false, false, {1, 1, 0, 0}};
            const DeferredQuad label{np->descriptor, textLeft, textTop, static_cast<float>(np->width),
                                     static_cast<float>(np->height), {1, 1, 1, 1}, s->depth, false, false,
                                     {1, 1, 0, 0}};
            // The box goes first so that the text is drawn over it. Neither is an overlap
            // candidate, so the flush does not dim them.
            for (const DeferredQuad& q : {box, label})
            {
                if (deferQuads)
                    deferred_.push_back(q);
                else
                    drawQuad(list, q.descriptor, q.x, q.y, q.width, q.height, q.colour, q.depth);
            }
            return;
        }
    }
    const float w = static_cast<float>(tex->measuredWidth);
    const float left = s->x - w / 2 - 10.5f, top = s->y - 10.5f;
    if (OffScreen(left, top, w + 20, 30, sw, sh))
        return;
    drawQuad(list, device_.solidSlot, left, top, w + 20, 30, {kGrey, kGrey, kGrey, 128.0f / 255.0f}, s->depth);
    uploadTextTexture(list, *tex);
    drawQuad(list, tex->descriptor, std::trunc(s->x - w / 2), std::trunc(s->y), static_cast<float>(tex->width),
             static_cast<float>(tex->height), {1, 1, 1, 1}, s->depth);
}

void UiOverlayRenderer::drawGroundItemBeams(CommandList& list, const UiFrameSnapshot& snapshot)
{
    for (const UiGroundDropRow& row : snapshot.groundDropRows)
        if (row.beam)
            drawLightBeam(list, row.position, row.colour);
}

// Draws a light column 4.5 units high from four flat quads. Both ends are projected to get its
// height in pixels; its width is 0.7 units at that depth. With projection element 0 at 1, a screen
// 1000 wide and depth 10 this is 35 pixels. Points at a depth of 0.5 or less and columns of a
// pixel or less are left out.
void UiOverlayRenderer::drawLightBeam(CommandList& list, const std::array<float, 3>& point, std::uint32_t argb)
{
    if (device_.view == nullptr)
        return;
    const std::array<float, 4> v = Transform({point[0], point[1], point[2], 1.0f}, *device_.view);
    const float depth = v[2];
    if (!(depth > 0.5f))
        return;
    const float sw = static_cast<float>(screenWidth_), sh = static_cast<float>(screenHeight_);
    const std::optional<NameplateAnchor> s = ProjectToScreen(point, *device_.view, *device_.projection, sw, sh);
    const std::optional<NameplateAnchor> top =
        ProjectToScreen({point[0], point[1] + 4.5f, point[2]}, *device_.view, *device_.projection, sw, sh);
    if (!s || !top)
        return;
    const float h = s->y - top->y;
    if (!(h > 1.0f))
        return;
    const float w = (*device_.projection)[0] * 0.7f * sw / (2.0f * depth);
    if (!(w > 0.0f))
        return;
    static constexpr std::array<std::array<float, 3>, 4> kLayers{
        {{1.0f, 1.0f, 0.05f}, {0.6f, 0.85f, 0.08f}, {0.3f, 0.7f, 0.12f}, {0.1f, 0.55f, 0.2f}}};
    std::array<float, 4> colour = Rgba(argb);
    // The layers share the bottom edge and the axis, from wide and faint to narrow and strong, so
    // the colour builds up toward the middle. The alpha of argb is replaced.
    for (const auto& [fw, fh, a] : kLayers)
    {
        colour[3] = a;
        drawQuad(list, device_.solidSlot, s->x - w * fw / 2, s->y - h * fh, w * fw, h * fh, colour, 0.0f);
    }
}

void UiOverlayRenderer::drawCursorLabel(CommandList& list, const UiFrameSnapshot& snapshot)
{
    if (!snapshot.optionFlags2[0] || snapshot.mapName.empty())
        return;
    TextTexture* tex = getTextTexture(snapshot.mapName);
    if (tex == nullptr)
        return;
    const float mx = static_cast<float>(snapshot.mousePosition[0]);
    const float my = static_cast<float>(snapshot.mousePosition[1]);
    // Being 13 high and starting 18 pixels above the pointer, the box ends 5 pixels above it.
    const float width = static_cast<float>(tex->measuredWidth + 3), height = 13.0f;
    // A framed box: the one-pixel border, then the fill inside it.
    drawQuad(list, device_.solidSlot, mx, my - 18, width, height, Rgba(0xFF101010), 0.0f);
    drawQuad(list, device_.solidSlot, mx + 1, my - 17, width - 2, height - 2, Rgba(0xCD1D1F24), 0.0f);
    drawTextTexture(list, *tex, static_cast<std::int32_t>(mx) + 5, static_cast<std::int32_t>(my) - 11, 0xFFFFFFFF,
                    screenWidth_, screenHeight_);
}

// Sets the quad's root constants itself, since drawQuad has no rotation. The list must already
// have a root signature and a topology, which are not set here.
void UiOverlayRenderer::drawRotatedQuad(CommandList& list, std::uint32_t descriptor, float cx, float cy, float size,
                                        float angle, const std::array<float, 4>& colour)
{
    // The unit quad's corner (u, v) lands at the centre plus the rotated offset (u - 0.5, v - 0.5)
    // x size; a positive angle turns clockwise on the screen (y down).
    const float w = static_cast<float>(screenWidth_), h = static_cast<float>(screenHeight_);
    const float c = std::cos(angle) * size, s = std::sin(angle) * size;
    // The origin is where corner (0, 0) lands, chosen so that (0.5, 0.5) falls on the centre:
    // angle 0, size 20 and centre (100, 100) give (90, 90).
    const float originX = cx - 0.5f * c + 0.5f * s, originY = cy - 0.5f * s - 0.5f * c;
    // The first 16 values are a matrix for row vectors, from the unit quad to clip space with y
    // turned over; 16 to 19 take uv and 20 to 23 the colour.
    float constants[24] = {2 * c / w, -2 * s / h, 0, 0, -2 * s / w, -2 * c / h, 0, 0, 0, 0, 1, 0,
                           2 * originX / w - 1, 1 - 2 * originY / h, 0, 1};
    const std::array<float, 4> uv{1, 1, 0, 0};
    std::copy(uv.begin(), uv.end(), constants + 16);
    std::copy(colour.begin(), colour.end(), constants + 20);
    QuadRenderer& quad = *device_.quad;
    list.setPipelineState(device_.pipeline ? *device_.pipeline : *quad.overlayPipeline);
    list.setGraphicsRoot32BitConstants(0, 24, constants, 0);
    const float fog[4] = {0, 0, 0, 0};
    // These four values go to offset 28; 24 to 27 are not written by this method.
    list.setGraphicsRoot32BitConstants(0, 4, fog, 28);
    list.setGraphicsRootDescriptorTable(1, SceneDescriptorHandle(quad, list, *device_.heap, descriptor));
    list.iaSetVertexBuffers(0, 1, &quad.unitQuadVertices);
    list.iaSetIndexBuffer(&quad.unitQuadIndices);
    list.drawIndexedInstanced(6, 1, 0, 0, 0);
}

// Points at recorded positions that are off screen with arrows along the screen's edge. The
// records are gathered, projected to the edge, sorted, cut to 12, spread apart and drawn with
// symbol, distance and name. edgeMarkerIds_ carries the ids of one frame to the next.
void UiOverlayRenderer::drawScreenEdgeMarkers(CommandList& list, const UiFrameSnapshot& snapshot)
{
    markerItems_.clear();
    if (snapshot.partyMarkerCount < 1 || device_.view == nullptr)
    {
        edgeMarkerIds_.clear();
        return;
    }
    const float width = static_cast<float>(screenWidth_), height = static_cast<float>(screenHeight_);
    // 16 pixels at a height of 768, held between 12 and 40; the margin, steps and offsets below
    // are multiples of it.
    const float size = std::clamp(RoundAway(height * 16.0f / 768.0f), 12.0f, 40.0f);
    const float margin = 3.0f * size;
    // A working copy, since records are removed and added below. The items store indices into it,
    // so it must not change once they are made.
    markerRecords_ = snapshot.partyMarkers;
    // The players drawn near: a hidden one is never pointed at; at setting 3 one of the other
    // country within 60 units is marked as an enemy.
    for (const auto& [id, player] : snapshot.nearbyPlayers)
    {
        const auto entityId = static_cast<std::int32_t>(id);
        if (player.hidden)
        {
            // Kinds 0 and 4 of that player go; records of other kinds with the same id stay.
            std::erase_if(markerRecords_, [entityId](const PartyMarker& m)
                          { return m.entityId == entityId && (m.kind == 0 || m.kind == 4); });
            continue;
        }
        float squared = 0;
        for (std::size_t i = 0; i < 3; ++i)
        {
            const float d = player.state.position[i] - snapshot.playerPosition[i];
            squared += d * d;
        }
        if (snapshot.partyMarkerCount >= 3 && player.otherCountry && squared <= 3600.0f)
            markerRecords_.push_back({4, entityId, player.state.position, {}});
    }

    const std::array<float, 16>& view = *device_.view;
    const float p00 = (*device_.projection)[0], p11 = (*device_.projection)[5];
    for (std::size_t r = 0; r < markerRecords_.size(); ++r)
    {
        const PartyMarker& record = markerRecords_[r];
        const std::array<float, 4> v =
            Transform({record.position[0], record.position[1], record.position[2], 1.0f}, view);
        // The last part makes sure there is room between the margins; SpreadEdgeMarkers relies on
        // that for its clamp.
        if (!(p00 > 0.0f) || !(p11 > 0.0f) || !Finite(v[0]) || !Finite(v[1]) || !Finite(v[2]) ||
            !(2 * margin < width && 2 * margin < height))
            continue;
        float nx = 0, ny = 0;
        if (v[2] > 0.1f)
        {
            nx = v[0] * p00 / v[2];
            ny = v[1] * p11 / v[2];
            const bool wasAtEdge = std::find(edgeMarkerIds_.begin(), edgeMarkerIds_.end(), record.entityId) !=
                                   edgeMarkerIds_.end();
            // A marker shown last frame stays until its target is 6 percent inside the screen. At
            // nx = 0.97 a new one is not started while an old one stays, so markers do not flicker
            // at the border.
            const float g = wasAtEdge ? 0.06f : 0.0f;
            if (std::fabs(nx) <= 1 - g && std::fabs(ny) <= 1 - g)
                continue; // on screen
        }
        else
        {
            // Behind the camera or very near, the divide is left out, because a negative z would
            // swap the sides. The vector's length does not matter, as it is scaled to the edge
            // below.
            nx = v[0] * p00;
            ny = v[1] * p11;
            if (nx == 0 && ny == 0)
                ny = -1; // straight behind: down
        }
        // Offset from the centre in pixels, y down. t stretches or shortens it to the first of the
        // inner edges it meets; 1e9 stands for an edge it never meets. At 1024 x 768 with margin
        // 48, nx = 2 and ny = 0 give dx = 1024, t = 464 / 1024 and x = 976.
        const float dx = nx * width / 2, dy = -ny * height / 2;
        const float tY = dy == 0 ? 1e9f : (height / 2 - margin) / std::fabs(dy);
        const float tX = dx == 0 ? 1e9f : (width / 2 - margin) / std::fabs(dx);
        const float t = std::min(tY, tX);
        const float gx = record.position[0] - snapshot.playerPosition[0];
        const float gz = record.position[2] - snapshot.playerPosition[2];
        // The distance is measured on the ground, without height. atan2(dx, -dy) is 0 for up and
        // grows clockwise, as drawRotatedQuad expects: a target straight to the right gives a
        // quarter turn.
        markerItems_.push_back({static_cast<std::uint8_t>(record.kind), record.entityId,
                                std::sqrt(gx * gx + gz * gz), width / 2 + t * dx, height / 2 + t * dy,
                                std::atan2(dx, -dy), r});
    }
    // Lower kinds come first, then nearer ones, with the id as a tie-break that keeps the order
    // steady. This order decides which markers survive the limits and which keep their place in
    // SpreadEdgeMarkers.
    std::stable_sort(markerItems_.begin(), markerItems_.end(),
                     [](const EdgeMarkerItem& a, const EdgeMarkerItem& b)
                     {
                         if (a.kind != b.kind)
                             return a.kind < b.kind;
                         if (a.distance != b.distance)
                             return a.distance < b.distance;
                         return a.entityId < b.entityId;
                     });
    std::vector<EdgeMarkerItem> kept;
    std::size_t enemies = 0;
    for (const EdgeMarkerItem& item : markerItems_)
    {
        if (kept.size() >= 12)
            break;
        // At most 4 of the 12 may be enemies, kind 4.
        if (item.kind == 4 && ++enemies > 4)
            continue;
        kept.push_back(item);
    }
    markerItems_ = std::move(kept);
    SpreadEdgeMarkers(markerItems_, 7 * size, 2.6f * size, width, height, margin);
    std::vector<std::int32_t> ids;
    std::string kinds;
    for (const EdgeMarkerItem& item : markerItems_)
    {
        ids.push_back(item.entityId);
        kinds += ' ' + std::to_string(item.kind) + ':' + std::to_string(item.entityId);
    }
    // Logged on a change and not each frame. The ids are compared in order, so a mere swap counts
    // as a change too.
    if (ids != edgeMarkerIds_)
        SessionLogPrintf("interface: screen-edge markers (kind:id)%s",
                         kinds.empty() ? " none" : kinds.c_str());
    edgeMarkerIds_ = std::move(ids);

    static constexpr std::array<std::array<float, 4>, 5> kColours{{{1.0f, 0.76f, 0.29f, 1},
                                                                   {0.8f, 0.55f, 0.55f, 1},
                                                                   {0.37f, 0.85f, 0.89f, 1},
                                                                   {0.37f, 0.85f, 0.89f, 1},
                                                                   {1.0f, 0.42f, 0.37f, 1}}};
    static constexpr char16_t kSymbols[5] = {u'\u25C6', u'\u2020', u'\u25CF', u'\u25CF', u'!'};
    const std::int32_t cell = static_cast<std::int32_t>(size);
    for (const EdgeMarkerItem& item : markerItems_)
    {
        // Kinds above 4 use the last entry of the two tables, which have five each.
        const std::size_t kind = std::min<std::size_t>(item.kind, 4);
        const std::array<float, 4>& colour = kColours[kind];
        if (TextTexture* arrow = nameplateSymbolTexture(u'\u25B2', cell))
        {
            uploadTextTexture(list, *arrow);
            drawRotatedQuad(list, arrow->descriptor, item.x, item.y, 1.8f * size, item.angle, colour);
        }
        // The line under the arrow is the kind's symbol and the distance without decimals, so 37.9
        // shows as 37. A glyph that cannot be made is skipped without a gap.
        float cursor = item.x - 2 * size;
        const float top = item.y + size;
        std::u16string line(1, kSymbols[kind]);
        const std::string digits = std::to_string(static_cast<std::int64_t>(item.distance));
        line.append(digits.begin(), digits.end());
        for (const char16_t ch : line)
        {
            TextTexture* glyph = nameplateSymbolTexture(ch, cell);
            if (glyph == nullptr)
                continue;
            uploadTextTexture(list, *glyph);
            drawQuad(list, glyph->descriptor, cursor - glyph->margin, top - glyph->margin,
                     static_cast<float>(glyph->width), static_cast<float>(glyph->height), colour, 0.0f);
            cursor += static_cast<float>(glyph->nameplateWidth);
        }
        const PartyMarker& record = markerRecords_[item.record];
        // Names need formats_[2], the smallest name size, so there are none while the nameplate
        // formats are missing.
        if (!record.name.empty() && formats_[2])
        {
            if (TextTexture* name = nameplateTexture(u"2", *formats_[2], record.name, false))
            {
                uploadTextTexture(list, *name);
                drawQuad(list, name->descriptor, RoundAway(item.x - name->nameplateWidth / 2.0f) - name->margin,
                         item.y + 2 * size - name->margin, static_cast<float>(name->width),
                         static_cast<float>(name->height), colour, 0.0f);
            }
        }
    }
}

// Runs the world overlays of a frame. drawActorNameplates comes before bubbles and markers because
// it refreshes formats_ for them. Damage numbers, health bars and shop signs go to the list at
// once; floating texts, and names and bubbles in nameplate style, wait in the queue. Beams and
// markers are recorded after the flush.
void UiOverlayRenderer::drawWorldNameplates(CommandList& list, const UiFrameSnapshot& snapshot)
{
    // Nameplates and floating texts wait for the flush, which dims overlapping names.
    deferQuads = true;
    drawDamageNumbers(list, snapshot);
    drawActorNameplates(list, snapshot);
    drawSpeechBubbles(list, snapshot);
    drawFloatingTexts(list, snapshot);
    flushDeferredQuads(list);
    drawGroundItemBeams(list, snapshot);
    drawScreenEdgeMarkers(list, snapshot);
}

void UiOverlayRenderer::drawScaledTextLayer(CommandList& list, const UiFrameSnapshot& snapshot)
{
    drawCursorLabel(list, snapshot);
}

} // namespace native
