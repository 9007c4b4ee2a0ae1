/*
 * Checks which draws the preview callbacks issue and in what order. The fake model and the
 * recording command list write into one shared log, so root constants and model draws form a
 * single sequence that is compared whole.
 */
#include "client/render/preview_model_draws.h"
#include "client/render/recording_command_list.h"

#include <gtest/gtest.h>

namespace native
{
namespace
{

class RecordingModel : public PreviewModelDrawing
{
  public:
    explicit RecordingModel(RecordingCommandList& list) : list_(list) {}
    void drawCharacterModel(platform::gpu::CommandList&, const Pose&, std::uint32_t slot, int pass,
                            float factor, bool reflection) override
    {
        list_.log("model pass " + std::to_string(pass) + " factor " + std::to_string(factor) + " slot " +
                  std::to_string(slot) + (reflection ? " reflection" : ""));
    }
    void drawCharacterAttachments(platform::gpu::CommandList&, std::uint32_t, float factor, float,
                                  bool advance) override
    {
        list_.log("attachments factor " + std::to_string(factor) + (advance ? " advancing" : " still"));
    }
    void drawCharacterEquipment(platform::gpu::CommandList&, std::uint32_t,
                                const std::array<float, 16>& vp) override
    {
        list_.log("cloak " + std::to_string(vp[0]));
    }

  private:
    RecordingCommandList& list_;
};

TEST(PreviewModelDraws, CharacterDrawsAttachmentsBetweenItsTwoPassesThenTheCloak)
{
    RecordingCommandList list;
    RecordingModel model(list);
    // The first elements differ (2 and 3) and the rest are 0, so the two matrices can be told
    // apart: the 3 must show up in the cloak entry and the 2 in the recorded camera constants.
    const std::array<float, 16> transform{2}, viewProjection{3};
    const Pose pose;
    const PreviewCharacterContext context{list, transform, model, pose, 2, 0.5f, viewProjection};
    DrawPointShopCharacter(context)();
    EXPECT_EQ(
        (std::vector<std::string>{"setGraphicsRoot32BitConstants 0 16 0",
                                  "model pass 0 factor 1.000000 slot 2", "attachments factor 1.000000 still",
                                  "model pass 1 factor 1.000000 slot 2", "cloak 3.000000"}),
        list.calls);
    // The log entry for the constants does not carry their values, so the first one is read back
    // from the recorded data as raw bytes.
    float first;
    std::memcpy(&first, &list.camera[0], 4);
    EXPECT_EQ(2.0f, first);
}

TEST(PreviewModelDraws, VehicleDrawsOnePassAtItsFactor)
{
    RecordingCommandList list;
    RecordingModel model(list);
    const std::array<float, 16> transform{};
    const Pose pose;
    const PreviewVehicleContext context{list, transform, model, pose, 1, 0.5f};
    DrawPointShopVehicle(context)();
    // Comparing the whole log also proves that no attachments, second pass or cloak follow the
    // vehicle's one draw.
    EXPECT_EQ((std::vector<std::string>{"setGraphicsRoot32BitConstants 0 16 0",
                                        "model pass 0 factor 0.500000 slot 1"}),
              list.calls);
}

} // namespace
} // namespace native
