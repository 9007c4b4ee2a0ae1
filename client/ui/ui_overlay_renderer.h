#pragma once
// The interface core's drawing over the world: text textures (a text rendered once with the
// outlined actor-name font, cached by its text and retired after 120 frames without use), the
// nameplate lines in the Modern and High readability styles with their own cache, distance
// levels, fading, colour lift and the deferred quads that let overlapping nameplates be dimmed,
// and the passes that use them: the actor nameplates, floating texts, speech bubbles, light
// beams over ground items and the cursor label. GPU objects a frame may still read go to the
// renderer's retire list.

#include "client/render/descriptor_pool.h"
#include "client/render/scene_textures.h"
#include "client/render/ui_core_hooks.h"
#include "client/ui/actor_name_font.h"
#include "client/ui/modern/modern_toolkit.h"
#include "client/ui/nameplate_text.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace native
{

class ActorNameFont;
class RetireList;
class SceneRenderer;
struct QuadRenderer;
struct UiFrameSnapshot;
struct UiTextItem;

// What the overlays use of the renderer: the device and its heap, a descriptor pool for their
// textures, the retire list with the frame number, the quad drawing state and pipeline, the
// solid white texture, the digit atlas (none: not loaded) and the frame's camera matrices
// (row-major, row vectors, D3D clip space).
struct UiDrawDevice
{
    platform::gpu::Device* device = nullptr;
    platform::gpu::DescriptorHeap* heap = nullptr;
    std::uint32_t descriptorIncrement = 0;
    DescriptorPool* pool = nullptr;
    RetireList* retireList = nullptr;
    const std::uint64_t* frameNumber = nullptr;
    QuadRenderer* quad = nullptr;
    platform::gpu::PipelineState* pipeline = nullptr; // null: the quad's overlay pipeline
    std::uint32_t solidSlot = 0;
    std::optional<std::uint32_t> digitAtlasSlot;
    const std::array<float, 16>* view = nullptr;
    const std::array<float, 16>* projection = nullptr;
    // The interface toolkit whose text atlas the deferred nameplate lines are drawn from (none:
    // each from its own texture).
    ModernToolkit* toolkit = nullptr;
};

// The draw device of a scene renderer: its heap, single-slot pool, retire list, white texture,
// unit quad and camera.
UiDrawDevice UiDrawDeviceOf(SceneRenderer& renderer);

struct NameplateCacheEntry;

// One text on the GPU. Copies share the texture, which lives until the last copy is gone and
// gives its descriptor slot back then.
struct TextTexture
{
    struct Gpu
    {
        PendingTextureUpload upload;
        DescriptorSlotHandle slot;
        bool uploaded = false;
    };
    std::shared_ptr<Gpu> gpu;
    // Set once this texture has seen its gpu part uploaded, so that a drawing reads no further.
    bool uploaded = false;
    std::uint32_t descriptor = 0;
    std::uint32_t width = 0; // drawn size, interface units
    std::uint32_t height = 0;
    std::int32_t measuredWidth = 0;
    std::u16string text;
    std::int32_t nameplateWidth = 0; // written by the nameplate line drawing
    // Nameplate textures only.
    std::int32_t margin = 0;
    std::int32_t textHeight = 0;
    // The texture's pixels (RGBA, width x height) and the key they go by in the interface text
    // atlas; none for a texture not drawn from the atlas.
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;
    std::u16string atlasKey;
    // The toolkit's atlas entry the texture was last drawn from.
    mutable ModernToolkit::TextHold atlasHold;
    // A text texture's nameplate lines by level, as the nameplate cache last answered for its
    // text, and that cache's count of erasures then: an answer stands while nothing left the cache.
    std::array<NameplateCacheEntry*, 6> nameplateLines{};
    std::uint64_t nameplateLinesErasures = 0;
};

// A nameplate texture as its cache keeps it, with the frame it was last drawn in.
struct NameplateCacheEntry
{
    TextTexture texture;
    std::uint64_t lastUsed = 0;
};

// One quad waiting for the flush at the end of the world pass.
struct DeferredQuad
{
    std::uint32_t descriptor = 0;
    float x = 0, y = 0, width = 0, height = 0;
    std::array<float, 4> colour{1, 1, 1, 1};
    float depth = 0;
    bool overlapCandidate = false;
    bool important = false;
    std::array<float, 4> uv{1, 1, 0, 0};
    // The nameplate texture drawn, when the quad shows one whole (it may come from the atlas).
    const TextTexture* picture = nullptr;
};

struct NameplateAnchor
{
    float x = 0, y = 0, depth = 0;
};

// What a nameplate line calls once it is placed: a borrowed reference to the caller's callable,
// which must outlive the call. Nothing is copied or allocated, unlike a std::function holding a
// lambda of several captures; empty by default.
class NameplatePlaced
{
  public:
    NameplatePlaced() = default;
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, NameplatePlaced>) NameplatePlaced(const F& call)
        : object_(&call), call_([](const void* object, const NameplateAnchor& anchor)
                                { (*static_cast<const F*>(object))(anchor); })
    {
    }
    explicit operator bool() const { return call_ != nullptr; }
    void operator()(const NameplateAnchor& anchor) const { call_(object_, anchor); }

  private:
    const void* object_ = nullptr;
    void (*call_)(const void*, const NameplateAnchor&) = nullptr;
};

// The colour a damage number is drawn in: its quad's, except that hits and heals of kinds up to
// 5 (not 3) in styles 0 and 1 take their kind's or style's colour (the quad's alpha kept).
std::uint32_t DamageNumberColour(std::uint8_t kind, std::uint8_t style, std::uint32_t quadColour);

// Lighter, less saturated colours for the outlined nameplate text; alpha is kept.
std::uint32_t LiftNameplateColor(std::uint32_t argb);
// 0 up to 25 units, 1 up to 45, else 2.
int NameplateDistanceLevel(float distance);
// 1 up to 60 units (or when off), then down to 0 at 90.
float NameplateDistanceFade(float distance, bool off);
// 64-bit FNV-1a over the key's UTF-16 units as little-endian bytes. From the hash of the text
// before it as the basis, the hash of a key written in pieces is that of the pieces joined.
inline constexpr std::uint64_t kNameplateKeyHashBasis = 14695981039346656037ull;
std::uint64_t NameplateKeyHash(std::u16string_view key, std::uint64_t basis = kNameplateKeyHashBasis);
// Dims to 30 % every main line whose core overlaps an already placed one, nearer and
// important lines placed first; important lines are never dimmed.
void DimOverlappingQuads(std::vector<DeferredQuad>& quads);
// The standard viewport projection of a world point; none behind the camera.
std::optional<NameplateAnchor> ProjectToScreen(const std::array<float, 3>& point, const std::array<float, 16>& view,
                                           const std::array<float, 16>& projection, float width, float height);

// The shop sign of a character over its head: the entry of shopSigns it reads (the own entry by
// the own flag alone, another by its actor id), none for a missing entry or an empty title.
const ShopSignEntry* FindShopSign(const std::vector<ShopSignEntry>& signs, std::uint32_t actorId, bool own);

// Where a sign lies: its dark plate (the title's width + 20 by 30) around the title, whose
// top-left corner is textLeft, textTop; depth from the projection.
struct ShopSignPlacement
{
    float plateX = 0, plateY = 0, plateWidth = 0, plateHeight = 30;
    float textLeft = 0, textTop = 0;
    float depth = 0;
};
// The anchor moved two units toward the eye and projected; none when the eye stands on the
// anchor, the point lies behind the camera, the projection is not finite or outside 0..1 in
// depth, or the plate lies wholly outside the viewport.
std::optional<ShopSignPlacement> PlaceShopSign(const std::array<float, 3>& anchor, const std::array<float, 3>& eye,
                                               const std::array<float, 16>& view,
                                               const std::array<float, 16>& projection, float titleWidth,
                                               float viewportWidth, float viewportHeight);

// One actor pointed at from the screen's edge in this frame.
struct EdgeMarkerItem
{
    std::uint8_t kind = 0;
    std::int32_t entityId = 0;
    float distance = 0; // on the ground
    float x = 0, y = 0; // screen point
    float angle = 0;    // radians, 0 up, clockwise
    std::size_t record = 0;
};

// Moves the markers apart along the edges (down on the left and right edges, right on the top
// and bottom ones) and keeps them inside the margin; the first is only clamped.
void SpreadEdgeMarkers(std::vector<EdgeMarkerItem>& items, float stepX, float stepY, float width, float height,
                       float margin);

inline constexpr std::uint64_t kTextTextureIdleFrames = 120;
// How far above its feet a character's nameplate stands, in world units.
inline constexpr float kNameplateHeight = 2.0f;
inline constexpr std::size_t kNameplateCacheLimit = 2048;

class UiOverlayRenderer final : public UiCoreHooks
{
  public:
    explicit UiOverlayRenderer(const UiDrawDevice& device);
    ~UiOverlayRenderer() override;
    UiOverlayRenderer(const UiOverlayRenderer&) = delete;
    UiOverlayRenderer& operator=(const UiOverlayRenderer&) = delete;

    void setDevice(const UiDrawDevice& device) { device_ = device; }
    // The frame's screen size (pixels) and nameplate settings.
    void setScreen(std::uint32_t screenWidth, std::uint32_t screenHeight, const NameplateSettings& settings,
                   std::uint32_t dpi = 96);
    // setScreen, then the interface scale and the trims of a new frame.
    void beginFrame(std::uint32_t screenWidth, std::uint32_t screenHeight, float interfaceScale,
                    const NameplateSettings& settings, std::uint32_t dpi = 96);

    // --- Text textures ---
    // The cached texture of the text, made on first use; none for an empty text or a full pool.
    // A nonzero serial names the text (the same serial always comes with the same text): a
    // request answered in its place last frame under the same serial is known without reading
    // the text.
    TextTexture* getTextTexture(std::u16string_view text, std::uint64_t serial = 0);
    void uploadTextTexture(platform::gpu::CommandList& list, TextTexture& texture);
    void drawTextTexture(platform::gpu::CommandList& list, TextTexture& texture, std::int32_t x, std::int32_t y,
                         std::uint32_t argb, std::uint32_t viewportWidth, std::uint32_t viewportHeight);
    void drawTextItems(platform::gpu::CommandList& list, const std::vector<UiTextItem>& items,
                       std::uint32_t viewportWidth, std::uint32_t viewportHeight);
    void trimTextTextureCache();
    // The text as getTextTexture renders it, as pixels (the textures' source); none unless the
    // interface scale is 1.
    std::optional<OutlinedTextImage> unscaledTextImage(std::u16string_view text);
    // Retires every cached text and nameplate texture.
    void evictAll();
    // A changed scale retires every cached text and the scaled font.
    void applyInterfaceScale(float scale);
    std::size_t textTextureCount() const { return textCache_.size(); }
    std::uint64_t textRasterCount() const { return textRasters_; }

    // --- Nameplates ---
    bool refreshNameplateFormats(std::uint32_t screenHeight);
    // Answers the texture cached under the key (the head, naming the kind of image and its format,
    // followed by the text), made from the text in the format on a miss.
    TextTexture* nameplateTexture(std::u16string_view head, NameplateTextFormat& format, std::u16string_view text,
                                  bool decorated);
    TextTexture* nameplateLineTexture(std::u16string_view text, int index);
    // The same for a text texture's own text, answered from the lines it keeps while they stand.
    TextTexture* nameplateLineTexture(TextTexture& line, int index);
    TextTexture* nameplateSymbolTexture(char16_t character, std::int32_t cell);
    void trimNameplateCache(bool all);
    std::optional<NameplateAnchor> drawNameplateLine(platform::gpu::CommandList& list, TextTexture& line,
                                                     const std::array<float, 3>& point, std::uint32_t argb,
                                                     const UiFrameSnapshot& snapshot, std::int32_t lineOffset,
                                                     NameplatePlaced onPlaced = {});
    void flushDeferredQuads(platform::gpu::CommandList& list);
    float nameplateScale() const { return nameplateScale_; }
    std::size_t nameplateCacheSize() const { return nameplateCache_.size(); }
    const std::vector<DeferredQuad>& deferredQuads() const { return deferred_; }

    bool titleLineMode = false;
    bool rawColours = false;
    bool importantLines = false;
    bool deferQuads = false;

    // --- Passes ---
    void drawActorNameplates(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot);
    // The character's shop sign over the anchor, drawn with depth.
    void drawShopSign(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot, std::uint32_t actorId,
                      bool own, const std::array<float, 3>& anchor);
    // A 48-pixel bar (at nameplate scale 1) under a nameplate anchor: red or green over a dark
    // backdrop, the pending health paler after it; nothing for a maximum of 0.
    void drawNameplateHealthBar(platform::gpu::CommandList& list, float x, float y, std::uint32_t current,
                                std::uint32_t maximum, bool red, std::uint32_t pending = 0);
    void drawDamageNumbers(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot);
    void drawFloatingTexts(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot);
    void drawSpeechBubbles(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot);
    void drawSpeechBubble(platform::gpu::CommandList& list, std::u16string_view text,
                          const std::array<float, 3>& point);
    void drawGroundItemBeams(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot);
    void drawLightBeam(platform::gpu::CommandList& list, const std::array<float, 3>& point, std::uint32_t argb);
    void drawCursorLabel(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot);
    void drawScreenEdgeMarkers(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot);
    const std::vector<EdgeMarkerItem>& edgeMarkers() const { return markerItems_; }

    // The renderer's hooks: the world pass's overlays (nameplates, speech bubbles, floating
    // texts, the flush, ground-item beams) and the cursor label after them.
    void drawWorldNameplates(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot) override;
    void drawScaledTextLayer(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot) override;

  private:
    using NameplateEntry = NameplateCacheEntry;
    // The caches are looked up by the text itself, and a nameplate key by its head and text,
    // with no key string built.
    struct KeyPieces
    {
        std::u16string_view head;
        std::u16string_view text;
    };
    struct KeyHash
    {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view key) const { return NameplateKeyHash(key); }
        std::size_t operator()(const KeyPieces& key) const
        {
            return NameplateKeyHash(key.text, NameplateKeyHash(key.head));
        }
    };
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    struct KeyEqual
    {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const { return a == b; }
        bool operator()(const KeyPieces& a, std::u16string_view b) const
        {
            return b.size() == a.head.size() + a.text.size() && b.starts_with(a.head) && b.ends_with(a.text);
        }
        bool operator()(std::u16string_view a, const KeyPieces& b) const { return (*this)(b, a); }
    };
    struct TextEntry
    {
        TextTexture texture;
        std::uint64_t lastUsed = 0;
    };

    std::uint64_t frame() const { return device_.frameNumber ? *device_.frameNumber : 0; }
    // Where a nameplate line over the point is anchored, with the eye's distance from the point:
    // the point moved two units toward the eye and projected. None where no line can show (no
    // camera, the eye on the point, the point behind the camera or outside the depth range),
    // which is known before the line's texture is looked up.
    struct LinePlace
    {
        float distance = 0;
        NameplateAnchor anchor;
    };
    std::optional<LinePlace> placeNameplateLine(const std::array<float, 3>& point,
                                                const UiFrameSnapshot& snapshot) const;
    // nameplateTexture's and nameplateLineTexture's entries.
    NameplateEntry* nameplateEntry(std::u16string_view head, NameplateTextFormat& format,
                                   std::u16string_view text, bool decorated);
    NameplateEntry* nameplateLineEntry(std::u16string_view text, int index);
    std::optional<TextTexture> makeTexture(std::uint32_t width, std::uint32_t height, const std::uint8_t* pixels);
    void retire(TextTexture& texture);
    void drawQuad(platform::gpu::CommandList& list, std::uint32_t descriptor, float x, float y, float width,
                  float height, const std::array<float, 4>& colour, float depth,
                  const std::array<float, 4>& uv = {1, 1, 0, 0});
    void emitQuad(platform::gpu::CommandList& list, const DeferredQuad& quad);
    void drawRotatedQuad(platform::gpu::CommandList& list, std::uint32_t descriptor, float centreX, float centreY,
                         float size, float angle, const std::array<float, 4>& colour);
    // drawNameplateLine and the title lines for lines over an anchor placed once: the lines over
    // one point share its projection.
    std::optional<NameplateAnchor> drawPlacedNameplateLine(platform::gpu::CommandList& list,
                                                           TextTexture& line, const LinePlace& place,
                                                           std::uint32_t argb, std::int32_t lineOffset,
                                                           NameplatePlaced onPlaced = {});
    void drawTitleLines(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                        const LinePlace& place, std::uint8_t kind, std::uint32_t entityId);
    // The mode badge of the own character or of a nearby one, under its name placed once.
    void drawModeBadge(platform::gpu::CommandList& list, const UiFrameSnapshot& snapshot,
                       const LinePlace& place, std::uint32_t characterId, bool own);

    UiDrawDevice device_;
    std::uint32_t screenWidth_ = 0;
    std::uint32_t screenHeight_ = 0;
    NameplateSettings settings_;
    std::uint32_t dpi_ = 96;

    // Text textures.
    using TextCache = std::unordered_map<std::u16string, TextEntry, TextHash, KeyEqual>;
    TextCache textCache_;
    // Counts the entries that left the text cache (the others stay where they are).
    std::uint64_t textErasures_ = 1;
    // The entries a frame's text requests were answered with, in the order they came, and the
    // erasure count then: a frame mostly asks for last frame's texts in the same order, so each
    // request first tries the entry of the request in its place last frame.
    struct TextAnswer
    {
        TextCache::value_type* node = nullptr;
        std::uint64_t erasures = 0;
        std::uint64_t serial = 0; // the text's, as the request named it (0: none)
    };
    static constexpr std::size_t kTextAnswerLimit = 4096;
    std::vector<TextAnswer> textAnswers_;
    std::size_t textAnswerAt_ = 0;
    std::uint64_t textAnswersFrame_ = ~std::uint64_t(0);
    // Every text entry's last use lies between these frames: the trim walks the cache only when
    // one of them may have been idle too long.
    std::uint64_t textUsesFrom_ = 0;
    std::uint64_t textUsesTo_ = 0;
    std::unique_ptr<ActorNameFont> textFont_;
    std::unique_ptr<ActorNameFont> scaledTextFont_;
    float interfaceScale_ = 1.0f;
    float appliedScale_ = 1.0f;
    std::uint64_t textRasters_ = 0;

    // Nameplates.
    float nameplateScale_ = 1.0f;
    std::array<std::unique_ptr<NameplateTextFormat>, 6> formats_;
    std::unique_ptr<NameplateTextFormat> glyphFormat_;
    std::unique_ptr<NameplateTextFormat> heavyGlyphFormat_;
    std::int32_t glyphFailedCell_ = 0;
    std::int32_t heavyFailedCell_ = 0;
    std::unordered_map<std::u16string, NameplateEntry, KeyHash, KeyEqual> nameplateCache_;
    // Counts every entry that left the nameplate cache; the entries left stay where they are.
    std::uint64_t nameplateErasures_ = 1;
    // Every nameplate entry's last use lies between these frames (as for the text entries).
    std::uint64_t nameplateUsesFrom_ = 0;
    std::uint64_t nameplateUsesTo_ = 0;
    std::vector<DeferredQuad> deferred_;

    // Screen-edge markers: this frame's records and items, and the ids drawn at the edge in
    // the previous frame (they keep a 6 % band of hysteresis at the border).
    std::vector<PartyMarker> markerRecords_;
    std::vector<EdgeMarkerItem> markerItems_;
    std::vector<std::int32_t> edgeMarkerIds_;
};

} // namespace native
