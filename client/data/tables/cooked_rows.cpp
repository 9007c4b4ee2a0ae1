/*
 * Turns cooked JSON bytes into typed table records. Three loaders hand ReadRows a format name and
 * a lambda for one row; it checks the header, walks "rows" and collects the records in document
 * order. The wing position loader instead fills a fixed array from "slots" and adds checks on the
 * slot count and on finite offsets. Members are looked up by name with at(), so a missing one
 * throws, and ReadCookedMembers turns that into a runtime_error naming the format.
 */
#include "client/data/tables/cooked_rows.h"

#include "client/data/tables/cooked_document.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace native
{
namespace
{

// Walks the document's "rows" array; every element must be an object.
template <typename Row, typename ReadRow>
std::vector<Row> ReadRows(std::span<const std::uint8_t> bytes, const std::string& format, ReadRow readRow)
{
    // Kept as a named local because the loop below holds references into it. It is opened outside
    // ReadCookedMembers, since OpenCookedDocument already reports its failures as runtime_error.
    const nlohmann::json document = OpenCookedDocument(bytes, format);
    std::vector<Row> rows;
    ReadCookedMembers(format,
                      [&]
                      {
                          // An element that is not an object fails at the first at() call in
                          // readRow. The exception leaves this function before the return, so rows
                          // read earlier are discarded with the local vector.
                          for (const nlohmann::json& element : CookedArray(document.at("rows")))
                              rows.push_back(readRow(element));
                      });
    return rows;
}

} // namespace

// The file names and texts must be JSON strings, while the integer members also accept fractions
// and booleans: a type of 3.9 is stored as 3 and a useMessage of true as 1.
std::vector<ChaoticSquareTypeRow> LoadCookedChaoticSquareTypes(std::span<const std::uint8_t> bytes)
{
    return ReadRows<ChaoticSquareTypeRow>(bytes, "quillmere.chaoticsquare",
                                          [](const nlohmann::json& row)
                                          {
                                              ChaoticSquareTypeRow record;
                                              record.id = CookedInt(row.at("id"));
                                              record.type = CookedInt(row.at("type"));
                                              record.typeId = CookedInt(row.at("typeId"));
                                              record.background = CookedText(row.at("background"));
                                              record.list = CookedText(row.at("list"));
                                              record.success = CookedText(row.at("success"));
                                              record.okButton = CookedText(row.at("okButton"));
                                              record.closeButton = CookedText(row.at("closeButton"));
                                              record.useMessage = CookedInt(row.at("useMessage"));
                                              record.successMessage = CookedInt(row.at("successMessage"));
                                              record.failMessage = CookedInt(row.at("failMessage"));
                                              return record;
                                          });
}

// Sizes may be written as whole numbers, fractions or booleans; 2 is stored as 2.0f and true as
// 1.0f. The id goes through CookedInt and so stays an exact integer.
std::vector<PetSizeRow> LoadCookedPetSizes(std::span<const std::uint8_t> bytes)
{
    return ReadRows<PetSizeRow>(bytes, "quillmere.petsize",
                                [](const nlohmann::json& row)
                                {
                                    PetSizeRow record;
                                    record.monsterId = CookedInt(row.at("monsterId"));
                                    record.dyeingSize = CookedNumber(row.at("dyeingSize"));
                                    record.pointShopSize = CookedNumber(row.at("pointShopSize"));
                                    record.particleEffectSize = CookedNumber(row.at("particleEffectSize"));
                                    record.effectSize3d = CookedNumber(row.at("effectSize3d"));
                                    record.effectHeight3d = CookedNumber(row.at("effectHeight3d"));
                                    return record;
                                });
}

// Members other than these three are ignored, because the lambda asks for names and does not walk
// the object.
std::vector<ItemAddOptionRow> LoadCookedItemAddOptions(std::span<const std::uint8_t> bytes)
{
    return ReadRows<ItemAddOptionRow>(bytes, "quillmere.itemaddoption",
                                      [](const nlohmann::json& row)
                                      {
                                          ItemAddOptionRow record;
                                          record.type = CookedInt(row.at("type"));
                                          record.typeId = CookedInt(row.at("typeId"));
                                          record.criticalHitDamage = CookedInt(row.at("criticalHitDamage"));
                                          return record;
                                      });
}

WingPositions LoadCookedWingPositions(std::span<const std::uint8_t> bytes)
{
    const std::string format = "quillmere.wingposition";
    const nlohmann::json document = OpenCookedDocument(bytes, format);
    WingPositions slots{};
    // Points into document, which must therefore stay alive and unchanged until the loop ends. A
    // pointer is used so that the lambda can set it and the code after the lambda can read it.
    const nlohmann::json* elements = nullptr;
    ReadCookedMembers(format, [&] { elements = &CookedArray(document.at("slots")); });
    // Must come before the loop: operator[] on a const JSON array does not check its index, so the
    // exact count is what keeps i in range. Surplus slots are refused too, not dropped.
    if (elements->size() != kWingPositionSlotCount)
        throw std::runtime_error("Cooked WingPosition needs one slot per family, job and sex");
    for (std::size_t i = 0; i < kWingPositionSlotCount; ++i)
    {
        WingPositionSlot& slot = slots[i];
        ReadCookedMembers(format,
                          [&]
                          {
                              const nlohmann::json& element = (*elements)[i];
                              slot.bone = CookedInt(element.at("bone"));
                              // Entries 0 to 2 are read with at(), so a rotation of two values
                              // throws at index 2, while values after the third are ignored.
                              const nlohmann::json& rotation = CookedArray(element.at("rotation"));
                              slot.rotationX = CookedInt(rotation.at(0));
                              slot.rotationY = CookedInt(rotation.at(1));
                              slot.rotationZ = CookedInt(rotation.at(2));
                              slot.upDown = CookedNumber(element.at("upDown"));
                              slot.frontBack = CookedNumber(element.at("frontBack"));
                              slot.leftRight = CookedNumber(element.at("leftRight"));
                          });
        // CookedNumber turns a number beyond the float range into infinity, for example 1e300, and
        // this check refuses it.
        if (!std::isfinite(slot.upDown) || !std::isfinite(slot.frontBack) || !std::isfinite(slot.leftRight))
            throw std::runtime_error("Cooked WingPosition offset is not finite");
    }
    return slots;
}

} // namespace native
