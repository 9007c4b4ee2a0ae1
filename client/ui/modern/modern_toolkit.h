#pragma once
// The interface toolkit of one scene renderer: the "quillmere-ui" pipeline it gives the
// renderer's pipeline table, the quad and text drawing every modern window goes through, the
// interface text cache (each font and text a place in a shared atlas, retired after 120 frames
// without use or, with the atlas full, the least recently drawn first),
// the interface font sets, and the window clocks and widget animation values the canvases
// keep between frames. The application installs one per renderer as its ModernInterfaceHooks;
// the renderer tells it when it is built and destroyed.

#include "client/render/descriptor_pool.h"
#include "client/render/modern_interface_hooks.h"
#include "client/render/scene_textures.h"
#include "client/ui/modern/interface_fonts.h"
#include "client/ui/modern/item_icon_drawing.h"
#include "client/ui/modern/text_atlas.h"
#include "client/ui/modern/ui_quad.h"
#include "platform/gpu/gpu.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace native
{

class InterfaceFontSet;
class SceneRenderer;
class UiQuadBatchList;

// A cache entry is retired when this many frames of its renderer passed without a draw of it.
inline constexpr std::uint64_t kInterfaceTextIdleFrames = 120;

// The default size of an interface text atlas page, and how many such pages the texts may use
// before the least recently drawn ones give up their room.
inline constexpr std::uint32_t kTextAtlasPageWidth = 2048;
inline constexpr std::uint32_t kTextAtlasPageHeight = 1024;
inline constexpr std::uint32_t kTextAtlasPageCount = 4;

// One text of one interface font: its bitmap's place in an atlas page and its metrics (unscaled
// interface pixels). Each bitmap has a border of one texel repeating its edge around it, so
// filtering at its edges reads what a texture of its own would clamp to.
struct InterfaceTextEntry
{
    std::uint32_t page = 0;                  // the atlas page
    std::uint32_t atlasX = 0, atlasY = 0;    // the bitmap's top-left texel in the page
    std::uint32_t texelWidth = 0, texelHeight = 0; // the bitmap's size, texels
    std::int32_t width = 1;   // display size, at least 1 each
    std::int32_t height = 1;
    std::int32_t advance = 0;
    std::int32_t inkTop = 0;  // first bitmap row with a pixel of alpha above 90
    std::int32_t baseline = 0;
    std::uint64_t lastUsed = 0; // the renderer's frame number of the last request
    std::uint32_t holdSlot = 0; // the toolkit's, telling holds whether the entry is still cached
};

// A picture a caller of the toolkit makes (RGBA rows from the top, width x height texels), kept
// in the text atlas as a text is and drawn as one at its texel size.
struct InterfaceImage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t advance = 0;
    std::vector<std::uint8_t> pixels;
};
// Images are cached by a group of their caller's (from this number up: the numbers below are
// the interface fonts') and a key within it.
inline constexpr std::uint8_t kInterfaceImageGroups = 0x80;

// A texture of the toolkit's own with its shader-resource slot (the cooldown sweep's mask).
struct InterfaceSprite
{
    struct Gpu
    {
        PendingTextureUpload upload;
        DescriptorSlotHandle slot;
    };
    std::shared_ptr<Gpu> gpu;
    std::uint32_t slot = 0;
    std::int32_t width = 1;
    std::int32_t height = 1;
    bool uploaded = false;
};

// Compiles one entry point of "quillmere-ui" ("VSUi" vs_5_0 or "PSUi" ps_5_0) once per process;
// later calls share the blob. Throws the compiler's message, or "Quillmere interface shader
// compilation failed" without one.
std::shared_ptr<const platform::gpu::Blob> CompileModernUiShader(std::string_view entryPoint,
                                                                 std::string_view profile);

// The interface pipeline from the overlay pipeline's description: the interface shaders, no
// depth test or write, no culling, straight alpha blending with the destination alpha kept.
platform::gpu::HRESULT CreateModernUiPipeline(platform::gpu::Device& device,
                                              const platform::gpu::GraphicsPipelineStateDesc& overlay,
                                              std::unique_ptr<platform::gpu::PipelineState>& out);

class ModernToolkit final : public ModernInterfaceHooks
{
  public:
    using Clock = std::chrono::steady_clock;

    // A caller's hold on one cached text or image, kept from frame to frame beside what it draws:
    // while the held entry stays in the cache, it answers its key without a search (other
    // entries may come and go meanwhile).
    class TextHold
    {
        friend class ModernToolkit;
        void* node_ = nullptr;
        std::uint32_t slot_ = 0;
        std::uint64_t generation_ = 0;
        std::uint64_t clears_ = 0;
        // The held entry's group and key, the key's characters those of the entry's own key
        // (they stay put while the entry is cached): a request is matched against them without
        // reaching into the entry.
        const char16_t* keyData_ = nullptr;
        std::size_t keyLength_ = 0;
        std::uint8_t group_ = 0;
    };

    // The device the renderer will be built on (the pipeline is made on it).
    explicit ModernToolkit(platform::gpu::Device& device);
    ~ModernToolkit() override;
    ModernToolkit(const ModernToolkit&) = delete;
    ModernToolkit& operator=(const ModernToolkit&) = delete;

    // ModernInterfaceHooks.
    InterfacePipelineFactory interfacePipeline() override;
    void rendererBuilt(SceneRenderer& renderer) override;
    void rendererDestroyed(SceneRenderer& renderer) override;
    std::unique_ptr<InterfaceCanvas> openCanvas(SceneRenderer& renderer, platform::gpu::CommandList& list,
                                                std::uint32_t width, std::uint32_t height,
                                                std::uint32_t windowId) override;

    // The renderer the toolkit draws for; none before it was built or after it was destroyed.
    SceneRenderer* renderer() const { return renderer_; }
    platform::gpu::PipelineState* pipeline() const;

    // The clock windows and the shader read (tests replace it); the toolkit's clock starts when
    // its renderer is built.
    void setClock(std::function<Clock::time_point()> now) { now_ = std::move(now); }
    Clock::time_point now() const { return now_(); }
    Clock::time_point clockStart() const { return clockStart_; }
    void setClockStart(Clock::time_point start) { clockStart_ = start; }

    // Records one shape: nothing without the pipeline or for an empty size. Through the batch
    // list in use (UiQuadBatchList) the shape waits and is drawn with the shapes and texts after
    // it in one draw; through any other list it is drawn at once.
    void addUiQuad(platform::gpu::CommandList& list, const UiQuad& quad, std::uint32_t viewportWidth,
                   std::uint32_t viewportHeight);
    // Records the entry's bitmap with its top-left corner at (x, y), at its display size,
    // multiplied by the colour, as addUiQuad records a shape. The entry must be one the cache
    // gave since the last call that could evict (interfaceTextTexture).
    void addUiText(platform::gpu::CommandList& list, const InterfaceTextEntry& entry, float x, float y,
                   const UiColour& colour, std::uint32_t viewportWidth, std::uint32_t viewportHeight);
    // Draws the shapes and texts waiting in the batch list in use, in one draw, before anything
    // else is recorded; nothing when none waits.
    void flushUiQuads();
    // The draws of interface shapes and texts recorded so far (a batch counts once).
    std::uint64_t uiQuadDraws() const { return uiQuadDraws_; }
    // Width of the text in the font as the unscaled interface fonts measure it.
    std::int32_t measureUiText(std::uint8_t font, std::u16string_view text);
    // The cached atlas place of the text, made on first use (its pixels reach the atlas with the
    // first draw that follows); none when the text gives no pixels or no atlas room can be had.
    // Making room may retire other entries (the least recently drawn first) and, to keep what
    // waits in a batch list correct, draws what waits first.
    InterfaceTextEntry* interfaceTextTexture(std::uint8_t font, std::u16string_view text);
    // The same, answered from the hold while it holds this font's text, which it holds after.
    InterfaceTextEntry* interfaceTextTexture(std::uint8_t font, std::u16string_view text, TextHold& hold);
    // The font's capital "H", whose metrics place every text of the font.
    InterfaceTextEntry* capitalTexture(std::uint8_t font);
    // The cached atlas place of the group's image under the key, made by `make` on first use
    // and kept, retired and evicted as texts are; none for a group below kInterfaceImageGroups,
    // an empty key or picture, or without atlas room.
    InterfaceTextEntry* interfaceImage(std::uint8_t group, std::u16string_view key,
                                       const std::function<InterfaceImage()>& make);
    InterfaceTextEntry* interfaceImage(std::uint8_t group, std::u16string_view key,
                                       const std::function<InterfaceImage()>& make, TextHold& hold);
    // Records the copies of the texts not yet in the atlas into the list; drawing a text does it.
    void uploadPendingTexts(platform::gpu::CommandList& list);
    // The cooldown sweep's 64 x 64 mask (white, opaque where column + row < 64), made on first
    // use and uploaded with the list; none without a renderer or a free texture slot.
    InterfaceSprite* sweepMask(platform::gpu::CommandList& list);
    std::size_t textCacheSize() const { return textCache_.size(); }
    std::uint64_t textRasterCount() const { return textRasters_; }
    // The atlas pages in use and how many texts were given up to make room.
    std::size_t textAtlasPages() const;
    std::uint64_t textEvictions() const { return textEvictions_; }
    // The size of atlas pages made from now on and how many of them texts may use (tests make
    // them small); every cached text is retired.
    void setTextAtlasPageSize(std::uint32_t width, std::uint32_t height, std::uint32_t pages);

    // The renderer's interface opacity and scale (1 without a renderer).
    float interfaceOpacity() const;
    void setInterfaceOpacity(float opacity);
    float interfaceScale() const;

    // A floating box of a title and lines above and right of the mouse, kept inside the
    // viewport's right and top edges.
    void drawTooltipBox(platform::gpu::CommandList& list, std::int32_t x, std::int32_t y, std::u16string_view title,
                        const std::vector<std::u16string>& lines, std::uint32_t viewportWidth,
                        std::uint32_t viewportHeight);

    // The textures the item, skill and menu routines draw with, installed with the world's
    // interface artwork; empty (nothing loaded) until then.
    const InterfaceIconTextures& iconTextures() const { return iconTextures_; }
    void setIconTextures(InterfaceIconTextures textures) { iconTextures_ = std::move(textures); }

    // The canvases' state: each window's last clock reading and each widget's animation value,
    // a missing value starting at 0 (the value's reference holds until the next call).
    std::optional<Clock::time_point>& windowClock(std::uint32_t windowId) { return windowClocks_[windowId]; }
    float& widgetValue(std::uint32_t key) { return widgetValues_[key]; }

  private:
    friend class UiQuadBatchList;

    struct AtlasPage
    {
        struct Gpu
        {
            std::unique_ptr<platform::gpu::Resource> texture;
            DescriptorSlotHandle slot;
        };
        std::shared_ptr<Gpu> gpu;
        AtlasShelfPacker packer;
        bool readable = false; // in the pixel-shader-resource state
    };
    // A text's bordered bitmap waiting to be copied into its page.
    struct PendingText
    {
        std::uint32_t page = 0;
        AtlasRect rect;
        std::vector<std::uint8_t> pixels; // RGBA, rect.width x rect.height
    };

    // Draws count shapes of 52 floats each with one draw into the list; a page other than
    // kNoPage is the atlas page the texts among them read.
    static constexpr std::uint32_t kNoPage = ~std::uint32_t(0);
    void drawUiShapes(platform::gpu::CommandList& list, const float* shapes, std::uint32_t count,
                      std::uint32_t page);
    void recordUiBlock(platform::gpu::CommandList& list, const UiConstants& block, std::uint32_t page);
    InterfaceFontSet& unscaledFonts();
    void trimTextCache();
    void noteTextUse(InterfaceTextEntry& entry);
    void retireAllTexts();
    void releaseEntry(const InterfaceTextEntry& entry);
    void retirePage(std::uint32_t page);
    void uploadSprite(platform::gpu::CommandList& list, InterfaceSprite& sprite);
    std::optional<std::pair<std::uint32_t, AtlasRect>> placeText(std::uint32_t width, std::uint32_t height);
    std::optional<std::pair<std::uint32_t, AtlasRect>> tryPlace(std::uint32_t width, std::uint32_t height);
    std::optional<std::uint32_t> makePage(std::uint32_t width, std::uint32_t height);
    // A page a draw may bind, made (blank) when there is none.
    std::optional<std::uint32_t> readablePage(platform::gpu::CommandList& list);
    std::uint64_t frameNumber() const;

    platform::gpu::Device& device_;
    SceneRenderer* renderer_ = nullptr;
    std::function<Clock::time_point()> now_;
    Clock::time_point clockStart_;
    std::unique_ptr<InterfaceFontSet> unscaledFonts_;
    std::unique_ptr<InterfaceFontSet> scaledFonts_;
    // The texts by font and text and the callers' images by group and key, looked up by the text
    // itself (no key string built).
    struct TextKeyLess
    {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            return std::pair<std::uint8_t, std::u16string_view>(a.first, a.second) <
                   std::pair<std::uint8_t, std::u16string_view>(b.first, b.second);
        }
    };
    using TextCache = std::map<std::pair<std::uint8_t, std::u16string>, InterfaceTextEntry, TextKeyLess>;
    TextCache textCache_;
    // The same entries by the hash of their key (the key viewed in its entry), which a request
    // the frame's holds do not answer searches instead of the ordered cache.
    using TextKeyView = std::pair<std::uint8_t, std::u16string_view>;
    struct TextKeyHash
    {
        std::size_t operator()(const TextKeyView& key) const
        {
            return std::hash<std::u16string_view>{}(key.second) ^ (std::size_t(key.first) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<TextKeyView, TextCache::iterator, TextKeyHash> textIndex_;
    TextCache::iterator findText(std::uint8_t group, std::u16string_view key);
    // Counts the times the whole cache was emptied: a hold taken at another count names an entry
    // that is gone.
    std::uint64_t textClears_ = 1;
    // Each cached entry owns a slot here (InterfaceTextEntry::holdSlot) whose generation moves on
    // when the entry leaves: a hold taken at another generation of its slot names an entry that
    // is gone, and no other entry's leaving touches it. Free slots are used again.
    std::vector<std::uint64_t> slotGenerations_;
    std::vector<std::uint32_t> freeSlots_;
    std::uint32_t takeSlot();
    // Erases the entry (its atlas room already released) and frees its slot.
    void eraseText(TextCache::iterator it);
    // Empties the cache; every hold lets go.
    void clearTexts();
    std::array<TextHold, kInterfaceFontCount> capitalHolds_{};
    // The holds of a frame's requests in the order they come: a frame mostly asks for the texts
    // the frame before asked for, in the same order, so each request first tries the hold of the
    // request in its place last frame.
    static constexpr std::size_t kFrameHoldLimit = 4096;
    std::vector<TextHold> frameHolds_;
    std::size_t frameHoldAt_ = 0;
    std::uint64_t frameHoldsFrame_ = ~std::uint64_t(0);
    // The hold in the next request's place; none past the limit. The entry the request after it
    // held last frame is fetched ahead meanwhile.
    TextHold* nextFrameHold();
    // The held entry when it is still cached under the key (its use noted), else none.
    InterfaceTextEntry* heldEntry(TextHold& hold, std::uint8_t group, std::u16string_view key);
    void takeHold(TextHold& hold, TextCache::value_type* node) const;
    // interfaceTextTexture's and interfaceImage's cache node for the key, made on a miss.
    TextCache::value_type* textNode(std::uint8_t font, std::u16string_view text);
    TextCache::value_type* imageNode(std::uint8_t group, std::u16string_view key,
                                     const std::function<InterfaceImage()>& make);
    // Puts the bitmap into the atlas and the cache under (group, key), the entry's display
    // metrics as given and its ink top in texels.
    TextCache::value_type* placeBitmap(std::uint8_t group, std::u16string_view key, std::uint32_t width,
                                       std::uint32_t height, const std::vector<std::uint8_t>& pixels,
                                       InterfaceTextEntry entry);
    std::vector<std::unique_ptr<AtlasPage>> pages_; // an empty place where a page was retired
    std::vector<PendingText> pendingTexts_;
    std::vector<PendingText> uploadingTexts_;
    std::uint32_t pageWidth_ = kTextAtlasPageWidth;
    std::uint32_t pageHeight_ = kTextAtlasPageHeight;
    std::uint32_t pageLimit_ = kTextAtlasPageCount;
    std::uint64_t textEvictions_ = 0;
    float cacheScale_ = 1.0f;
    std::uint64_t lastTrimFrame_ = ~std::uint64_t(0);
    // The latest last use of any text kept (a later one than the frame's: the frames went back).
    std::uint64_t textUsesTo_ = 0;
    // The cached entries by the frame they were last known to be used, the earliest first (a
    // heap): each is queued when made and, found used since when its turn comes, queued again at
    // its last use; one that left meanwhile is known by its slot's generation.
    struct IdleCheck
    {
        std::uint64_t used = 0;
        TextCache::iterator entry;
        std::uint32_t slot = 0;
        std::uint64_t generation = 0;
        // The heap's order: the earliest use on top.
        static bool later(const IdleCheck& a, const IdleCheck& b) { return a.used > b.used; }
    };
    std::vector<IdleCheck> idleQueue_;
    std::vector<TextCache::iterator> idleTexts_;
    void queueIdleCheck(TextCache::iterator it);
    std::uint64_t textRasters_ = 0;
    std::unordered_map<std::uint32_t, std::optional<Clock::time_point>> windowClocks_;
    // The widgets' animation values in one open-addressed table (probed in order, at most half
    // full), since every canvas looks up each of its widgets every frame.
    class WidgetValues
    {
      public:
        float& operator[](std::uint32_t key);
        void clear();

      private:
        struct Slot
        {
            std::uint32_t key = 0;
            float value = 0.0f;
            bool used = false;
        };
        std::size_t home(std::uint32_t key) const { return (key * 0x9E3779B1u) >> (32 - bits_); }
        void grow();
        std::vector<Slot> slots_;
        std::size_t count_ = 0;
        std::uint32_t bits_ = 0;
    };
    WidgetValues widgetValues_;
    InterfaceIconTextures iconTextures_;
    InterfaceSprite sweepMask_;
    // The batch list in use, the list its waiting shapes go to, their floats and the atlas page
    // their texts read.
    UiQuadBatchList* batchList_ = nullptr;
    platform::gpu::CommandList* batchTarget_ = nullptr;
    std::vector<float> waitingShapes_;
    std::uint32_t waitingPage_ = kNoPage;
    std::vector<float> drawingShapes_;
    std::uint64_t uiQuadDraws_ = 0;
};

// A command list in front of another through which interface shapes and texts are gathered:
// every shape and text the toolkit is given for it waits, and whatever else is recorded through
// it (another pipeline, a texture, a scissor, a target, a copy, the list's close) first draws
// what waits with one draw, so the order of what is drawn stays as recorded; so does a text on
// another atlas page than the texts waiting. Its end draws what still waits. While it is alive, everything the interface records must go through it (the
// list underneath sees the shapes only when they are drawn). One may be opened over another;
// the inner one is in use until it ends.
class UiQuadBatchList final : public platform::gpu::CommandList
{
  public:
    UiQuadBatchList(ModernToolkit& toolkit, platform::gpu::CommandList& list);
    ~UiQuadBatchList() override;
    UiQuadBatchList(const UiQuadBatchList&) = delete;
    UiQuadBatchList& operator=(const UiQuadBatchList&) = delete;

    platform::gpu::CommandList& target() const { return list_; }

    platform::gpu::HRESULT close() override;
    platform::gpu::HRESULT reset(platform::gpu::CommandAllocator& allocator,
                                 platform::gpu::PipelineState* initial) override;
    void resourceBarrier(const platform::gpu::TransitionBarrier* barriers, std::uint32_t count) override;
    void copyBufferRegion(platform::gpu::Resource& dst, std::uint64_t dstOffset, platform::gpu::Resource& src,
                          std::uint64_t srcOffset, std::uint64_t bytes) override;
    void copyTextureRegion(const platform::gpu::TextureCopyLocation& dst, std::uint32_t dstX, std::uint32_t dstY,
                           std::uint32_t dstZ, const platform::gpu::TextureCopyLocation& src,
                           const platform::gpu::Box* sourceBox) override;
    void clearRenderTargetView(platform::gpu::CpuDescriptorHandle rtv, const std::array<float, 4>& color) override;
    void clearDepthStencilView(platform::gpu::CpuDescriptorHandle dsv, float depth) override;
    void omSetRenderTargets(std::uint32_t count, const platform::gpu::CpuDescriptorHandle* rtvs,
                            const platform::gpu::CpuDescriptorHandle* dsv) override;
    void rsSetViewports(std::uint32_t count, const platform::gpu::Viewport* viewports) override;
    void rsSetScissorRects(std::uint32_t count, const platform::gpu::Rect* rects) override;
    void setPipelineState(platform::gpu::PipelineState& pipeline) override;
    void setGraphicsRootSignature(platform::gpu::RootSignature& rootSignature) override;
    void setDescriptorHeaps(std::uint32_t count, platform::gpu::DescriptorHeap* const* heaps) override;
    void setGraphicsRoot32BitConstants(std::uint32_t parameter, std::uint32_t count, const void* values,
                                       std::uint32_t destOffset) override;
    void setGraphicsRootDescriptorTable(std::uint32_t parameter, platform::gpu::GpuDescriptorHandle base) override;
    void setGraphicsRootConstantBufferView(std::uint32_t parameter,
                                           platform::gpu::GpuVirtualAddress address) override;
    void setGraphicsRootShaderResourceView(std::uint32_t parameter,
                                           platform::gpu::GpuVirtualAddress address) override;
    void iaSetPrimitiveTopology(platform::gpu::PrimitiveTopology topology) override;
    void iaSetVertexBuffers(std::uint32_t startSlot, std::uint32_t count,
                            const platform::gpu::VertexBufferView* views) override;
    void iaSetIndexBuffer(const platform::gpu::IndexBufferView* view) override;
    void drawInstanced(std::uint32_t vertexCount, std::uint32_t instanceCount, std::uint32_t startVertex,
                       std::uint32_t startInstance) override;
    void drawIndexedInstanced(std::uint32_t indexCount, std::uint32_t instanceCount, std::uint32_t startIndex,
                              std::int32_t baseVertex, std::uint32_t startInstance) override;
    void beginQuery(platform::gpu::QueryHeap& heap, platform::gpu::QueryType type, std::uint32_t index) override;
    void endQuery(platform::gpu::QueryHeap& heap, platform::gpu::QueryType type, std::uint32_t index) override;
    void resolveQueryData(platform::gpu::QueryHeap& heap, platform::gpu::QueryType type, std::uint32_t start,
                          std::uint32_t count, platform::gpu::Resource& destination,
                          std::uint64_t offset) override;
    bool setPredication(platform::gpu::Resource* buffer, std::uint64_t offset,
                        platform::gpu::PredicationOp op) override;
    void resolveSubresource(platform::gpu::Resource& destination, std::uint32_t destinationSubresource,
                            platform::gpu::Resource& source, std::uint32_t sourceSubresource,
                            platform::gpu::Format format) override;

  private:
    ModernToolkit& toolkit_;
    platform::gpu::CommandList& list_;
    UiQuadBatchList* previous_;
    platform::gpu::CommandList* previousTarget_;
};

// Draws the text in the interface font with the top of its capital letters at y and its pen at
// x ('l'), its centre at x ('c') or its end at x ('r'); returns the advance width, 0 when nothing
// was drawn.
std::int32_t DrawUiText(ModernToolkit& toolkit, platform::gpu::CommandList& list, std::uint8_t font,
                        std::u16string_view text, float x, float y, const UiColour& colour,
                        std::uint32_t viewportWidth, std::uint32_t viewportHeight, char alignment);

// Where DrawUiText puts a text's bitmap: X = round(x - 2 / scale) after the alignment, Y =
// round(y - (baseline + ink top of "H" - baseline of "H")), half away from zero.
std::pair<std::int32_t, std::int32_t> UiTextBitmapOrigin(float x, float y, std::int32_t advance,
                                                         std::int32_t baseline, std::int32_t capitalInkTop,
                                                         std::int32_t capitalBaseline, float scale,
                                                         char alignment);

} // namespace native
