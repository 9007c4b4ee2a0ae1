#pragma once
// The rewards the test realm offers with --world-rewards: the loot wheel (eight segments and an
// unopened prize; spins answered with a prize, then a full gift bank, then silence until 8 s have
// passed), a delivery of five items after a prize is opened, the gift bank's three cells and the
// claims out of it, the RaraViv hub with all seven pages, and the rotation gift's steps with a
// reward that is ready soon after entry.

#include "client/net/frames.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace realm
{

// The wire forms the scene writes (the fuzz seeds take them too).
native::WorldPacket RealmWheelFrame(std::uint16_t spins, bool unopenedPrize);
native::WorldPacket RealmSpinAnswer(std::uint32_t nonce, std::uint8_t code, std::uint32_t prizeId, std::uint8_t segment,
                                    std::uint16_t spinsLeft);
native::WorldPacket RealmDeliveryFrame(std::size_t items);
native::WorldPacket RealmGiftBankFrame(const std::vector<std::array<std::uint8_t, 4>>& cells);
native::WorldPacket RealmGiftBankAnswer(std::uint8_t slot, std::uint8_t group, std::uint8_t cell);
native::WorldPacket RealmRaraVivHub(std::uint16_t pages);
native::WorldPacket RealmRaraVivPage(std::uint8_t page);
native::WorldPacket RealmRaraVivResult(std::uint8_t page, std::uint8_t action, std::uint16_t key, std::uint8_t code);
native::WorldPacket RealmRotationSteps();
native::WorldPacket RealmRotationStart(std::uint32_t index);

class RewardScene
{
  public:
    using Clock = std::chrono::steady_clock;

    // The frames at world entry (besides the feature announcement, which names the wheel and
    // the skin previews).
    std::vector<native::WorldPacket> entryFrames(Clock::time_point now);
    // A request of the client: true when it is one of the scene's; answers go into out, later
    // ones wait for due().
    bool answer(const native::WorldPacket& request, Clock::time_point now, std::vector<native::WorldPacket>& out,
                const std::function<void(const std::string&)>& record);
    std::vector<native::WorldPacket> due(Clock::time_point now);

  private:
    std::uint16_t spins_ = 3;
    std::uint32_t spinRequests_ = 0;
    std::uint32_t nextPrize_ = 500;
    std::array<bool, 240> cells_{};
    std::uint8_t nextBagCell_ = 10;
    std::uint32_t rotationIndex_ = 0;
    bool rotationStarted_ = false;
    std::deque<std::pair<Clock::time_point, native::WorldPacket>> due_;
};

} // namespace realm
