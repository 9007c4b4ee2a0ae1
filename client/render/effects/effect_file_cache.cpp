/*
 * Turns effect ids and file names into loaded effect libraries and keeps them in two maps, one by
 * id and one by name. A request looks in its map first, then goes through the private load, which
 * builds the asset path, runs the loader and turns an exception into a null library plus an error
 * text. Tinted copies live in the id map beside the files they come from, so their keys must not
 * meet a file's id. The item effects bypass the cache: their four files are loaded into slots,
 * from which single emitters are made, advanced and drawn.
 */
#include "client/render/effects/effect_file_cache.h"

#include "client/data/cooked/cooked_asset.h"
#include "client/data/cooked/cooked_effects.h"
#include "client/foundation/game_text.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace native
{
namespace
{

// Names are string literals, so views of them stay valid for the whole run.
struct EffectNameRow
{
    std::int32_t id;
    const char* name;
};

// Sorted by id; searched by bisection.
constexpr EffectNameRow kEffectFileNames[] = {
    {2, "Attack.EFT"}, {3, "LevelUp.EFT"}, {4, "Start.EFT"}, {5, "Portal.EFT"}, {6, "Point.EFT"},
    {7, "Weather.EFT"}, {8, "monster.EFT"}, {9, "Cwater.EFT"}, {10, "Crun.EFT"}, {11, "Quest.EFT"},
    {12, "up.EFT"}, {13, "item_L.EFT"}, {14, "item_F.EFT"}, {15, "bless.EFT"}, {16, "Strip_npc.EFT"},
    {19, "Duel.EFT"}, {20, "IN_ma_generic.EFT"}, {21, "IN_ma_fire.EFT"}, {22, "IN_ma_earth.EFT"},
    {23, "IN_ma_wind.EFT"}, {24, "IN_ma_water.EFT"}, {25, "IN_ma_light.EFT"}, {26, "IN_ma_white.EFT"},
    {27, "IN_sa_spirits.EFT"}, {28, "IN_ma_redflare.EFT"}, {29, "IN_ma_dark.EFT"}, {30, "IN_mb_generic.EFT"},
    {31, "IN_mb_fire.EFT"}, {32, "IN_mb_earth.EFT"}, {33, "IN_mb_wind.EFT"}, {34, "IN_mb_water.EFT"},
    {35, "IN_mb_white.EFT"}, {36, "IN_mb_redflare.EFT"}, {37, "IN_mc_yellow.EFT"}, {38, "IN_mc_black.EFT"},
    {39, "IN_mc_suicide.EFT"}, {40, "IN_sc_cowardice.EFT"}, {41, "IN_mc_taunt.EFT"}, {42, "IN_mc_wind.EFT"},
    {43, "IN_mc_water.EFT"}, {44, "IN_md_yellow.EFT"}, {45, "IN_md_black.EFT"}, {46, "IN_sa_round.EFT"},
    {47, "IN_sa_power.EFT"}, {48, "IN_sa_dragon.EFT"}, {49, "IN_sa_red.EFT"}, {50, "IN_sa_black.EFT"},
    {51, "IN_sb_deathly.EFT"}, {52, "IN_sc_rising.EFT"}, {53, "IN_sd_wind.EFT"}, {54, "IN_sd_Mwind.EFT"},
    {55, "IN_se_protection.EFT"}, {56, "CA_magic.EFT"}, {57, "CA_fire.EFT"}, {58, "CA_ice.EFT"},
    {59, "CA_piercing.EFT"}, {60, "CA_triple.EFT"}, {61, "CA_elemental.EFT"}, {62, "CA_bomb.EFT"},
    {63, "CA_sharp.EFT"}, {64, "CA_death.EFT"}, {65, "CA_sacrifice.EFT"}, {66, "CA_killer.EFT"},
    {67, "CA_jairshot.EFT"}, {68, "CA_shower.EFT"}, {69, "CA_frameQ.EFT"}, {70, "CA_earthQ.EFT"},
    {71, "CA_stormQ.EFT"}, {72, "CA_sirgiQ.EFT"}, {73, "CA_souanlip.EFT"}, {74, "RC_mana.EFT"},
    {75, "RC_stamina.EFT"}, {76, "RC_health.EFT"}, {77, "DA_self_fire.EFT"}, {78, "DA_self_crag.EFT"},
    {79, "DA_target_slumpshot.EFT"}, {80, "DA_target_untouchable.EFT"}, {81, "DA_self_confusion.EFT"},
    {82, "DA_target_dragon.EFT"}, {83, "DA_self_power.EFT"}, {84, "DA_area_fire.EFT"}, {85, "DA_area_rock.EFT"},
    {86, "DA_area_gale.EFT"}, {87, "DA_area_hailstorm.EFT"}, {88, "DA_area_meteor.EFT"},
    {89, "DA_area_earthquake.EFT"}, {90, "DA_area_lightning.EFT"}, {91, "DA_area_blizzard.EFT"},
    {92, "DA_area_elemental.EFT"}, {93, "DA_target_valribomb.EFT"}, {94, "DA_area_earthpole.EFT"},
    {95, "DA_area_turbulent.EFT"}, {96, "DA_area_frozen.EFT"}, {97, "DA_target_suicidal.EFT"},
    {98, "DA_target_trapbomb.EFT"}, {99, "DA_area_disease.EFT"}, {100, "DA_area_Mwind.EFT"},
    {101, "DA_area_bloodshower.EFT"}, {102, "DA_area_shower.EFT"}, {103, "DA_target_Adamage.EFT"},
    {104, "DA_target_generic.EFT"}, {105, "DA_target_bash.EFT"}, {106, "DA_target_concentration.EFT"},
    {107, "DA_target_slow.EFT"}, {108, "DA_target_root.EFT"}, {109, "DA_target_sonic.EFT"},
    {110, "DA_target_slumber.EFT"}, {111, "DA_target_agi.EFT"}, {112, "DA_target_long.EFT"},
    {113, "DA_target_protect.EFT"}, {114, "DA_target_burserkfighter.EFT"}, {115, "DA_target_hard.EFT"},
    {116, "DA_target_mana.EFT"}, {117, "DA_target_stun.EFT"}, {118, "DA_target_stop.EFT"},
    {119, "DA_target_stamina.EFT"}, {120, "DA_target_iveision.EFT"}, {121, "DA_target_healthasis.EFT"},
    {122, "DA_target_cqguard.EFT"}, {123, "DA_target_darkness.EFT"}, {124, "DA_target_transformation.EFT"},
    {125, "DA_target_silence.EFT"}, {126, "DA_target_distraction.EFT"}, {127, "DA_target_hellfire.EFT"},
    {129, "DA_target_mirror.EFT"}, {130, "DA_target_ebomb.EFT"}, {131, "DA_target_heath.EFT"},
    {132, "DA_target_mattack.EFT"}, {133, "DA_target_dying.EFT"}, {134, "DA_target_power.EFT"},
    {135, "CA_hellfire.EFT"}, {136, "DA_target_degeneration.EFT"}, {137, "DA_target_panic.EFT"},
    {138, "DA_target_corse.EFT"}, {139, "DA_target_misfortune.EFT"}, {140, "DA_target_healing.EFT"},
    {141, "DA_target_dispel.EFT"}, {142, "DA_target_sacrifice.EFT"}, {143, "DA_target_shotpointer.EFT"},
    {144, "DA_target_attribute.EFT"}, {145, "DA_target_blunt.EFT"}, {146, "DA_target_tactical.EFT"},
    {147, "DA_target_leadership.EFT"}, {148, "DA_target_manashot.EFT"}, {149, "DA_target_aurora.EFT"},
    {150, "DA_target_support.EFT"}, {151, "DA_target_incantation.EFT"}, {152, "DA_target_marksman.EFT"},
    {153, "DA_target_prayer.EFT"}, {154, "DA_target_healpole.EFT"}, {155, "DA_target_soul.EFT"},
    {156, "DA_target_resurrection.EFT"}, {157, "DA_target_sattack.EFT"}, {158, "DA_target_bodyprotect.EFT"},
    {159, "DA_target_dizacent.EFT"}, {160, "DA_target_dilcritical.EFT"}, {161, "DA_target_econtrol.EFT"},
    {162, "DA_target_meveision.EFT"}, {163, "DA_target_nemesys.EFT"}, {164, "DA_target_sirsteindom.EFT"},
    {165, "DA_target_aruzblo.EFT"}, {166, "DA_target_sbomb.EFT"}, {167, "DA_target_Mwind.EFT"},
    {168, "DA_target_dreinge.EFT"}, {169, "DA_target_atthersing.EFT"}, {170, "DA_target_tattack.EFT"},
    {171, "DA_target_bomb.EFT"}, {172, "DA_target_manadrain.EFT"}, {173, "CA_disease.EFT"},
    {174, "IN_mc_generic.EFT"}, {175, "IN_mc_cowardice.EFT"}, {176, "DA_target_heavyswat.EFT"},
    {177, "IN_mc_white.EFT"}, {178, "DA_target_healingprayer.EFT"}, {179, "DA_target_pguard.EFT"},
    {180, "DA_target_nuke.EFT"}, {181, "DA_target_dayfly.EFT"}, {182, "DA_target_pantera.EFT"},
    {183, "DA_self_kamainb.EFT"}, {184, "DA_target_ebreath.EFT"}, {185, "DA_target_recover.EFT"},
    {186, "IN_sa_sclash.EFT"}, {187, "IN_sa_gattack.EFT"}, {188, "IN_sa_trap.EFT"}, {189, "IN_sa_vclash.EFT"},
    {190, "IN_sa_phantom.EFT"}, {191, "IN_sa_saiarick.EFT"}, {192, "IN_sa_stinger.EFT"},
    {193, "IN_sa_ddamage.EFT"}, {194, "IN_sa_stopblo.EFT"}, {195, "IN_sa_hdrein.EFT"}, {196, "IN_sa_wdance.EFT"},
    {197, "IN_sa_slasher.EFT"}, {198, "IN_md_generic.EFT"}, {199, "IN_me_generic.EFT"},
    {200, "IN_mf_generic.EFT"}, {201, "IN_ma_commercial.EFT"}, {202, "IN_mb_commercial.EFT"},
    {203, "DA_target_spremedy.EFT"}, {204, "DA_target_hpremedy.EFT"}, {205, "DA_target_mpremedy.EFT"},
    {206, "DA_target_nostrum.EFT"}, {207, "DA_target_remedy.EFT"}, {208, "DA_target_commercialA.EFT"},
    {209, "DA_target_commercialB.EFT"}, {210, "1flarebomb.EFT"}, {211, "2flarebomb.EFT"},
    {212, "3flarebomb.EFT"}, {213, "4flarebomb.EFT"}, {218, "item_E.EFT"}, {219, "item_W.EFT"},
    {230, "freezing_Arrow_stop.EFT"}, {231, "freezing_Arrow_taget.EFT"}, {232, "CompleteRestore.EFT"},
    {233, "DanceOfDeath.EFT"}, {234, "DeadlyPoisonShot.EFT"}, {235, "Detonation.EFT"}, {236, "Elate.EFT"},
    {237, "EnergyBlackhole.EFT"}, {238, "ExplosiveSting.EFT"}, {239, "FrostBarrier.EFT"},
    {240, "MentalImpact.EFT"}, {241, "MentalStormConfusing.EFT"}, {242, "MentalStormDistortion.EFT"},
    {243, "MentalStormLure.EFT"}, {244, "MissileRage.EFT"}, {245, "SoulMenace.EFT"},
    {246, "StunningDisruptionl.EFT"}, {250, "Power_of_FireM.EFT"}, {251, "Int_of_Burtal.EFT"},
    {252, "Dex_of_brutal.EFT"}, {253, "Luc_of_rediant.EFT"}, {254, "mind_of_Med.EFT"}, {255, "MP_recover.EFT"},
    {256, "Rec_protection.EFT"}, {257, "resist.EFT"}, {258, "freezing_Arrow.EFT"},
    {259, "freezing_Arrow_arrow.EFT"}, {262, "RevengeMark_Notice_01.EFT"}, {263, "RevengeMark_Notice_02.EFT"},
    {264, "RevengeMark_Notice_03.EFT"}, {265, "RevengeMark_Loop_01.EFT"}, {266, "RevengeMark_Loop_02.EFT"},
    {267, "RevengeMark_Loop_03.EFT"}, {268, "RevengeMark_Loop_04.EFT"}, {269, "RevengeMark_Loop_05.EFT"},
    {270, "RevengeMark_Loop_06.EFT"}, {271, "RevengeMark_Loop_07.EFT"}, {272, "RevengeMark_Loop_08.EFT"},
    {291, "Pet_Gold.EFT"}, {292, "Pet_Item.EFT"}, {293, "Pet_Gold_Item.EFT"},
};

// File names and mesh names both pass through here, so the two are decoded the same way.
std::u16string EffectCacheWide(std::string_view name)
{
    return GameTextToWide(name);
}

} // namespace

std::optional<std::string_view> EffectFileNameById(std::int32_t id)
{
    // The table has gaps, and the search stops at the first id that is not smaller: 17 lands on
    // the row of 19, and an id above 293 lands on the end. Both tests below are needed to tell a
    // real hit from a neighbour. The rows must stay in ascending order, or existing ids would be
    // missed.
    const auto found = std::lower_bound(std::begin(kEffectFileNames), std::end(kEffectFileNames), id,
                                        [](const EffectNameRow& row, std::int32_t value) { return row.id < value; });
    if (found == std::end(kEffectFileNames) || found->id != id)
        return std::nullopt;
    return std::string_view(found->name);
}

// The name table gives just Duel.EFT for id 19, so the guild file gets under that id through
// loadAs, not through get.
std::string_view DuelEffectFileName(bool guild)
{
    return guild ? "Guild.EFT" : "Duel.EFT";
}

std::u16string EffectAssetPath(std::string_view name)
{
    const std::u16string wide = EffectCacheWide(name);
    // A leading slash of either kind or a drive colon as the second character counts as rooted.
    // "LevelUp.EFT" becomes "Effect\LevelUp.EFT"; a name that already starts with "Effect\" is not
    // rooted and would get the folder twice, so callers pass the bare name.
    const bool rooted = !wide.empty() && (wide[0] == u'\\' || wide[0] == u'/' || (wide.size() > 1 && wide[1] == u':'));
    return rooted ? wide : u"Effect\\" + wide;
}

std::shared_ptr<const EffectMesh> EffectOfDefinition(const EffectLibrary& library, const EftDefinition& definition)
{
    // The index is held against both lists, because nothing in the type forces them to the same
    // length. A null answer can also come from a valid index whose mesh failed to load.
    const std::int32_t index = definition.meshIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= library.meshNames.size() ||
        static_cast<std::size_t>(index) >= library.meshes.size())
        return nullptr;
    return library.meshes[static_cast<std::size_t>(index)];
}

EffectLibrary LoadCookedEftEffect(const AssetSource& data, std::u16string_view path)
{
    // The second reader throws whatever bytes it is handed, so this loader takes the cooked form
    // alone. Nothing here catches a failure of the effect file itself, unlike a failure of one of
    // its meshes.
    EffectLibrary library = LoadCookedOrOriginal(
        data, path, "NVFX", [](std::span<const std::uint8_t> bytes) { return ReadCookedEffect(bytes); },
        [](std::span<const std::uint8_t>) -> EffectLibrary { throw std::runtime_error("Unknown EFT signature"); });
    // The list is rebuilt with one entry per mesh name; entries left in front would shift the
    // indexes that the definitions use.
    library.meshes.clear();
    for (const std::string& meshName : library.meshNames)
    {
        // Declared outside the try so that a failed read still leaves a null to push. With three
        // names and an unreadable second one the list is mesh, null, mesh, and a definition with
        // mesh index 2 still finds the third.
        std::shared_ptr<EffectMesh> mesh;
        try
        {
            const std::u16string meshPath = u"Effect\\3DE\\" + EffectCacheWide(meshName);
            mesh = std::make_shared<EffectMesh>(LoadCookedOrOriginal(
                data, meshPath, "NVFX", [](std::span<const std::uint8_t> bytes) { return ReadCookedEffectMesh(bytes); },
                [](std::span<const std::uint8_t>) -> EffectMesh { throw std::runtime_error("Unknown 3DE signature"); }));
        }
        catch (const std::exception&)
        {
            // A mesh that cannot be read leaves its definitions drawing quads.
        }
        library.meshes.push_back(std::move(mesh));
    }
    return library;
}

EffectFileCache::EffectFileCache(std::shared_ptr<const AssetSource> data, EftEffectLoader loader)
    : data_(std::move(data)), loader_(std::move(loader))
{
    // The members are tested, not the parameters, which have been moved from by now. Later code,
    // data() included, dereferences data_ without another check.
    if (!data_ || !loader_)
        throw std::invalid_argument("Effect file cache requires game data and a loader");
}

// Reads the file on every call and stores no library; remembering the result, null included, is
// left to the callers.
SharedEffectLibrary EffectFileCache::load(std::string_view name)
{
    try
    {
        return std::make_shared<const EffectLibrary>(loader_(*data_, EffectAssetPath(name)));
    }
    catch (const std::exception& error)
    {
        // Holds the latest failure and is not cleared by a later success, so it does not tell
        // whether the last load worked.
        lastError_ = std::string(name) + ": " + error.what();
        return nullptr;
    }
}

SharedEffectLibrary EffectFileCache::get(std::int32_t id)
{
    // Being present in the map is what counts, not being non-null: a stored null is the remembered
    // failure and is returned without another read.
    if (const auto found = byId_.find(id); found != byId_.end())
        return found->second;
    const auto name = EffectFileNameById(id);
    // An id without a row never reaches load, so it is remembered as null while lastError_ stays
    // as it was.
    SharedEffectLibrary library = name ? load(*name) : nullptr;
    byId_[id] = library;
    return library;
}

SharedEffectLibrary EffectFileCache::loadAs(std::string_view name, std::int32_t id)
{
    // Skips the lookup and replaces whatever the id held, even with null when the read fails.
    // Holders of the earlier library keep it through their shared pointer, and a tinted variant
    // already made from it is not rebuilt, so load under an id before tinting it.
    SharedEffectLibrary library = load(name);
    byId_[id] = library;
    return library;
}

SharedEffectLibrary EffectFileCache::getByName(std::string_view name)
{
    // The map's transparent comparison finds a string_view without building a string. Names match
    // exactly, so two spellings of one file become two entries, and a file also fetched by id is
    // held separately.
    if (const auto found = byName_.find(name); found != byName_.end())
        return found->second;
    SharedEffectLibrary library = load(name);
    byName_.emplace(std::string(name), library);
    return library;
}

std::int32_t EffectFileCache::tintedVariant(std::int32_t baseId, std::int32_t key, const std::array<float, 3>& tint)
{
    // Once the key exists, baseId's file and the tint are not looked at again, so a key must stand
    // for one pair of file and tint. A null under the key records that the base could not be
    // loaded, and the caller goes on with baseId.
    if (const auto found = byId_.find(key); found != byId_.end())
        return found->second ? key : baseId;
    const SharedEffectLibrary base = get(baseId);
    if (!base)
    {
        byId_[key] = nullptr;
        return baseId;
    }
    // The emitters are copied by value, so scaling their colours leaves the untinted file, which
    // others may be drawing from, unchanged.
    auto copy = std::make_shared<EffectLibrary>(*base); // the meshes stay shared
    for (EftDefinition& definition : copy->emitters)
    {
        // With the factors 0.35, 0.65 and 1.0, red falls to 35 percent, green to 65 percent and
        // blue stays. No other field of a colour key is altered.
        for (EffectColorKey& colour : definition.colorKeys)
        {
            colour.r *= tint[0];
            colour.g *= tint[1];
            colour.b *= tint[2];
        }
    }
    byId_[key] = std::move(copy);
    return key;
}

ItemEffectSlots LoadItemEffectFiles(const AssetSource& data, const EftEffectLoader& loader)
{
    // The order fixes the slot numbers, 13 in slot 0 up to 219 in slot 3, and must agree with the
    // same list in MakeItemEffectInstance. Each id needs a row in the name table, because the
    // lookup below is dereferenced unchecked.
    static constexpr std::int32_t kItemEffectIds[] = {13, 14, 218, 219};
    ItemEffectSlots slots;
    // The loader is called directly, not through the cache, so an exception ends the whole call
    // and no partly filled slots are returned.
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i] = std::make_shared<const EffectLibrary>(loader(data, EffectAssetPath(*EffectFileNameById(kItemEffectIds[i]))));
    return slots;
}

std::optional<ItemEffectInstance> MakeItemEffectInstance(std::size_t slot, std::size_t definitionNumber,
                                                         const ItemEffectSlots& slots, EftRandomSource random)
{
    static constexpr std::int32_t kItemEffectIds[] = {13, 14, 218, 219};
    // The slot is tested first because the later conditions index with it. Definition numbers
    // count from 1: with five emitters 1 to 5 are accepted, while 0 and 6 give no instance.
    if (slot > 3 || !slots[slot] || definitionNumber == 0 || definitionNumber > slots[slot]->emitters.size())
        return std::nullopt;
    const EftDefinition& definition = slots[slot]->emitters[definitionNumber - 1];
    // The emitter's definition pointer shares ownership of the whole library, so the instance
    // stays valid after the caller replaces or drops its slots. A definition without a mesh passes
    // null.
    return ItemEffectInstance{slots[slot], kItemEffectIds[slot],
                              EftEmitter(SharedEftDefinition(slots[slot], definitionNumber - 1), std::move(random), 0.0f,
                                         EffectOfDefinition(*slots[slot], definition)),
                              EftMatrix{}};
}

void ItemEffectInstance::advance(float dt, const EftMatrix& itemTransform)
{
    // Effect 14 takes the item's transform into the step itself, so particles already born do not
    // follow the item when it moves. The stored transform is left untouched on this path.
    if (effectId == 14)
    {
        emitter.advanceWith(dt, itemTransform);
        return;
    }
    // Kept for draw, which therefore shows the particles at the item's place as of the latest
    // advance; call advance before the first draw.
    transform = itemTransform;
    emitter.advance(dt);
}

void ItemEffectInstance::draw(EffectBatchList& list, const EftBillboardFrames& frames) const
{
    const EftDefinition& definition = emitter.definition();
    EftAppendOptions options;
    // This test must mirror the one in advance: giving effect 14 the override would transform
    // particles that are already in world space, and the others would stay in the item's space
    // without it.
    if (effectId != 14)
        options.overrideTransform = transform;
    // The identity is passed since placement comes either from the override or from the particles'
    // own world positions.
    list.appendInstance(*library, definition, emitter, MakeIdentityTransform(), frames, options);
}

} // namespace native
