/*
 * Pins down how the D3D12 options are read, checked and written, using real config files in
 * temporary folders. The fixture writes raw text under the section, and the cases then compare
 * what the record readers return or which error text they throw. Writers are checked the other way
 * round, by looking at the stored text and by reading the record back. The last case needs no file
 * and covers the lighting names, presets and view distances.
 */
#include "client/settings/d3d12_settings.h"

#include "client/settings/original_config.h"
#include "client/settings/render_option_rules.h"
#include "client/settings/settings_test_support.h"
#include "platform/test_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace native
{
namespace
{

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Gives each case a fresh folder, so keys stored by one case can't leak into another. Within a
// case the stored keys pile up across calls.
class D3D12Section : public ::testing::Test
{
  protected:
    platform::TestTempFolder folder;
    // Built from folder, so it must stay declared after it: members are initialized in declaration
    // order.
    fs::path config = folder / "game.toml";

    // Sends all pairs to the config writer in one call, each tagged with the D3D12 section. The
    // text goes in raw, past the typed writers, which is how the cases plant values those writers
    // would refuse.
    void store(std::vector<std::pair<std::u16string, std::optional<std::u16string>>> values)
    {
        std::vector<OriginalConfigEdit> edits;
        for (auto& [key, value] : values)
        {
            edits.push_back({u"D3D12", key, value});
        }
        WriteOriginalConfigValues(config, edits);
    }
    // Returns the raw text under a key, so a case can tell a missing key (nullopt) from a stored
    // "0".
    std::optional<std::u16string> stored(std::u16string_view key)
    {
        return ReadOriginalConfigValue(config, u"D3D12", key);
    }
    // Turns the outcome of a call into text that can be compared. Only std::runtime_error and
    // types derived from it are caught; another exception type, such as std::out_of_range, escapes
    // and fails the case.
    std::string error(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const std::runtime_error& e)
        {
            return e.what();
        }
        // Matches none of the expected messages, so a call that should throw but doesn't shows up
        // as a plain text mismatch.
        return "no exception";
    }
};

// Nothing is stored first, so this also covers reading from a config path that the case never
// wrote.
TEST_F(D3D12Section, EmptySectionGivesTheDefaults)
{
    const RendererSettings renderer = ReadRendererSettings(config);
    EXPECT_TRUE(renderer.vsync);
    EXPECT_FALSE(renderer.allowTearing);
    EXPECT_EQ(renderer.frameLimit, 144);
    EXPECT_EQ(renderer.backgroundFrameLimit, 30);
    EXPECT_EQ(renderer.remoteFrameLimit, 60);
    EXPECT_EQ(renderer.anisotropy, 1);
    EXPECT_EQ(renderer.maxFrameLatency, 2);
    EXPECT_EQ(renderer.textureSharpness, 0);
    EXPECT_FALSE(renderer.reducedMotion);
    EXPECT_TRUE(renderer.backfaceCulling);

    const SceneQualitySettings scene = ReadSceneQualitySettings(config);
    EXPECT_EQ(scene.msaa, 1);
    EXPECT_EQ(scene.renderScale, 100);
    EXPECT_FALSE(ReadShowFpsSetting(config));
    // Lighting mode and modern settings have no fixed default; the fallback is what the caller
    // passes in, here mode 2 and preset row 3.
    EXPECT_EQ(ReadLightingMode(config, 2), 2);
    EXPECT_EQ(ReadModernSettings(config, 3), ModernLightingPreset(3));
    EXPECT_TRUE(ReadBackWeaponsSetting(config));

    const NameplateSettings nameplate = ReadNameplateSettings(config);
    EXPECT_EQ(nameplate.style, 1);
    EXPECT_EQ(nameplate.scale, 100);
    const CombatTextSettings combat = ReadCombatTextSettings(config);
    EXPECT_TRUE(combat.enabled && combat.grouping && combat.incomingHeal);
    EXPECT_EQ(combat.others, 1);
    EXPECT_EQ(combat.scale, 100);
    EXPECT_EQ(combat.emphasis, 1);
    EXPECT_EQ(combat.offscreenIndicators, 2);
    const LootSettings loot = ReadLootSettings(config);
    EXPECT_TRUE(loot.smartLoot && loot.lootLabels && loot.lootBeams && loot.lootSound);
    EXPECT_TRUE(ReadInventorySearchSetting(config));
    EXPECT_EQ(ReadAutoLootMode(config), 0);
    EXPECT_TRUE(ReadRemoteItemServicesSetting(config));
    const InventorySettings inventory = ReadInventorySettings(config);
    EXPECT_TRUE(inventory.marks && inventory.compactSlots);
    EXPECT_EQ(inventory.preferredBagJewelry, 0);
    EXPECT_EQ(ReadUiScaleSetting(config), 0);
    const DisplayModeSettings display = ReadDisplayModeSettings(config);
    EXPECT_EQ(display.mode, 0);
    EXPECT_TRUE(display.monitor.empty());
    EXPECT_EQ(display.fullscreenWidth, 0u);
    // The keys read one at a time likewise get their fallback from the call, followed by the
    // largest accepted value.
    EXPECT_EQ(ReadRendererSettingClamped(config, u"SMART_HUD_LEVEL", 1, 2), 1);
    EXPECT_EQ(ReadRendererSettingClamped(config, u"OTHER_SKILL_SKINS", 2, 2), 2);
    EXPECT_TRUE(ReadRendererFlag(config, u"WELCOME_BACK"));
}

// Walks one file through three states: no background limit, an empty one and a valid one. The
// stored frame limit stays "0" throughout, and only the presence of the other key changes what it
// means.
TEST_F(D3D12Section, ZeroFrameLimitMeansTheOldDefaultUntilABackgroundLimitExists)
{
    store({{u"FRAME_LIMIT", u"0"}});
    EXPECT_EQ(ReadRendererSettings(config).frameLimit, 144);
    store({{u"BACKGROUND_FRAME_LIMIT", u""}});
    // An empty background value counts as present; its strict read then fails.
    EXPECT_EQ(error([&] { ReadRendererSettings(config); }), "Invalid numeric D3D12 profile setting");
    store({{u"BACKGROUND_FRAME_LIMIT", u"30"}});
    EXPECT_EQ(ReadRendererSettings(config).frameLimit, 0);
}

// Each row stores one bad value, runs the reader responsible for it and compares the exact
// message. The frame limit rows separate two stages: 400, "fast", empty text and a trailing space
// fail while the number is read, whereas 100 and -1 pass that stage and are refused by the check
// of allowed values.
TEST_F(D3D12Section, StrictReadersThrowTheirTexts)
{
    const struct
    {
        std::u16string key;
        std::u16string value;
        std::function<void(const fs::path&)> reader;
        std::string message;
    } cases[] = {
        {u"FRAME_LIMIT", u"100", [](auto& p) { ReadRendererSettings(p); }, "Invalid D3D12 renderer settings"},
        {u"FRAME_LIMIT", u"400", [](auto& p) { ReadRendererSettings(p); },
         "Invalid numeric D3D12 profile setting"},
        {u"FRAME_LIMIT", u"fast", [](auto& p) { ReadRendererSettings(p); },
         "Invalid numeric D3D12 profile setting"},
        {u"FRAME_LIMIT", u"", [](auto& p) { ReadRendererSettings(p); },
         "Invalid numeric D3D12 profile setting"},
        {u"FRAME_LIMIT", u"60 ", [](auto& p) { ReadRendererSettings(p); },
         "Invalid numeric D3D12 profile setting"},
        {u"FRAME_LIMIT", u"-1", [](auto& p) { ReadRendererSettings(p); }, "Invalid D3D12 renderer settings"},
        {u"VSYNC", u"2", [](auto& p) { ReadRendererSettings(p); },
         "D3D12 boolean settings must be zero or one"},
        {u"BACKFACE_CULLING", u"-1", [](auto& p) { ReadRendererSettings(p); },
         "D3D12 boolean settings must be zero or one"},
        {u"ANISOTROPY", u"3", [](auto& p) { ReadRendererSettings(p); }, "Invalid D3D12 renderer settings"},
        {u"MAX_FRAME_LATENCY", u"4", [](auto& p) { ReadRendererSettings(p); },
         "Invalid D3D12 renderer settings"},
        {u"MSAA", u"3", [](auto& p) { ReadSceneQualitySettings(p); }, "Invalid D3D12 scene quality settings"},
        {u"RENDER_SCALE", u"110", [](auto& p) { ReadSceneQualitySettings(p); },
         "Invalid D3D12 scene quality settings"},
        {u"SHOW_FPS", u"2", [](auto& p) { ReadShowFpsSetting(p); }, "D3D12 SHOW_FPS must be zero or one"},
        {u"LIGHTING", u"3", [](auto& p) { ReadLightingMode(p, 1); },
         "D3D12 LIGHTING must be 0 (Original), 1 (Modern) or 2 (Ultra)"},
        {u"LIGHTING", u"-1", [](auto& p) { ReadLightingMode(p, 1); },
         "D3D12 LIGHTING must be 0 (Original), 1 (Modern) or 2 (Ultra)"},
        {u"MODERN_EXPOSURE", u"9", [](auto& p) { ReadModernSettings(p, 0); },
         "Invalid D3D12 MODERN_EXPOSURE"},
        {u"MODERN_FOG", u"-1", [](auto& p) { ReadModernSettings(p, 0); }, "Invalid D3D12 MODERN_FOG"},
        {u"BACK_WEAPONS", u"5", [](auto& p) { ReadBackWeaponsSetting(p); },
         "D3D12 BACK_WEAPONS must be zero or one"},
    };
    for (const auto& c : cases)
    {
        // A folder per row keeps the bad value of one row from making the next row's reader fail
        // first.
        platform::TestTempFolder own;
        const fs::path path = own / "game.toml";
        WriteOriginalConfigValues(path, {{u"D3D12", c.key, c.value}});
        // The key is appended to a failure, since all rows share this one expectation. Copying it
        // character by character into a narrow string works because the keys are plain ASCII.
        EXPECT_EQ(error([&] { c.reader(path); }), c.message) << std::string(c.key.begin(), c.key.end());
    }
}

// Both keys are bad, and the boolean message has to win. That fixes the order in the reader: VSYNC
// is checked before FRAME_LIMIT is read as a number.
TEST_F(D3D12Section, BooleanCheckComesBeforeLaterKeys)
{
    store({{u"VSYNC", u"2"}, {u"FRAME_LIMIT", u"junk"}});
    EXPECT_EQ(error([&] { ReadRendererSettings(config); }), "D3D12 boolean settings must be zero or one");
    // Overwrites both bad values, so the same file now reads cleanly. An exposure of 8 is the
    // highest accepted value, as 9 is refused above, and it lands at index 6.
    store({{u"MODERN_EXPOSURE", u"8"}, {u"VSYNC", u"0"}, {u"FRAME_LIMIT", u"240"}});
    EXPECT_EQ(ReadModernSettings(config, 0)[6], 8);
    EXPECT_EQ(ReadRendererSettings(config).frameLimit, 240);
    EXPECT_FALSE(ReadRendererSettings(config).vsync);
}

// Stores mostly unusable values at once and expects no reader to throw. The few valid ones among
// them, such as emphasis 2 and jewelry bag 5, show that a bad neighbour doesn't reset them.
TEST_F(D3D12Section, LenientReadersFallBackOrClamp)
{
    store({{u"COMBAT_TEXT_SCALE", u"95"},
           {u"COMBAT_TEXT_OTHERS", u"-1"},
           {u"OFFSCREEN_INDICATORS", u"7"},
           {u"COMBAT_TEXT_EMPHASIS", u"2"},
           {u"COMBAT_TEXT_MISSES", u"0"},
           {u"NAMEPLATE_STYLE", u"5"},
           {u"NAMEPLATE_SCALE", u"120"},
           {u"UI_SCALE", u"115"},
           {u"AUTO_LOOT", u"3"},
           {u"PREFERRED_BAG_TESSERA", u"6"},
           {u"PREFERRED_BAG_JEWELRY", u"5"},
           {u"SMART_HUD_LEVEL", u"3"},
           {u"OTHER_SKILL_SKINS", u"-1"},
           {u"CROWD_HIDE", u"15"},
           {u"LOOT_BEAMS", u"seven"},
           {u"LOOT_SOUND", u"0"},
           {u"SMART_LOOT", u"7"},
           {u"SELL_JUNK", u" -3"}});
    const CombatTextSettings combat = ReadCombatTextSettings(config);
    EXPECT_EQ(combat.scale, 100);
    EXPECT_EQ(combat.others, 1);
    EXPECT_EQ(combat.offscreenIndicators, 2);
    EXPECT_EQ(combat.emphasis, 2);
    EXPECT_FALSE(combat.misses);
    const NameplateSettings nameplate = ReadNameplateSettings(config);
    EXPECT_EQ(nameplate.style, 1);
    EXPECT_EQ(nameplate.scale, 100);
    EXPECT_EQ(ReadUiScaleSetting(config), 0);
    EXPECT_EQ(ReadAutoLootMode(config), 0);
    const InventorySettings inventory = ReadInventorySettings(config);
    EXPECT_EQ(inventory.preferredBagTessera, 0);
    EXPECT_EQ(inventory.preferredBagJewelry, 5);
    // The out-of-range values 3 and -1 both come back as the default from the call. CROWD_HIDE
    // then shows that a value equal to the maximum passes.
    EXPECT_EQ(ReadRendererSettingClamped(config, u"SMART_HUD_LEVEL", 1, 2), 1);
    EXPECT_EQ(ReadRendererSettingClamped(config, u"OTHER_SKILL_SKINS", 2, 2), 2);
    EXPECT_EQ(ReadRendererSettingClamped(config, u"CROWD_HIDE", 0, 15), 15);
    const LootSettings loot = ReadLootSettings(config);
    EXPECT_TRUE(loot.lootBeams); // not a number: the default
    EXPECT_FALSE(loot.lootSound);
    EXPECT_TRUE(loot.smartLoot);
    // The stored text is " -3": the lenient reader accepts the leading space, and a negative
    // number still counts as on.
    EXPECT_TRUE(ReadRendererFlag(config, u"SELL_JUNK"));
}

// Starts with a complete, valid choice and then breaks one value at a time.
TEST_F(D3D12Section, DisplayModeKeepsOnlyAConsistentChoice)
{
    store({{u"DISPLAY_MODE", u"2"},
           {u"DISPLAY_MONITOR", u"\\\\.\\DISPLAY1"},
           {u"FULLSCREEN_WIDTH", u"1920"},
           {u"FULLSCREEN_HEIGHT", u"1080"},
           {u"FULLSCREEN_REFRESH_NUM", u"60000"},
           {u"FULLSCREEN_REFRESH_DEN", u"1001"}});
    DisplayModeSettings display = ReadDisplayModeSettings(config);
    EXPECT_EQ(display.mode, 2);
    EXPECT_EQ(display.monitor, u"\\\\.\\DISPLAY1");
    EXPECT_EQ(display.fullscreenWidth, 1920u);
    EXPECT_EQ(display.refreshDenominator, 1001u);

    // Each entry ruins one part of a valid mode: a zero denominator, a width that is too large and
    // a negative height.
    const std::vector<std::pair<std::u16string, std::u16string>> spoilers = {
        {u"FULLSCREEN_REFRESH_DEN", u"0"}, {u"FULLSCREEN_WIDTH", u"20000"}, {u"FULLSCREEN_HEIGHT", u"-5"}};
    for (const auto& [key, value] : spoilers)
    {
        platform::TestTempFolder own;
        const fs::path path = own / "game.toml";
        // Writes a valid mode first and then replaces a single key, so the zeros expected below
        // can only come from that one bad value.
        WriteOriginalConfigValues(path, {{u"D3D12", u"FULLSCREEN_WIDTH", u"1920"},
                                         {u"D3D12", u"FULLSCREEN_HEIGHT", u"1080"},
                                         {u"D3D12", u"FULLSCREEN_REFRESH_NUM", u"60000"},
                                         {u"D3D12", u"FULLSCREEN_REFRESH_DEN", u"1"}});
        WriteOriginalConfigValues(path, {{u"D3D12", key, value}});
        display = ReadDisplayModeSettings(path);
        // One sum checks all four members, because unsigned values in this range add up to 0 only
        // if each is 0.
        EXPECT_EQ(display.fullscreenWidth + display.fullscreenHeight + display.refreshNumerator +
                      display.refreshDenominator,
                  0u);
    }
    // Tries a name without the device prefix, the bare prefix of 4 characters, and a prefixed name
    // of 32 characters. Only the bare prefix is kept; the other two read as empty, so both the
    // prefix and the length matter.
    for (const char16_t* monitor : {u"DISPLAY1", u"\\\\.\\", u"\\\\.\\0123456789012345678901234567"})
    {
        store({{u"DISPLAY_MONITOR", monitor}});
        EXPECT_EQ(ReadDisplayModeSettings(config).monitor.size() == 4, std::u16string(monitor).size() == 4);
        EXPECT_EQ(ReadDisplayModeSettings(config).monitor.empty(), std::u16string(monitor).size() != 4);
    }
    // Mode 3 is past the last known mode and falls back to 0, windowed.
    store({{u"DISPLAY_MODE", u"3"}});
    EXPECT_EQ(ReadDisplayModeSettings(config).mode, 0);
}

// Goes through the writers one by one, checking either the stored text or the record read back
// from it.
TEST_F(D3D12Section, WritersStoreDecimalTextAndOneZeroFlags)
{
    RendererSettings renderer;
    renderer.vsync = false;
    renderer.frameLimit = 0;
    renderer.anisotropy = 16;
    renderer.reducedMotion = true;
    WriteRendererSettings(config, renderer);
    EXPECT_EQ(stored(u"VSYNC"), u"0");
    EXPECT_EQ(stored(u"REDUCED_MOTION"), u"1");
    EXPECT_EQ(stored(u"FRAME_LIMIT"), u"0");
    const RendererSettings back = ReadRendererSettings(config);
    EXPECT_EQ(back.frameLimit, 0); // the background limit was written with it
    EXPECT_EQ(back.anisotropy, 16);
    EXPECT_FALSE(back.vsync);
    // The values land in graphics.toml beside the config path that was passed in, as quoted text
    // and not as bare numbers.
    EXPECT_THAT(testing::ReadText(folder / "graphics.toml"), HasSubstr("VSYNC = '0'"));

    ModernSettings modern = ModernLightingPreset(1);
    // Departs from preset 1 in the last element, so the round trip covers the end of the array as
    // well.
    modern[16] = 2;
    WriteModernSettings(config, modern);
    // Reads back with preset row 0 as the fallback although the values came from row 1. A key the
    // writer skipped would show up wherever the two presets differ.
    EXPECT_EQ(ReadModernSettings(config, 0), modern);

    WriteUiScaleSetting(config, 115);
    EXPECT_EQ(stored(u"UI_SCALE"), u"0");
    WriteUiScaleSetting(config, 125);
    EXPECT_EQ(stored(u"UI_SCALE"), u"125");

    InventorySettings inventory;
    inventory.groupJunk = false;
    inventory.preferredBagMaterials = 3;
    WriteInventorySettings(config, inventory);
    EXPECT_EQ(stored(u"GROUP_JUNK"), u"0");
    EXPECT_EQ(stored(u"PREFERRED_BAG_MATERIALS"), u"3");

    DisplayModeSettings display;
    display.mode = 1;
    display.monitor = u"\\\\.\\DISPLAY2";
    SaveDisplayModeSettings(config, display);
    EXPECT_EQ(stored(u"DISPLAY_MONITOR"), u"\\\\.\\DISPLAY2");
    // The fullscreen values were left at 0 and are still written out, so saving a borderless
    // choice replaces an older fullscreen mode.
    EXPECT_EQ(stored(u"FULLSCREEN_REFRESH_DEN"), u"0");

    WriteRendererFlag(config, u"WELCOME_BACK", false);
    EXPECT_FALSE(ReadRendererFlag(config, u"WELCOME_BACK"));
    // The primitive writer checks no range, so a negative number is stored as it is.
    WriteRendererSetting(config, u"CROWD_HIDE", -4);
    EXPECT_EQ(stored(u"CROWD_HIDE"), u"-4");
}

// Every writer here must refuse its record before it stores the first key. The file check after
// the four failures proves it, since even one stored key would have created graphics.toml.
TEST_F(D3D12Section, ValidatingWritersWriteNothingOfABadRecord)
{
    RendererSettings renderer;
    renderer.remoteFrameLimit = 50;
    EXPECT_EQ(error([&] { WriteRendererSettings(config, renderer); }), "Invalid D3D12 renderer settings");
    EXPECT_EQ(error(
                  [&] {
                      WriteSceneQualitySettings(config, {2, 80});
                  }),
              "Invalid D3D12 scene quality settings");
    ModernSettings modern = ModernLightingPreset(0);
    // Only this element is wrong, and the message names its key, which ties index 12 to MODERN_AA.
    modern[12] = 2;
    EXPECT_EQ(error([&] { WriteModernSettings(config, modern); }), "Invalid D3D12 MODERN_AA");
    EXPECT_EQ(error([&] { WriteNameplateSettings(config, {2, 120}); }), "Invalid nameplate scale");
    EXPECT_FALSE(fs::exists(folder / "graphics.toml"));

    // Inside a batch, earlier writers' edits stay when a later one refuses.
    {
        // The batch collects the edits of the writers called while it is open. The inner scope
        // ends it before the reads below look at the file.
        OriginalConfigBatch batch(config);
        WriteShowFpsSetting(config, true);
        // Style 2 is valid and scale 120 is not, so a writer that queued the style before checking
        // the scale would leave it in the batch.
        EXPECT_THROW(WriteNameplateSettings(config, {2, 120}), std::runtime_error);
        EXPECT_EQ(batch.commit(), 1u);
    }
    EXPECT_TRUE(ReadShowFpsSetting(config));
    // Confirms that the refused record left nothing behind, not even its valid style.
    EXPECT_EQ(stored(u"NAMEPLATE_STYLE"), std::nullopt);
}

TEST(ModernLightingNames, ModesPresetsAndViewDistance)
{
    EXPECT_EQ(LightingModeName(0), "Original");
    EXPECT_EQ(LightingModeName(2), "Ultra");
    // Tries the values just outside 0 to 2 on both sides. The inner catch compares the message and
    // rethrows, so the outer macro can still check the exception type.
    for (const std::int32_t bad : {-1, 3})
        EXPECT_THROW(
            {
                try
                {
                    LightingModeName(bad);
                }
                catch (const std::runtime_error& e)
                {
                    EXPECT_STREQ(e.what(), "Invalid lighting mode");
                    throw;
                }
            },
            std::runtime_error);
    EXPECT_EQ(ModernPresetName(3), "Ultra");
    // A bad preset row throws std::out_of_range, unlike a bad lighting mode, so callers can't
    // catch both as std::runtime_error.
    EXPECT_THROW(ModernPresetName(4), std::out_of_range);

    // Each preset finds itself; one changed value is custom (no preset).
    for (std::size_t row = 0; row < 4; ++row)
        EXPECT_EQ(FindModernPreset(ModernLightingPreset(row)), row);
    ModernSettings custom = ModernLightingPreset(2);
    custom[6] = 8;
    EXPECT_EQ(FindModernPreset(custom), std::nullopt);

    // Exact comparison is fine here, because these four factors have exact float representations.
    const float scales[] = {1.0f, 1.5f, 2.0f, 3.0f};
    for (std::size_t row = 0; row < 4; ++row)
        EXPECT_EQ(ModernViewDistanceScale(ModernLightingPreset(row)), scales[row]);
}

} // namespace
} // namespace native
