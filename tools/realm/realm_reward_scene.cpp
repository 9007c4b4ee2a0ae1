/*
 * Plays the server's side of the reward features: free functions write each frame's bytes, and
 * RewardScene decides which of them answer a client request. Immediate answers go into the
 * caller's list, while delayed ones are built at once and queued with a time until due() releases
 * them, so the caller has to keep polling it. The item bytes come from one table of eight
 * segments, which keeps the wheel, prizes, bank, pages and rotation steps consistent.
 * entryFrames() must run before gift claims, since it fills the cells they are checked against.
 */
#include "tools/realm/realm_reward_scene.h"

#include <algorithm>

namespace realm
{
namespace
{

constexpr std::uint8_t kRewardItemType = 25; // the demo potions, elixir and stone (type 25 ids 1-5)

void RewardPutU16(std::vector<std::uint8_t>& p, std::uint16_t v)
{
    p.push_back(static_cast<std::uint8_t>(v));
    p.push_back(static_cast<std::uint8_t>(v >> 8));
}

void RewardPutU32(std::vector<std::uint8_t>& p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads low byte first and treats bytes past the end as zero, so a short or empty request still
// gives a number: the payload 34 12 reads as 0x1234.
std::uint32_t RewardGetU32(const std::vector<std::uint8_t>& p, std::size_t at)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4 && at + i < p.size(); ++i)
        v |= static_cast<std::uint32_t>(p[at + i]) << (8 * i);
    return v;
}

// Segment i of the wheel: the demo items in turn, the last two rarer.
std::array<std::uint8_t, 4> Segment(std::size_t i)
{
    static constexpr std::array<std::array<std::uint8_t, 4>, 8> kSegments{{{kRewardItemType, 1, 5, 0},
                                                                           {0x01, 1, 1, 1},
                                                                           {kRewardItemType, 2, 1, 0},
                                                                           {kRewardItemType, 3, 3, 1},
                                                                           {0x2A, 1, 1, 0},
                                                                           {151, 245, 1, 3},
                                                                           {kRewardItemType, 1, 10, 0},
                                                                           {0x25, 1, 1, 2}}};
    // The index wraps around, so callers may pass a bank slot or a row sum: 12 gives the same item
    // as 4.
    return kSegments[i % kSegments.size()];
}

} // namespace

native::WorldPacket RealmWheelFrame(std::uint16_t spins, bool unopenedPrize)
{
    native::WorldPacket p{0xFE1E, {}};
    RewardPutU16(p.payload, spins);
    // This count, the loop bound and the size of the segment table must stay equal, or a reader
    // would lose its place in the frame.
    p.payload.push_back(8);
    for (std::size_t i = 0; i < 8; ++i)
    {
        const auto s = Segment(i);
        p.payload.insert(p.payload.end(), s.begin(), s.end());
    }
    // The flag tells whether a prize block follows: the payload is 36 bytes without it and 45 with
    // it.
    p.payload.push_back(unopenedPrize ? 1 : 0);
    if (unopenedPrize)
    {
        // Prize 400 lies below the ids handed out for spins, which start at 500, so the two cannot
        // be confused. The index 2 and the copied bytes must name the same segment.
        RewardPutU32(p.payload, 400);
        p.payload.push_back(2);
        const auto s = Segment(2);
        p.payload.insert(p.payload.end(), s.begin(), s.end());
    }
    return p;
}

native::WorldPacket RealmSpinAnswer(std::uint32_t nonce, std::uint8_t code, std::uint32_t prizeId, std::uint8_t segment,
                                    std::uint16_t spinsLeft)
{
    native::WorldPacket p{0xFE20, {}};
    RewardPutU32(p.payload, nonce);
    p.payload.push_back(code);
    RewardPutU32(p.payload, prizeId);
    p.payload.push_back(segment);
    // The item bytes are written for refusals as well, so the answer is 16 bytes long whatever the
    // code.
    const auto s = Segment(segment);
    p.payload.insert(p.payload.end(), s.begin(), s.end());
    RewardPutU16(p.payload, spinsLeft);
    return p;
}

native::WorldPacket RealmDeliveryFrame(std::size_t items)
{
    // The count is one byte, so at most 255 items can be announced. Five items make a payload of
    // 26 bytes, each entry being its index and four item bytes.
    native::WorldPacket p{0xFE22, {static_cast<std::uint8_t>(items)}};
    for (std::size_t i = 0; i < items; ++i)
    {
        p.payload.push_back(static_cast<std::uint8_t>(i));
        const auto s = Segment(i);
        p.payload.insert(p.payload.end(), s.begin(), s.end());
    }
    return p;
}

native::WorldPacket RealmGiftBankFrame(const std::vector<std::array<std::uint8_t, 4>>& cells)
{
    // Each cell is four bytes, the bank slot and then three item bytes, unlike the raw segments of
    // the wheel.
    native::WorldPacket p{0xB101, {static_cast<std::uint8_t>(cells.size())}};
    for (const auto& cell : cells)
        p.payload.insert(p.payload.end(), cell.begin(), cell.end());
    return p;
}

native::WorldPacket RealmGiftBankAnswer(std::uint8_t slot, std::uint8_t group, std::uint8_t cell)
{
    return {0xB102, {slot, group, cell}};
}

native::WorldPacket RealmRaraVivHub(std::uint16_t pages)
{
    native::WorldPacket p{0xC501, {}};
    RewardPutU16(p.payload, 1);
    RewardPutU16(p.payload, pages);
    return p;
}

native::WorldPacket RealmRaraVivPage(std::uint8_t page)
{
    // Per page: value, cost, flags, text, rows and their items' claim states.
    native::WorldPacket p{0xC502, {page}};
    // Pages without a case of their own share the fallback values, so page 2 gets value 12, cost
    // 0, no text and its own 7 rows.
    const std::uint32_t value = page == 7 ? 3 : page == 6 ? 2500 : page == 4 ? 800 : 12;
    const std::uint32_t cost = page == 1 ? 150 : page == 4 ? 100 : page == 6 ? 1200 : 0;
    RewardPutU32(p.payload, value);
    RewardPutU32(p.payload, cost);
    p.payload.push_back(page == 4 ? 1 : 0);
    const std::string text = page == 6 ? "Season of Embers" : "";
    // The length byte is written even for an empty text, because the row count is found right
    // after it.
    p.payload.push_back(static_cast<std::uint8_t>(text.size()));
    p.payload.insert(p.payload.end(), text.begin(), text.end());
    // The row count also travels as one byte; the 150 rows of page 7 still fit.
    const std::size_t rows = page == 7 ? 150 : page == 4 ? 8 : page == 2 ? 7 : 5;
    p.payload.push_back(static_cast<std::uint8_t>(rows));
    for (std::size_t r = 0; r < rows; ++r)
    {
        RewardPutU16(p.payload, static_cast<std::uint16_t>(r + 1));
        // Page 7 counts down from 1000 to 851 over its rows, while the other pages climb in steps
        // of four: 0, 4, 8 and so on.
        RewardPutU32(p.payload, page == 7 ? static_cast<std::uint32_t>(1000 - r) : static_cast<std::uint32_t>(r * 4));
        RewardPutU32(p.payload, page == 7 || page == 1 ? 0 : 10);
        const std::string name = page == 1   ? "Town " + std::to_string(r + 1)
                                 : page == 7 ? "Fighter " + std::to_string(r + 1)
                                             : "Tier " + std::to_string(r + 1);
        p.payload.push_back(static_cast<std::uint8_t>(name.size()));
        p.payload.insert(p.payload.end(), name.begin(), name.end());
        // Rows of pages 1 and 7 carry no items, but their zero count is still written so that the
        // next row starts where a reader expects it.
        const std::size_t items = page == 1 || page == 7 ? 0 : page == 6 ? 2 : 1;
        p.payload.push_back(static_cast<std::uint8_t>(items));
        for (std::size_t i = 0; i < items; ++i)
        {
            // With two items per row on page 6, neighbouring rows overlap: row 0 shows segments 0
            // and 1, row 1 shows 1 and 2.
            const auto s = Segment(r + i);
            // The first rows are claimable, then claimed ones, then later days or locked tiers.
            const std::uint8_t state = r == 0 ? 1 : r == 1 ? 2 : r == 2 ? 3 : 0;
            // The claim state takes the place of the segment's fourth byte.
            p.payload.insert(p.payload.end(), {s[0], s[1], s[2], state});
        }
    }
    return p;
}

native::WorldPacket RealmRaraVivResult(std::uint8_t page, std::uint8_t action, std::uint16_t key, std::uint8_t code)
{
    native::WorldPacket p{0xC503, {page, action}};
    RewardPutU16(p.payload, key);
    p.payload.push_back(0);
    p.payload.push_back(code);
    RewardPutU16(p.payload, 0);
    return p;
}

native::WorldPacket RealmRotationSteps()
{
    native::WorldPacket p{0x1F03, {}};
    // Three steps are written here, and the claim in answer() wraps its index at the same number.
    RewardPutU32(p.payload, 3);
    for (std::uint32_t k = 0; k < 3; ++k)
    {
        // The steps carry 0, 5 and 10, each followed by three item bytes.
        RewardPutU32(p.payload, k * 5);
        const auto s = Segment(k);
        p.payload.insert(p.payload.end(), {s[0], s[1], s[2]});
    }
    return p;
}

native::WorldPacket RealmRotationStart(std::uint32_t index)
{
    native::WorldPacket p{0x1F05, {}};
    RewardPutU32(p.payload, index);
    RewardPutU32(p.payload, 0);
    return p;
}

std::vector<native::WorldPacket> RewardScene::entryFrames(Clock::time_point now)
{
    // Clears cells left from an earlier entry before the bank is filled again. The spin and prize
    // counters, the next bag cell and the delayed queue carry over.
    cells_.fill(false);
    std::vector<std::array<std::uint8_t, 4>> bank;
    for (std::uint8_t slot : {3, 7, 12})
    {
        // Marking the cell together with its bank entry keeps claims in step with what the client
        // was shown. Slot 12 wraps to segment 4 and is sent as 12, 42, 1, 1.
        cells_[slot] = true;
        const auto s = Segment(slot);
        bank.push_back({slot, s[0], s[1], s[2]});
    }
    (void)now;
    // Lets the first wheel request after this entry send the rotation frames again.
    rotationStarted_ = false;
    return {RealmGiftBankFrame(bank), RealmRaraVivHub(0x7F)};
}

bool RewardScene::answer(const native::WorldPacket& request, Clock::time_point now,
                         std::vector<native::WorldPacket>& out, const std::function<void(const std::string&)>& record)
{
    const std::vector<std::uint8_t>& p = request.payload;
    // Known opcodes are recorded and return true even when nothing is sent back; an unknown one
    // returns false and leaves the record and the list untouched.
    switch (request.opcode)
    {
    case 0xFE1D:
        record("wheel-request");
        out.push_back(RealmWheelFrame(spins_, true));
        if (!rotationStarted_)
        {
            // The rotation gift starts with the first look at the rewards; its first step is
            // ready four seconds later.
            rotationStarted_ = true;
            out.push_back(RealmRotationSteps());
            out.push_back(RealmRotationStart(0));
            due_.push_back({now + std::chrono::milliseconds(4000), native::WorldPacket{0x1F04, {}}});
        }
        return true;
    case 0xFE1F:
    {
        const std::uint32_t nonce = RewardGetU32(p, 0);
        record("wheel-spin " + std::to_string(spinRequests_));
        // Requests cycle through a win, a refusal and a late answer. The record above uses the
        // count before it is raised, so the first spin is logged as 0.
        switch (spinRequests_++ % 3)
        {
        case 0:
            // Stops at zero instead of wrapping to 65535. Only this branch uses up a spin, so the
            // first win leaves 2 of the 3.
            spins_ = static_cast<std::uint16_t>(spins_ > 0 ? spins_ - 1 : 0);
            out.push_back(RealmSpinAnswer(nonce, 0, nextPrize_++, 5, spins_));
            break;
        case 1:
            out.push_back(RealmSpinAnswer(nonce, 3, 0, 0, spins_));
            break;
        default:
            // An answer that comes after the client has given up on it.
            due_.push_back({now + std::chrono::milliseconds(8500), RealmSpinAnswer(nonce, 0, nextPrize_++, 1, spins_)});
            break;
        }
        return true;
    }
    case 0xFE21:
        record("prize-opened " + std::to_string(RewardGetU32(p, 0)));
        // The same five items come one second later whichever prize id was opened.
        due_.push_back({now + std::chrono::milliseconds(1000), RealmDeliveryFrame(5)});
        return true;
    case 0xFE28:
        record("skin-preview " + std::to_string(p.size() > 0 ? p[0] : 0) + "-" + std::to_string(p.size() > 1 ? p[1] : 0));
        return true;
    case 0xB102:
    {
        const std::uint8_t slot = p.empty() ? 0 : p[0];
        record("gift-claim " + std::to_string(slot));
        // A claim of an empty cell is refused.
        if (slot < cells_.size() && cells_[slot])
        {
            // Emptying the cell first means a second claim of the same slot is refused. Three
            // claims in a row land in bag cells 10, 11 and 12.
            cells_[slot] = false;
            out.push_back(RealmGiftBankAnswer(slot, 1, nextBagCell_++));
        }
        else
            out.push_back(RealmGiftBankAnswer(slot, 0, 0));
        return true;
    }
    case 0xC511:
        record("raraviv-page " + std::to_string(p.empty() ? 0 : p[0]));
        // A missing page number or one outside 1 to 7 is recorded but gets no frame.
        if (!p.empty() && p[0] >= 1 && p[0] <= 7)
            out.push_back(RealmRaraVivPage(p[0]));
        return true;
    case 0xC512:
    {
        const std::uint8_t page = p.size() > 0 ? p[0] : 0, action = p.size() > 1 ? p[1] : 0;
        // Missing bytes count as zero, and the shift binds before the or: key bytes 02 01 give
        // 0x0102, which is 258.
        const std::uint16_t key = static_cast<std::uint16_t>((p.size() > 2 ? p[2] : 0) | (p.size() > 3 ? p[3] : 0) << 8);
        record("raraviv-action " + std::to_string(page) + " " + std::to_string(action) + " " + std::to_string(key));
        // The roulette lands on its sixth slot.
        out.push_back(RealmRaraVivResult(page, action, action == 3 ? 6 : key, 0));
        return true;
    }
    case 0x1F04:
        record("rotation-claim");
        // Runs 0, 1, 2 and back to 0, so the first claim starts step 1.
        rotationIndex_ = (rotationIndex_ + 1) % 3;
        out.push_back(RealmRotationStart(rotationIndex_));
        return true;
    default:
        return false;
    }
}

std::vector<native::WorldPacket> RewardScene::due(Clock::time_point now)
{
    std::vector<native::WorldPacket> out;
    // Delays differ, so the queue is not in time order: a delivery due in 1 second can be queued
    // behind a spin answer due in 8.5. The stable sort keeps frames with equal times in the order
    // they were queued.
    std::stable_sort(due_.begin(), due_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Once sorted, the first entry still in the future ends the search; one due exactly now is
    // released.
    while (!due_.empty() && due_.front().first <= now)
    {
        out.push_back(std::move(due_.front().second));
        due_.pop_front();
    }
    return out;
}

} // namespace realm
