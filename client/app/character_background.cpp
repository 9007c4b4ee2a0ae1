// The character screen's background: the selection world and the roster's assembled characters.

#include "client/app/character_background.h"
#include "client/app/front_end_link.h"
#include "client/ui/front_end_flow.h"
#include "client/world/character_part_loading.h"

#include "client/app/roster_scene_salvage.h"
#include "client/world/character_select_scene.h"
#include "client/app/scene_renderers.h"
#include "client/data/game_data.h"
#include "client/foundation/session_log.h"
#include "client/net/character_roster.h"
#include "client/net/character_slot_record.h"
#include "client/world/back_weapon_placement.h"
#include "client/world/back_weapons.h"
#include "client/world/character_parts.h"
#include "client/world/roster_assembly.h"
#include "client/world/world_scene.h"

#include <algorithm>
#include <optional>

namespace native
{

namespace
{

// The character-select world, loaded on the server or faction step's thread.
struct LoadedCharacterBackground final : CharacterSelectBackground
{
    const WorldScene* worldScene() const override { return world ? &*world : nullptr; }
    const CharacterSelectScene* rosterScene() const override { return characters ? &*characters : nullptr; }
    std::shared_ptr<const CharacterScene> characterScene() const override { return assembled; }
    std::optional<WorldScene> world;
    std::optional<CharacterSelectScene> characters;
    std::shared_ptr<const CharacterScene> assembled;
};

} // namespace

std::shared_ptr<CharacterSelectBackground>
LoadCharacterBackground(const GameData* data, const BackWeaponTable* sheaths, std::u16string_view path,
                        const CharacterRoster& roster)
{
    auto background = std::make_shared<LoadedCharacterBackground>();
    if (data)
    {
        background->world.emplace(LoadWorldScene(*data, path));
        background->characters.emplace(
            CharacterScreenRoster(roster, data->exists(u"interface\\TA_2D_character_selectBG.tga")));
        // The selection scene: the screens' artwork and the roster's characters from their slot
        // records. A record that cannot be assembled stands as a plain figure beside the others;
        // when the scene fails for no one record, the whole roster keeps the plain figures, with
        // the screens' artwork loaded without it, rather than losing the character screen.
        const CharacterSlotRoster slots = BuildCharacterSlotRoster(roster);
        try
        {
            SparedCharacterScene spared = LoadCharacterSelectSceneSparing(*data, slots);
            for (const RefusedRosterSlot& refused : spared.refused)
                SessionLogPrintf("character screen: slot %zu stands as a plain figure: %s", refused.slot,
                                 refused.reason.c_str());
            auto assembled = std::make_shared<CharacterScene>(std::move(spared.scene));
            // The entering character's world model is its roster character, so every roster
            // character gets its resting places for weapons and its shoulder perches here; the
            // character screen keeps the weapons in hand.
            std::size_t count = 0, cloaks = 0, wings = 0, sheathed = 0;
            for (auto& character : assembled->characters)
            {
                if (!character)
                    continue;
                PrepareWorldCharacter(*character, sheaths);
                ++count;
                cloaks += character->cloak ? 1 : 0;
                wings += character->wing ? 1 : 0;
                sheathed += static_cast<std::size_t>(std::count_if(character->parts.begin(), character->parts.end(),
                                                                   [](const CharacterPart& part)
                                                                   { return part.sheathJoint.has_value(); }));
            }
            background->assembled = std::move(assembled);
            SessionLogPrintf("character screen: %zu characters assembled, %zu with a cloak, %zu with wings, %zu weapons "
                             "with a resting place",
                             count, cloaks, wings, sheathed);
        }
        catch (const std::exception& failure)
        {
            SessionLogPrintf("character screen: the roster stands as plain figures: %s", failure.what());
            CharacterSlotRoster empty;
            empty.faction = slots.faction;
            try
            {
                background->assembled = std::make_shared<CharacterScene>(LoadCharacterSelectScene(*data, empty));
            }
            catch (const std::exception& again)
            {
                SessionLogPrintf("character screen: the screens' artwork is not loaded: %s", again.what());
            }
        }
        if (background->assembled)
            SessionLogPrintf("character screen: %s layout, %zu pictures of artwork decoded (%llu bytes)%s; %zu more "
                             "when their screens first show",
                             background->assembled->ep64Layout ? "Ostrel" : "original",
                             background->assembled->screenTextureCount -
                                 background->assembled->deferredPictures.size(),
                             static_cast<unsigned long long>(background->assembled->interfaceTextureBytes),
                             background->assembled->creation ? " with the creation screens'" : "",
                             background->assembled->deferredPictures.size());
    }
    return background;
}

bool IsCharacterSelectionWorld(std::u16string_view path)
{
    std::u16string lower(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
    return lower == u"world\\select_a.wld" || lower == u"world\\select_b.wld";
}

void SetCharacterScreenLoaders(FrontEndConfig& config, const std::shared_ptr<const GameData>& gameData,
                               const std::shared_ptr<const BackWeaponTable>& backWeapons)
{
    config.loadBackground = [&gameData,
                             &backWeapons](std::u16string_view path, const CharacterRoster& roster,
                                           const LoginSession&) -> std::shared_ptr<CharacterSelectBackground>
    { return LoadCharacterBackground(gameData.get(), backWeapons.get(), path, roster); };
    // The preview is the character the chosen appearance makes: a roster entry with character id
    // 1 and level 1 and no equipment, assembled on the pool thread.
    config.creationAssets.buildPreview =
        [&gameData](const CharacterSlot& entry) -> std::shared_ptr<const CreationPreviewCharacter>
    {
        if (!gameData)
            return nullptr;
        CharacterSlot preview;
        preview.characterId = 1;
        preview.level = 1;
        preview.creation = entry.creation;
        auto built = std::make_shared<AssembledPreviewCharacter>();
        built->scene = std::make_shared<CharacterScene>(
            BuildWorldCharacter(*gameData, BuildCharacterSlotRecord(preview)));
        built->hasModel = true;
        built->identity = {entry.creation[0], entry.creation[5], entry.creation[6]};
        return built;
    };
    // The faces and hair styles a body offers are the models of its part tables.
    config.creationAssets.listChoices =
        [&gameData](const CreationAppearance& appearance) -> CreationChoiceLists
    {
        if (!gameData)
        {
            return {};
        }
        try
        {
            CreationAppearanceChoices choices = ListCreationAppearanceChoices(*gameData, appearance);
            return {std::move(choices.faces), std::move(choices.hairs)};
        }
        catch (const std::runtime_error& failure)
        {
            SessionLogPrintf("creation: face and hair choices unavailable: %s", failure.what());
            return {};
        }
    };
}

} // namespace native
