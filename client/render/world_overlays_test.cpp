/*
 * Checks what the last part of a world frame records, in which order and with which values. Fake
 * effect, interface and world hooks write a line each into one logging command list, so the order
 * between different hooks can be compared in a single log. A fixture wires the fakes, a renderer
 * with named heaps and default targets together; a test changes the snapshot, targets or frame,
 * records, and reads the log or the values the fakes kept. Several fakes sample renderer state in
 * the middle of recording, because the code clears that state before it returns.
 */
#include "client/render/world_overlays.h"

#include "client/render/client_device.h"
#include "client/render/interface_window_hooks.h"
#include "client/render/original_glow.h"
#include "client/render/pass_test_fakes.h"
#include "client/render/scene_device_resources.h"
#include "client/render/scene_frame_state.h"
#include "client/render/scene_pass_hooks.h"
#include "client/render/scene_renderer.h"
#include "client/render/scene_resources.h"
#include "client/render/thrown_text_test_support.h"
#include "client/render/ui_core_hooks.h"
#include "client/render/world_drawing_hooks.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace native
{
namespace
{

using platform::gpu::CommandList;

// Adds nothing to the base class; the tests need just an object whose address and heap they can
// compare.
class LocalModel final : public UploadedCharacterModel
{
};

// Logs the depth view of every target binding.
class TargetLoggingList : public test::NamingCommandList
{
  public:
    // Writes lines such as "targets 1 7 depth 9": the count, the handle of the first target and
    // the depth handle. A missing depth view reads "none", which keeps it apart from a handle of
    // 0.
    void omSetRenderTargets(std::uint32_t count, const platform::gpu::CpuDescriptorHandle* targets,
                            const platform::gpu::CpuDescriptorHandle* depth) override
    {
        log("targets " + std::to_string(count) + " " + std::to_string(targets ? targets->ptr : 0) +
            " depth " + (depth ? std::to_string(depth->ptr) : std::string("none")));
    }
    // Glow's own pipelines carry no name.
    void setPipelineState(platform::gpu::PipelineState& pipeline) override
    {
        // The cast tells the named test pipelines from those of Glow, so a foreign pipeline is
        // logged instead of breaking the test.
        if (auto* named = dynamic_cast<test::NamedPipeline*>(&pipeline))
            log("pipeline " + named->name);
        else
            log("pipeline other");
    }
    // Logs the first viewport, with its size cut to whole pixels.
    void rsSetViewports(std::uint32_t, const platform::gpu::Viewport* v) override
    {
        log("viewport " + std::to_string(int(v->width)) + "x" + std::to_string(int(v->height)));
    }
};

// Keeps copies of the last draw's entity batches and projection scene, since the caller's
// projection ends with the call.
struct FakeEft final : EftRenderer
{
    TargetLoggingList* list = nullptr;
    std::vector<EftBatch> lastEntities;
    std::optional<EffectProjectionScene> lastProjection;
    void bindSceneTextures(platform::gpu::Resource* a, platform::gpu::Resource* b) override
    {
        // Reads "cleared" when both textures are null, which is how the release by the scene
        // finish shows in the log.
        list->log(std::string("eft textures ") + (a || b ? "set" : "cleared"));
    }
    void draw(CommandList&, std::uint32_t slot, const std::vector<EftBatch>& characters,
              const std::vector<EftBatch>& entities, const EffectDrawParameters&, std::uint32_t,
              const EffectProjectionScene* projection) override
    {
        // Logs the sizes of the two lists apart, so a test can tell character effects from entity
        // effects.
        list->log("eft draw slot " + std::to_string(slot) + " characters " +
                  std::to_string(characters.size()) + " entities " + std::to_string(entities.size()));
        lastEntities = entities;
        // Emptied first, so a draw without a projection scene does not leave the previous draw's
        // to be read.
        lastProjection.reset();
        if (projection)
            lastProjection = *projection;
    }
};

// Acts as the interface hooks. It reads the renderer's depth switch while it draws and plays the
// queue of depth-tested items with a single flag.
struct FakeUi final : UiCoreHooks
{
    TargetLoggingList* list = nullptr;
    SceneRenderer* renderer = nullptr;
    bool depthItems = false;
    // Empty until the character overlays are drawn, so reading it also proves that the hook was
    // called.
    std::optional<bool> depthSwitchSeen;
    void drawWorldOverlayItems(CommandList&, const UiFrameSnapshot&) override { list->log("ui world items"); }
    void clearWorldOverlayItems() override { list->log("ui clear world items"); }
    void drawCharacterOverlays(CommandList&, const UiFrameSnapshot&, const UploadedCharacterModel* m) override
    {
        // Sampled here because DrawDepthTestedOverlays switches it off before the recording ends.
        depthSwitchSeen = renderer->frameState().sceneDepthSwitch;
        list->log(std::string("ui character overlays ") + (m ? "local" : "none"));
    }
    void drawAnchoredTexts(CommandList&, const UiFrameSnapshot&) override { list->log("ui anchored texts"); }
    void drawWorldNameplates(CommandList&, const UiFrameSnapshot&) override { list->log("ui nameplates"); }
    bool hasDepthTestedItems() override { return depthItems; }
    void drawDepthTestedItems(CommandList&) override
    {
        list->log("ui depth items");
        // Drawing empties the queue, as the real hook is expected to do, so a test has to set the
        // flag again before a second draw.
        depthItems = false;
    }
    void drawDropLabels(CommandList&, const UiFrameSnapshot&) override { list->log("ui drop labels"); }
    void drawScaledTextLayer(CommandList&, const UiFrameSnapshot&) override { list->log("ui scaled text"); }
};

// Keeps a copy of the entity step for value checks and logs the clock and extents that the other
// calls receive.
struct FakeWorld final : WorldDrawingHooks
{
    TargetLoggingList* list = nullptr;
    EntityVisualStep lastStep;
    void advanceEntityVisuals(const UiFrameSnapshot&, const EntityVisualStep& step) override
    {
        // Copied, as the step is a local of the recording function. Its pointers still lead to the
        // renderer's own records.
        lastStep = step;
        list->log("world entity visuals");
    }
    void advanceNpcVisuals(const UiFrameSnapshot&, const EntityVisualStep&) override
    {
        list->log("world npc visuals");
    }
    void drawFloatingTexts(CommandList&, const UiFrameSnapshot&, std::uint32_t ms) override
    {
        list->log("world floating texts " + std::to_string(ms));
    }
    void drawStagedOverlay(CommandList&, const UiFrameSnapshot&, std::uint32_t w, std::uint32_t h) override
    {
        // Logs the extents as received, which lets a test see that they are interface units and
        // not pixels.
        list->log("world staged overlay " + std::to_string(w) + "x" + std::to_string(h));
    }
};

// Names the elements that are to appear in the text log. The others give null and are found in the
// fake's list of drawn elements instead.
const char* ElementName(InterfaceElement e)
{
    switch (e)
    {
    case InterfaceElement::HoverLabel:
        return "HoverLabel";
    case InterfaceElement::HiddenCharactersHint:
        return "HiddenCharactersHint";
    case InterfaceElement::StatusHud:
        return "StatusHud";
    case InterfaceElement::FramedPieceList:
        return "FramedPieceList";
    case InterfaceElement::TooltipPanels:
        return "TooltipPanels";
    case InterfaceElement::ServerPanelGroup:
        return "ServerPanelGroup";
    case InterfaceElement::ModernHudElement:
        return "ModernHudElement";
    case InterfaceElement::OriginalItemTooltip:
        return "OriginalItemTooltip";
    case InterfaceElement::ModernStyleOriginalWindow:
        return "ModernStyleOriginalWindow";
    case InterfaceElement::ChatWindow:
        return "ChatWindow";
    case InterfaceElement::MapBoard:
        return "MapBoard";
    case InterfaceElement::CapeCustomization:
        return "CapeCustomization";
    case InterfaceElement::GuildList:
        return "GuildList";
    case InterfaceElement::Resurrection:
        return "Resurrection";
    case InterfaceElement::SettingsWindow:
        return "SettingsWindow";
    case InterfaceElement::PlayerMenu:
        return "PlayerMenu";
    default:
        return nullptr;
    }
}

// Keeps each element with its instance number and logs the named ones with the extents they were
// given.
struct WorldOverlaysFakeWindows final : InterfaceWindowHooks
{
    TargetLoggingList* list = nullptr;
    SceneRenderer* renderer = nullptr;
    bool portraitSeen = false;
    std::vector<std::pair<InterfaceElement, std::uint8_t>> drawn;
    void drawElement(InterfaceElement e, std::uint8_t instance, CommandList&, const UiFrameSnapshot&,
                     std::uint32_t w, std::uint32_t h) override
    {
        // Done before the name is looked up, so elements without a name are counted too.
        drawn.emplace_back(e, instance);
        // The portrait record exists just around the HUD, so the one moment to look for it is
        // while StatusHud is being drawn.
        if (e == InterfaceElement::StatusHud)
            portraitSeen = renderer->worldOverlayPass().statusPortraitDraw.has_value();
        if (const char* name = ElementName(e))
            list->log(std::string("element ") + name + " " + std::to_string(instance) + " " +
                      std::to_string(w) + "x" + std::to_string(h));
    }
};

// Sets up a frame that records without further help: slot 1, 1600x1200 pixels, a local model, and
// no effect runtime, finish or Glow. Each test adds what it is about.
struct WorldOverlaysFixture
{
    TargetLoggingList list;
    SceneRenderer renderer;
    FakeEft eft;
    FakeUi ui;
    FakeWorld world;
    WorldOverlaysFakeWindows windows;
    UiFrameSnapshot snapshot;
    SceneFrameTargets targets;
    WorldOverlayFrame frame;
    std::unique_ptr<test::NamedPipeline> overlay = std::make_unique<test::NamedPipeline>("overlay");

    WorldOverlaysFixture()
    {
        // The heap's base is also the key of its name in the list below, which makes descriptor
        // tables read "scene+51" in the log.
        renderer.gpu().heap = std::make_unique<test::FakeHeap>(0x1000);
        renderer.gpu().quad.descriptors.sceneHeap = renderer.gpu().heap.get();
        // A step of 1 makes the number after "scene+" the descriptor index itself.
        renderer.gpu().quad.descriptors.descriptorIncrement = 1;
        // The quad state takes a plain pointer; the fixture owns the pipeline.
        renderer.gpu().quad.overlayPipeline = overlay.get();
        renderer.gpu().rootSignature = std::make_unique<test::FakeRootSignature>();
        // With frame slot 1 the HUD text is expected at descriptor 50 + 1 = 51.
        renderer.gpu().layout.textA = 50;
        // Becomes the far plane of the effects' projection scene.
        renderer.frameState().viewDistance = 300;
        renderer.gpu().pipelines = std::make_unique<PipelineVariants>(
            [](const PipelineVariant&)
            {
                LoginPipelineTable table = test::NamedPipelineTable();
                table[kInterfacePipeline].reset(); // no modern interface pipeline unless a test adds one
                return table;
            });
        renderer.gpu().pipelines->updatePipelines(1);
        list.heapNames[0x1000] = "scene";
        // One shared list is what makes the order between hooks visible; separate logs would show
        // just the order within each.
        eft.list = ui.list = world.list = windows.list = &list;
        ui.renderer = windows.renderer = &renderer;
        frame.frameSlot = 1;
        // Both sides are over 512, so the HUD text block keeps its full size.
        frame.width = 1600;
        frame.height = 1200;
        frame.clockMs = 4321;
        // The original HUD throws without a local model, so tests for the missing model have to
        // take this one away.
        frame.localModel = std::make_shared<LocalModel>();
    }

    // The result points into the fixture and must not outlive it.
    WorldOverlayServices services() { return {&ui, &world, &windows}; }
    void record() { RecordWorldOverlaysAndInterface(renderer, list, snapshot, targets, frame, services()); }

    // Everything but the GPU calls of the quads and bindings.
    std::vector<std::string> markers() const
    {
        // Keeps the calls that start with one of the prefixes, in recorded order. rfind with
        // position 0 is a test for the start of the string, and as no prefix begins another, a
        // call is kept once at most.
        std::vector<std::string> out;
        for (const std::string& call : list.calls)
            for (const char* prefix :
                 {"ui ", "world ", "eft ", "element ", "finish", "targets ", "viewport "})
                if (call.rfind(prefix, 0) == 0)
                    out.push_back(call);
        return out;
    }
};

// Runs a frame with effects, a finish and queued depth items, and compares the whole sequence of
// markers.
TEST(WorldOverlays, PassOrderFromVisualsToTheInterface)
{
    WorldOverlaysFixture f;
    f.targets.eftRenderer = &f.eft;
    // Character effects alone are enough to start the effect pass; the entity list stays empty and
    // is logged as 0.
    f.renderer.frameState().characterEffects.resize(2);
    // Marks a finish as due. As finishBeforeOverlays is not set, it should run behind the
    // nameplates.
    f.renderer.frameState().finishPending = true;
    f.targets.finish = [&](CommandList&) { f.list.log("finish callback"); };
    f.targets.outputTarget = {7};
    f.targets.depthView = {9};
    f.ui.depthItems = true;
    // Chooses the short interface, so the log ends with the settings window instead of the long
    // HUD.
    f.snapshot.originalHudShown = false;
    // Separates pixels from interface units: the depth-tested overlays still get 1600x1200, while
    // the settings window gets 800x600.
    f.renderer.frameState().interfaceScale = 2.0f;
    f.record();
    // The finish stands once in the list although the recording asks for it at one of two places,
    // and the depth items come after it on the output target with the scene depth.
    const std::vector<std::string> expected = {
        "world entity visuals",
        "world npc visuals",
        "eft draw slot 1 characters 2 entities 0",
        "ui world items",
        "ui clear world items",
        "ui character overlays local",
        "ui anchored texts",
        "ui nameplates",
        "eft textures cleared", // the scene finish releases the effect renderer's scene textures
        "finish callback",
        "targets 1 7 depth 9",
        "viewport 1600x1200",
        "ui depth items",
        "ui drop labels",
        "world floating texts 4321",
        "ui scaled text",
        "element SettingsWindow 0 800x600",
    };
    EXPECT_EQ(expected, f.markers());
    // The pending mark is used up, so the same frame is not finished a second time.
    EXPECT_FALSE(f.renderer.frameState().finishPending);
    EXPECT_FALSE(f.renderer.frameState().sceneDepthSwitch);
    // The interface stage zeroes the environment values of the renderer settings.
    EXPECT_EQ(1u, f.list.count("setGraphicsRoot32BitConstants 0 2 26"));
}

// Records the original HUD twice: first with its optional elements at their defaults, then with
// them switched over.
TEST(WorldOverlays, OriginalHudOrderWithItsOptionalElements)
{
    WorldOverlaysFixture f;
    f.snapshot.originalHudShown = true;
    f.record();
    // Drops the instance numbers, so that the order can be compared as a plain list.
    std::vector<InterfaceElement> plain;
    for (const auto& [element, instance] : f.windows.drawn)
        plain.push_back(element);

    using E = InterfaceElement;
    // Without the options there is a single FramedPieceList before the six ModernHudElement draws,
    // no ServerPanelGroup and no ModernStyleOriginalWindow, but the item tooltip is there.
    const std::vector<E> expected = {E::HoverLabel,        E::HiddenCharactersHint,
                                     E::StatusHud,         E::TargetBar,
                                     E::OriginalPanel,     E::PartyMap,
                                     E::EffectBar,         E::UnionPanel,
                                     E::UnionInfo,         E::UnionWindow,
                                     E::UnionSetup,        E::WarningNotice,
                                     E::ModernHudFirst,    E::ModernHudSecond,
                                     E::FramedPieceList,   E::ModernHudElement,
                                     E::ModernHudElement,  E::ModernHudElement,
                                     E::ModernHudElement,  E::ModernHudElement,
                                     E::ModernHudElement,  E::QuestsWindow,
                                     E::OnlineReward,      E::MainMenuBar,
                                     E::QuickSlotBars,     E::FramedPieceList,
                                     E::TooltipPanels,     E::CharacterDossier,
                                     E::TradeWindow,       E::PlayerMarket,
                                     E::Inventory,         E::OriginalItemTooltip,
                                     E::SkillsWindow,      E::FramedPieceList,
                                     E::BasicActions,      E::MapBoard,
                                     E::ChatWindow,        E::TextItems,
                                     E::LiveWindow,        E::NpcServices,
                                     E::QuestJournal,
                                     E::Inspect,           E::TooltipPanels,
                                     E::TooltipPanels,     E::Bank,
                                     E::AuctionHouse,      E::Linking,
                                     E::Enchanting,        E::TesseraRolls,
                                     E::ItemCreation,      E::ItemCreation,
                                     E::Renewing,          E::BattlefieldAutomation,
                                     E::SecondBankView,    E::WarriorReward,
                                     E::NpcTransfer,       E::VarudezCube,
                                     E::RizudivAdaduv,     E::ServiceManager,
                                     E::CapeCustomization, E::TooltipPanels,
                                     E::GuildHouseService, E::GuildList,
                                     E::ListWindow,        E::ItemMall,
                                     E::GiftBox,           E::TooltipPanels,
                                     E::DetailedView,      E::FramedPieceList,
                                     E::OriginalWindow,    E::Community,
                                     E::Identity,          E::Dye,
                                     E::GameHub,           E::RewardCenter,
                                     E::WeaponSkins,       E::LootWheel,
                                     E::TooltipPanels,
                                     E::InvasionStatus,    E::Announcement,
                                     E::Resurrection,      E::PlayerMenu,
                                     E::SettingsWindow};
    EXPECT_EQ(expected, plain);
    // Position 77 is the sixth TooltipPanels draw. Counting starts at 0, so its instance is 5.
    EXPECT_EQ((std::pair{E::TooltipPanels, std::uint8_t{5}}), f.windows.drawn[77]);
    // The six ModernHudElement draws take positions 15 to 20, so the last one is instance 5 as
    // well.
    EXPECT_EQ((std::pair{E::ModernHudElement, std::uint8_t{5}}), f.windows.drawn[20]);

    // The HUD text block lies between the map board and the chat window, scaled to the screen.
    const auto mapBoard =
        std::find(f.list.calls.begin(), f.list.calls.end(), "element MapBoard 0 1600x1200");
    const auto chat = std::find(f.list.calls.begin(), f.list.calls.end(), "element ChatWindow 0 1600x1200");
    // Both elements must be in the log in this order, or the range counted below would be
    // meaningless.
    ASSERT_LT(mapBoard, chat);
    // Exactly one quad in between: the text block is drawn directly, not through the window hooks.
    EXPECT_EQ(1, std::count(mapBoard, chat, "drawIndexedInstanced 6 0 0"));
    EXPECT_NE(chat, std::find(mapBoard, chat, "table 1 scene+51")); // slot 1's text texture

    // Emptied so that the positions below belong to the second recording alone.
    f.list.calls.clear();
    f.windows.drawn.clear();
    // Adds the second FramedPieceList, which takes instance 1 and leaves higher numbers to the
    // later ones.
    f.renderer.editResources().extraHud = true;
    f.snapshot.serverPanelGroupShown = true;
    f.snapshot.suppressOriginalItemTooltip = true;
    // Filling the slot in the current table is enough, as the HUD checks the table at each
    // recording.
    f.renderer.gpu().pipelines->current()[kInterfacePipeline] =
        std::make_unique<test::NamedPipeline>("interface");
    f.record();
    // Gives the position of an element's instance, or the number of drawn elements when it was not
    // drawn.
    const auto at = [&](E e, std::uint8_t instance)
    {
        return std::find(f.windows.drawn.begin(), f.windows.drawn.end(), std::pair{e, instance}) -
               f.windows.drawn.begin();
    };
    EXPECT_EQ(at(E::FramedPieceList, 0) + 1, at(E::FramedPieceList, 1)); // the extra HUD's second list
    EXPECT_EQ(at(E::FramedPieceList, 1) + 1, at(E::ServerPanelGroup, 0));
    // The position equals the size of the list, so the tooltip was not found.
    EXPECT_EQ(static_cast<long>(f.windows.drawn.size()), at(E::OriginalItemTooltip, 0)); // suppressed
    // The window stack is empty here, so nothing comes between the live window and this one.
    EXPECT_EQ(at(E::LiveWindow, 0) + 1, at(E::ModernStyleOriginalWindow, 0));
    // The menu lies over every window but the options window, which comes last.
    EXPECT_EQ(E::PlayerMenu, f.windows.drawn[f.windows.drawn.size() - 2].first);
    EXPECT_EQ(E::SettingsWindow, f.windows.drawn.back().first);
}

// Names windows from different parts of the HUD in the stack and checks that they leave their
// fixed places and come together in the one place kept for the stack.
TEST(WorldOverlays, StackedWindowsDrawTogetherBackToFront)
{
    using E = InterfaceElement;
    WorldOverlaysFixture f;
    f.snapshot.originalHudShown = true;
    // The atelier at the back, the bag raised last; a window named twice is drawn once.
    f.snapshot.windowStack = {static_cast<std::uint8_t>(E::Dye),
                              static_cast<std::uint8_t>(E::CharacterDossier),
                              static_cast<std::uint8_t>(E::Dye), static_cast<std::uint8_t>(E::Inventory)};
    f.record();
    const auto& drawn = f.windows.drawn;
    // Counts the draws of an element whatever the instance number.
    const auto count = [&](E e)
    { return std::count_if(drawn.begin(), drawn.end(), [&](const auto& d) { return d.first == e; }); };
    // One draw each: a window that was drawn both in the stack and at its fixed place would give
    // 2.
    EXPECT_EQ(1, count(E::Dye));
    EXPECT_EQ(1, count(E::Inventory));
    EXPECT_EQ(1, count(E::CharacterDossier));
    // The last fixed element in front of the stack, used as the anchor for the checks below.
    const auto live = std::find(drawn.begin(), drawn.end(), std::pair{E::LiveWindow, std::uint8_t{0}});
    ASSERT_NE(drawn.end(), live);
    // Takes the three draws right behind the anchor, as many as the stack has different windows.
    const std::vector<std::pair<E, std::uint8_t>> stack(live + 1, live + 4);
    // Dye stands where it was first named and its second mention changes nothing. All three are
    // instance 0, because passing over a fixed place does not raise the counter.
    EXPECT_EQ(
        (std::vector<std::pair<E, std::uint8_t>>{{E::Dye, 0}, {E::CharacterDossier, 0}, {E::Inventory, 0}}),
        stack);
    // Over the HUD below them, under the NPC's windows after them; the others keep their places.
    EXPECT_EQ(E::NpcServices, (live + 4)->first);
    const auto at = [&](E e)
    { return std::find_if(drawn.begin(), drawn.end(), [&](const auto& d) { return d.first == e; }); };
    // Windows outside the stack keep their order among themselves.
    EXPECT_LT(at(E::SkillsWindow), at(E::ChatWindow));
    EXPECT_LT(at(E::OriginalWindow), at(E::Community));
    EXPECT_EQ(at(E::Community) + 1, at(E::Identity));
    // Dye is normally between these two; with its fixed place passed over, they become neighbours.
    EXPECT_EQ(at(E::Identity) + 1, at(E::GameHub));
}

// Follows the portrait record through a good recording, one that throws, and one that needs no
// portrait.
TEST(WorldOverlays, StatusPortraitNeedsTheLocalCharacterAndIsClearedAfterTheInterface)
{
    WorldOverlaysFixture f;
    f.snapshot.originalHudShown = true;
    f.snapshot.hoverLabelPosition = {12, 34};
    f.record();
    // The record was there when the status HUD was drawn, and the next check finds it gone after
    // the recording.
    EXPECT_TRUE(f.windows.portraitSeen);
    EXPECT_FALSE(f.renderer.worldOverlayPass().statusPortraitDraw.has_value());

    // Takes away the model while the original HUD is still asked for, which is the case that
    // throws.
    f.frame.localModel.reset();
    f.windows.drawn.clear();
    EXPECT_EQ("Original world status portrait requires the local character",
              test::ThrownText([&] { f.record(); }));
    EXPECT_EQ(2u, f.windows.drawn.size()); // the hover label and the hint came first
    // Nothing of a portrait may be left behind after the exception either.
    EXPECT_FALSE(f.renderer.worldOverlayPass().statusPortraitDraw.has_value());

    // The same missing model is accepted once the original HUD is off.
    f.snapshot.originalHudShown = false; // the settings-only interface needs no portrait
    EXPECT_NO_THROW(f.record());
}

// Asks for the staged overlay and the original HUD together, and the staged one must win.
TEST(WorldOverlays, StagedPresentationReplacesTheWholeInterface)
{
    WorldOverlaysFixture f;
    f.snapshot.stagedPresentationActive = true;
    f.snapshot.originalHudShown = true;
    f.frame.localModel.reset(); // not needed: the HUD is not drawn
    // A scale that does not divide the size as simply as 2 does: 1600 / 1.25 = 1280 and 1200 /
    // 1.25 = 960.
    f.renderer.frameState().interfaceScale = 1.25f;
    f.record();
    // Not even the settings window goes through the window hooks.
    EXPECT_TRUE(f.windows.drawn.empty());
    // Being the last marker, the overlay has nothing of the interface recorded after it.
    EXPECT_EQ("world staged overlay 1280x960", f.markers().back());
}

// The fixture leaves the original HUD off, so just the settings window and the corner image are
// left to draw.
TEST(WorldOverlays, SettingsWindowThenStatusHudCornerWithoutTheOriginalHud)
{
    WorldOverlaysFixture f;
    f.snapshot.statusHudShown = true;
    // The corner needs both the snapshot's flag and a loaded image; 44 is the descriptor index
    // looked for below.
    f.renderer.editResources().statusHud.emplace();
    f.renderer.editResources().statusHud->hasCornerImage = true;
    f.renderer.editResources().statusHud->cornerImage = 44;
    f.record();
    const auto settings =
        std::find(f.list.calls.begin(), f.list.calls.end(), "element SettingsWindow 0 1600x1200");
    ASSERT_NE(f.list.calls.end(), settings);
    // Counted from the settings window on, which shows that the corner image is drawn after it and
    // once.
    EXPECT_EQ(1, std::count(settings, f.list.calls.end(), "drawIndexedInstanced 6 0 0"));
    // The last texture bound is the corner image, at descriptor 44 of the scene heap.
    EXPECT_EQ("table 1 scene+44", f.list.only("table 1").back());
}

// Goes through the conditions of the switch: a depth view must exist, and a finish must either be
// absent or share the depth.
TEST(WorldOverlays, SceneDepthSwitchFollowsTheTargets)
{
    struct Case
    {
        std::uint64_t depth;
        bool finish;
        std::uint8_t shared;
        bool on;
    };
    // In order: no depth view is off even with sharing; depth without a finish is on; a finish
    // that does not share the depth is off; one that shares it is on.
    for (const Case& c :
         {Case{0, false, 1, false}, Case{9, false, 0, true}, Case{9, true, 0, false}, Case{9, true, 1, true}})
    {
        WorldOverlaysFixture f;
        f.targets.depthView = {c.depth};
        // An empty callback is enough, as the switch depends on whether a finish is set and not on
        // what it does.
        if (c.finish)
            f.targets.finish = [](CommandList&) {};
        f.targets.depthShared = c.shared;
        f.record();
        // Compares the value the overlays saw, and prints the case on failure because all four
        // share this line.
        EXPECT_EQ(c.on, f.ui.depthSwitchSeen.value()) << c.depth << c.finish << int(c.shared);
        EXPECT_FALSE(f.renderer.frameState().sceneDepthSwitch); // the depth-tested overlays clear it
    }
}

// Calls the function directly in three states: nothing queued, items queued, and items queued with
// Glow.
TEST(DepthTestedOverlays, BindDepthOnlyForQueuedItemsAndUnbindItAfterGlow)
{
    WorldOverlaysFixture f;
    f.targets.outputTarget = {5};
    f.targets.depthView = {6};
    // Set to true beforehand, so the check proves that the switch is cleared and was not simply
    // off.
    f.renderer.frameState().sceneDepthSwitch = true;
    DrawDepthTestedOverlays(f.renderer, f.list, f.targets, 640, 480, f.ui);
    EXPECT_FALSE(f.renderer.frameState().sceneDepthSwitch);
    // Without items the list stays untouched: no target, viewport or root is bound.
    EXPECT_TRUE(f.list.calls.empty());

    f.ui.depthItems = true;
    DrawDepthTestedOverlays(f.renderer, f.list, f.targets, 640, 480, f.ui);
    // Target with depth, whole-target viewport and scissor, the scene root, then the items.
    const std::vector<std::string> expected{"targets 1 5 depth 6", "viewport 640x480", "rsSetScissorRects",
                                            "setGraphicsRootSignature", "iaSetPrimitiveTopology"};
    ASSERT_GE(f.list.calls.size(), expected.size());
    // Compares the first five calls alone, since binding the scene root may record more after
    // them.
    EXPECT_EQ(expected, std::vector<std::string>(f.list.calls.begin(), f.list.calls.begin() + 5));
    // Without Glow nothing follows the items, so the depth view is still bound at the end.
    EXPECT_EQ("ui depth items", f.list.calls.back());

    ClientDevice device;
    CreateDeviceAdapter(device, true, true);
    OriginalGlow glow(device.device.get());
    f.targets.glow = &glow;
    f.list.calls.clear();
    // The draw before this one emptied the fake's queue.
    f.ui.depthItems = true;
    DrawDepthTestedOverlays(f.renderer, f.list, f.targets, 640, 480, f.ui);
    // With Glow the output target is bound again without depth, as the very last call.
    EXPECT_EQ("targets 1 5 depth none", f.list.calls.back());
}

// Records a whole frame with Glow and checks what lies between the nameplates and the depth-tested
// items.
TEST(WorldOverlays, GlowComposesBeforeTheDepthTestedOverlays)
{
    WorldOverlaysFixture f;
    ClientDevice device;
    CreateDeviceAdapter(device, true, true);
    OriginalGlow glow(device.device.get());
    // Gives Glow its own size, which is apart from the 1600x1200 of the frame.
    glow.resize(64, 32);
    f.targets.glow = &glow;
    f.targets.glowQuality = 1;
    f.targets.outputTarget = {5};
    f.targets.depthView = {6};
    f.ui.depthItems = true;
    f.record();
    const auto& calls = f.list.calls;
    const auto nameplates = std::find(calls.begin(), calls.end(), "ui nameplates");
    // The binding of the target with depth marks the start of the depth-tested overlays.
    const auto depth = std::find(calls.begin(), calls.end(), "targets 1 5 depth 6");
    ASSERT_LT(nameplates, depth);
    // Glow's own passes, then the scene root signature again before the overlays bind depth.
    EXPECT_GT(std::count(nameplates, depth, "drawInstanced 3"), 1);
    // Searches backwards from the depth binding for whichever came last, a draw or a root
    // signature. It must be the signature: had Glow drawn after it, or had it not been put back, a
    // draw would be found first.
    EXPECT_EQ("setGraphicsRootSignature", *std::find_if(std::make_reverse_iterator(depth), calls.rend(),
                                                        [](const std::string& c) {
                                                            return c.rfind("setGraphicsRootSignature", 0) ==
                                                                       0 ||
                                                                   c.rfind("drawInstanced", 0) == 0;
                                                        }));
    // After the items, the output target is bound alone for the labels and texts.
    EXPECT_EQ("targets 1 5 depth none", *std::find(depth, calls.end(), "targets 1 5 depth none"));
}

// Covers the conditions for an effect draw and the contents of the projection scene.
TEST(EftEffects, RecordedOnlyWithARuntimeAndEffects)
{
    WorldOverlaysFixture f;
    const std::array<float, 16> vp{1};
    DrawEftEffects(f.renderer, f.list, 0, f.targets, vp, {EftBatch{}}, nullptr, nullptr);
    EXPECT_TRUE(f.list.calls.empty()); // no effect runtime

    f.targets.eftRenderer = &f.eft;
    DrawEftEffects(f.renderer, f.list, 0, f.targets, vp, {}, nullptr, nullptr);
    EXPECT_TRUE(f.list.calls.empty()); // nothing to draw

    // A single entity batch is enough, with no character effects. The null view makes it a draw
    // outside the world.
    DrawEftEffects(f.renderer, f.list, 2, f.targets, vp, {EftBatch{}}, nullptr, nullptr);
    EXPECT_EQ("eft draw slot 2 characters 0 entities 1", f.list.calls.back());
    EXPECT_FALSE(f.eft.lastProjection.has_value()); // outside the world

    // A height source whose readiness the test can switch over.
    struct Heights final : GroundHeightSource
    {
        bool isReady = false;
        bool ready() const override { return isReady; }
    } heights;
    int restored = 0;
    // Counts its calls, so that calling the function out of the projection scene proves it is the
    // one set on the targets.
    f.targets.restoreMainTarget = [&](CommandList&) { ++restored; };
    f.renderer.frameState().fog.start = 5;
    const std::array<float, 16> view{0, 1, 2};
    DrawEftEffects(f.renderer, f.list, 0, f.targets, vp, {EftBatch{}}, &view, &heights);
    ASSERT_TRUE(f.eft.lastProjection.has_value());
    // A source that exists but is not ready must arrive as null.
    EXPECT_EQ(nullptr, f.eft.lastProjection->groundHeights); // not ready yet
    // The fixture's view distance, handed on as the far plane.
    EXPECT_EQ(300.0f, f.eft.lastProjection->farPlane);
    EXPECT_EQ(0.1f, f.eft.lastProjection->nearPlane);
    EXPECT_EQ(view, f.eft.lastProjection->view);
    EXPECT_EQ(5.0f, f.eft.lastProjection->fog.start);
    f.eft.lastProjection->restoreMainTarget(f.list);
    EXPECT_EQ(1, restored);
    // Same call with the source ready: now the pointer itself must arrive.
    heights.isReady = true;
    DrawEftEffects(f.renderer, f.list, 0, f.targets, vp, {EftBatch{}}, &view, &heights);
    EXPECT_EQ(&heights, f.eft.lastProjection->groundHeights);
}

// Checks the order of the gathered list first, and then which source a recorded frame takes its
// batches from.
TEST(EftEffects, WorldListFromTheProducerOrMonstersFirst)
{
    // Makes a list of one batch whose texture name serves as its label in the order check.
    const auto named = [](const char* name)
    {
        EftBatch batch;
        batch.textureName = name;
        return std::vector<EftBatch>{batch};
    };
    // Filled out of order and with a player first, so the expected result cannot come from the
    // order of insertion.
    EntityEffectMap map;
    map[5].before = named("50");
    map[0x80000002u].before = named("20");
    map[0x80000002u].after = named("21");
    map[0x80000001u].after = named("70");
    map[1].after = named("10");
    std::vector<std::string> order;
    for (const EftBatch& b : GatherEntityEffects(map))
        order.push_back(b.textureName);
    // Ids 0x80000001 and 0x80000002 have bit 31 set and come first, "20" before "21" as the before
    // list precedes the after list; then follow ids 1 and 5.
    EXPECT_EQ((std::vector<std::string>{"70", "20", "21", "10", "50"}), order);

    WorldOverlaysFixture f;
    f.targets.eftRenderer = &f.eft;
    f.record();
    // A runtime alone does not cause a draw.
    EXPECT_EQ(0u, f.list.count("eft draw")); // nothing to draw: no producer, no lists

    f.renderer.worldOverlayPass().entityEffects = map;
    f.list.calls.clear();
    f.record();
    // The five batches of the map reach the draw, with no swing trails added.
    EXPECT_EQ(5u, f.eft.lastEntities.size());
    // A frame recorded as a whole counts as the world, so the projection scene is there.
    EXPECT_TRUE(f.eft.lastProjection.has_value());

    // With the map empty, whatever is drawn next can come from the producer alone.
    f.renderer.worldOverlayPass().entityEffects.clear();
    f.frame.effectListProducer = [](const EftBillboardFrames&, const EntityEffectMap&)
    {
        EftBatch batch;
        batch.textureName = "99";
        return std::vector<EftBatch>{batch};
    };
    // The pass must not end early on its empty lists, because a producer is set.
    f.record();
    ASSERT_EQ(1u, f.eft.lastEntities.size());
    EXPECT_EQ("99", f.eft.lastEntities[0].textureName);
}

// Checks the function by itself and then the values it leads to in the entity step.
TEST(WorldOverlays, ViewingDirection)
{
    const auto d = ViewingDirection({1, 2, 3}, {1, 2, 7});
    EXPECT_EQ((std::array<float, 3>{0, 0, 1}), d);
    // Equal points give zeros and not the result of a division by zero.
    EXPECT_EQ((std::array<float, 3>{0, 0, 0}), ViewingDirection({1, 2, 3}, {1, 2, 3}));
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(ViewingDirection({0, 0, 0}, {inf, 0, 0})[0]));

    WorldOverlaysFixture f;
    f.frame.eye = {0, 0, 0};
    // The difference (0, 3, 4) has length 5, so y becomes 3 / 5 = 0.6.
    f.frame.target = {0, 3, 4};
    f.snapshot.localPlayer.position = {7, 8, 9};
    f.record();
    EXPECT_FLOAT_EQ(0.6f, f.world.lastStep.viewDirection[1]);
    EXPECT_EQ(f.snapshot.localPlayer.position, f.world.lastStep.playerPosition);
    // Compares addresses: the step has to point at the renderer's record and not at a copy.
    EXPECT_EQ(&f.renderer.frameState().lightingRecord, f.world.lastStep.lighting);
}

// Turns a scene recording's frame into the overlay frame and checks the fields, the matrix layout
// and the choice of heap.
TEST(WorldOverlays, FrameOfTheSceneRecording)
{
    WorldOverlaysFixture f;
    f.renderer.localCharacterPass().characterModels[0] = std::make_shared<LocalModel>();
    f.renderer.frameState().frameRendererSettings = {2, -1, 0, 0};
    ScenePassFrame frame;
    frame.frameSlot = 2;
    frame.width = 800;
    frame.milliseconds = 99;
    // Row 3, column 1 should arrive at 3 * 4 + 1 = 13, and the entry set below, row 0, column 2,
    // at index 2. Mixed-up rows and columns would show in both.
    frame.view[3][1] = 5;
    frame.viewProjection[0][2] = 7;
    const WorldOverlayFrame out = WorldOverlayFrameOf(f.renderer, frame);
    EXPECT_EQ(f.renderer.localCharacterPass().characterModels[0], out.localModel);
    EXPECT_EQ(2u, out.frameSlot);
    EXPECT_EQ(800u, out.width);
    EXPECT_EQ(99u, out.clockMs);
    EXPECT_EQ(5.0f, out.view[13]);
    EXPECT_EQ(7.0f, out.viewProjection[2]);
    EXPECT_EQ((std::array<float, 4>{2, -1, 0, 0}), out.rendererSettings);
    // No pass hooks are set on this renderer, so there is nobody to ask for ground heights.
    EXPECT_EQ(nullptr, out.groundHeights);
    EXPECT_EQ(f.renderer.gpu().heap.get(),
              out.localModelHeap); // a model without its own heap uses the main one
    test::FakeHeap own{0x2000};
    f.renderer.localCharacterPass().characterModels[0]->heap = &own;
    // Converts again, because the first result already holds the heap chosen before the model had
    // its own.
    EXPECT_EQ(&own, WorldOverlayFrameOf(f.renderer, frame).localModelHeap);
}

} // namespace
} // namespace native
