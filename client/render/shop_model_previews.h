#pragma once
// The models the point shop and the cape window turn in their preview panels. Building one reads
// game data and assembles a character or a monster-catalog model, which is too slow for the
// main thread: each change starts one background task, polled once a frame and never waited
// for; its model is then put into the world renderer's preview slot. Three pipelines of that
// shape: the costume (the own character wearing the shown products), the vehicle (the shown
// vehicle product's model) and the cape (the own character wearing the cape being designed).
// A result that no longer matches the window and its revision is dropped; a closed window or a
// new renderer empties its slot.

#include "client/net/character_slot_record.h"

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace native
{

class GameData;
class SceneRenderer;
struct CharacterScene;
struct EntityModel;

// The record the costume preview builds: the own record with its 17 equipment slots replaced.
CharacterSlotRecord CostumePreviewRecord(const CharacterSlotRecord& own, const std::array<std::uint8_t, 17>& types,
                                         const std::array<std::uint8_t, 17>& ids);
// The record the cape preview builds: the own record wearing the cape with the design's bytes
// (front pattern + 1, back pattern + 1, emblem + 1, then their colours).
CharacterSlotRecord CapePreviewRecord(const CharacterSlotRecord& own, std::uint8_t capeType, std::uint8_t capeId,
                                      const std::array<std::uint8_t, 6>& design);
// The scale of a vehicle preview in pixels a unit: 100 x the pet sheet's point-shop size when
// the template has one, else 80.
float VehiclePreviewScale(const EntityModel& model);
// "<p> parts, <m> motions, <t> textures" of a built character.
std::string DescribePreviewCharacter(const CharacterScene& scene);
// The 17 equipment slots the preview wears, each "type:id", separated by blanks.
std::string DescribePreviewEquipment(const CharacterSlotRecord& record);
// ", wings" and ", creature" for what hangs on a built character (empty for neither).
std::string DescribePreviewAttachments(const CharacterScene& scene);

class ShopModelPreviews
{
  public:
    explicit ShopModelPreviews(std::shared_ptr<const GameData> data);
    ~ShopModelPreviews();
    ShopModelPreviews(const ShopModelPreviews&) = delete;
    ShopModelPreviews& operator=(const ShopModelPreviews&) = delete;

    struct Costume
    {
        bool active = false; // the shop open in the world with the own record and a renderer
        std::uint32_t window = 0;
        std::uint64_t revision = 0;
        CharacterSlotRecord record; // already wearing the preview's equipment
        // For the log: the shop's tab and the selected product's first item code (0 without one).
        std::int32_t tab = 0;
        std::uint32_t item = 0;
    };
    struct Vehicle
    {
        bool active = false;
        std::uint32_t window = 0;
        std::uint64_t revision = 0;
        bool set = false;
        std::uint16_t templateId = 0;
    };
    struct Cape
    {
        bool active = false; // the cape window open with a cape in its slot
        CharacterSlotRecord record;
    };
    // Once a frame each, in this order; renderer null: no world renderer.
    void updateCostume(SceneRenderer* renderer, const Costume& costume);
    void updateVehicle(SceneRenderer* renderer, const Vehicle& vehicle);
    void updateCape(SceneRenderer* renderer, const Cape& cape);

    // Whether each slot holds the model of the present key.
    bool costumeShown() const { return costume_.appliedSet && costume_.uploaded; }
    bool vehicleShown() const { return vehicle_.appliedSet && vehicle_.uploaded; }
    bool capeShown() const { return cape_.applied.has_value() && cape_.uploaded; }

  private:
    struct Key
    {
        std::uint32_t window = 0;
        std::uint64_t revision = 0;
        bool operator==(const Key&) const = default;
    };
    struct CostumeResult
    {
        Key key;
        std::shared_ptr<const CharacterScene> scene;
        std::string error;
    };
    struct VehicleResult
    {
        std::uint16_t templateId = 0;
        std::shared_ptr<const EntityModel> model;
        std::string error;
    };
    struct CapeResult
    {
        CharacterSlotRecord record;
        std::shared_ptr<const CharacterScene> scene;
        std::string error;
    };
    template <typename Result> struct Pipeline
    {
        std::future<Result> job;
        Key requested, applied;
        bool requestedSet = false, appliedSet = false;
        bool uploaded = false;
        const SceneRenderer* renderer = nullptr;
    };
    struct CapePipeline
    {
        std::future<CapeResult> job;
        std::optional<CharacterSlotRecord> requested, applied;
        bool uploaded = false;
        const SceneRenderer* renderer = nullptr;
    };

    std::shared_ptr<const GameData> data_;
    Pipeline<CostumeResult> costume_;
    Pipeline<VehicleResult> vehicle_;
    CapePipeline cape_;
};

} // namespace native
