// The world tick's guild and community steps over 2,000 queued frames: 1,000 guild frames (500
// member lists of 200 characters, kept sorted by level, each after the frame that empties the
// list) and 1,000 friend lists of 200, next to a raw loop that reads the same records into
// plain vectors in the same run. The ratio counter is the steps' time over the raw loop's.

#include "client/features/skills_party/world_guild_step.h"
#include "client/world/community_lists.h"
#include "client/world/world_state.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace
{

// The own id lies outside the ids the lists use (5000 to 5199 for members, 7000 to 7199 for
// friends), so no generated record is the player's own.
constexpr std::uint32_t kGuildBenchOwnId = 101;
// Must stay at 255 or below, because each list carries its record count in a single leading byte.
constexpr std::size_t kGuildBenchListSize = 200;
constexpr std::size_t kGuildBenchFrames = 2000;
// Id 4, rank 1, level 2, class 1 and name 21 bytes. It must match what GuildBenchMemberList
// appends, since the raw loop steps by it.
constexpr std::size_t kGuildBenchMemberBytes = 29;
// Id 4, class 1, online 1, name 21 and an empty memo's single byte. GuildBenchFriendList has to
// append exactly this much per record.
constexpr std::size_t kGuildBenchFriendBytes = 28;

// Appends the value low byte first: 5000 (0x1388) becomes 88 13 00 00.
void GuildBenchU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void GuildBenchName(std::vector<std::uint8_t>& out, std::uint32_t id)
{
    // Zero-filled and appended whole, so every name takes 21 bytes and ends in a NUL, which is
    // where the raw loop's string read stops.
    char name[21] = {};
    std::snprintf(name, sizeof name, "Member%u", id);
    out.insert(out.end(), name, name + sizeof name);
}

native::WorldPacket GuildBenchMemberList(std::uint32_t seed)
{
    native::WorldPacket packet{0x0D12, {static_cast<std::uint8_t>(kGuildBenchListSize)}};
    for (std::uint32_t i = 0; i < kGuildBenchListSize; ++i)
    {
        const std::uint32_t id = 5000 + i;
        // Levels run from 1 to 99 and arrive out of order, so sorting has work to do: with seed 0
        // the first four are 1, 38, 75 and 13.
        const std::uint16_t level = static_cast<std::uint16_t>((i * 37 + seed) % 99 + 1);
        GuildBenchU32(packet.payload, id);
        packet.payload.push_back(static_cast<std::uint8_t>(i == 0 ? 1 : 3));
        packet.payload.push_back(static_cast<std::uint8_t>(level));
        packet.payload.push_back(static_cast<std::uint8_t>(level >> 8));
        packet.payload.push_back(static_cast<std::uint8_t>(i % 6));
        GuildBenchName(packet.payload, id);
    }
    return packet;
}

native::WorldPacket GuildBenchFriendList(std::uint32_t seed)
{
    native::WorldPacket packet{0x2201, {static_cast<std::uint8_t>(kGuildBenchListSize)}};
    for (std::uint32_t i = 0; i < kGuildBenchListSize; ++i)
    {
        const std::uint32_t id = 7000 + i;
        GuildBenchU32(packet.payload, id);
        packet.payload.push_back(static_cast<std::uint8_t>(i % 6));
        // The seed's parity decides who is online, so lists built with seeds i and i + 1 have
        // every friend's byte flipped.
        packet.payload.push_back(static_cast<std::uint8_t>((i + seed) % 2));
        GuildBenchName(packet.payload, id);
        packet.payload.push_back(0); // no memo
    }
    return packet;
}

struct GuildBenchFrames
{
    std::deque<native::WorldPacket> guild;
    std::deque<native::WorldPacket> community;
};

GuildBenchFrames MakeGuildBenchFrames()
{
    GuildBenchFrames frames;
    // Each round adds two guild and two community frames, so 500 rounds make the 2,000.
    for (std::uint32_t i = 0; i < kGuildBenchFrames / 4; ++i)
    {
        frames.guild.push_back(native::WorldPacket{0x0D09, {1}}); // the guild left: the list empties
        frames.guild.push_back(GuildBenchMemberList(i));
        frames.community.push_back(GuildBenchFriendList(i));
        frames.community.push_back(GuildBenchFriendList(i + 1));
    }
    return frames;
}

// One shape for both record kinds; for a friend, rank holds the online byte and level stays 0.
struct GuildBenchRecord
{
    std::uint32_t id = 0;
    std::uint8_t rank = 0;
    std::uint16_t level = 0;
    std::uint8_t characterClass = 0;
    std::string name;
};

// The floor: every member and friend record of the same frames read into a vector.
std::size_t GuildBenchRawRead(const GuildBenchFrames& frames, std::vector<GuildBenchRecord>& records)
{
    // Clearing keeps the vector's capacity, so later iterations do not pay for growing it again.
    records.clear();
    for (const std::deque<native::WorldPacket>* queue : {&frames.guild, &frames.community})
        for (const native::WorldPacket& packet : *queue)
        {
            if (packet.opcode != 0x0D12 && packet.opcode != 0x2201)
                continue;
            const std::vector<std::uint8_t>& p = packet.payload;
            const std::size_t size = packet.opcode == 0x0D12 ? kGuildBenchMemberBytes : kGuildBenchFriendBytes;
            // Starts after the count byte and takes whole records only. A member list is 1 + 200 *
            // 29 = 5801 bytes, so the last record starts at 5772 and ends exactly at the end.
            for (std::size_t at = 1; at + size <= p.size(); at += size)
            {
                GuildBenchRecord r;
                std::memcpy(&r.id, p.data() + at, 4);
                if (packet.opcode == 0x0D12)
                {
                    r.rank = p[at + 4];
                    r.level = static_cast<std::uint16_t>(p[at + 5] | p[at + 6] << 8);
                    r.characterClass = p[at + 7];
                    r.name.assign(reinterpret_cast<const char*>(p.data() + at + 8));
                }
                else
                {
                    r.characterClass = p[at + 4];
                    r.rank = p[at + 5]; // the online byte
                    r.name.assign(reinterpret_cast<const char*>(p.data() + at + 6));
                }
                records.push_back(std::move(r));
            }
        }
    return records.size();
}

void BM_GuildAndCommunityStepsOver2000Frames(benchmark::State& bench)
{
    const GuildBenchFrames frames = MakeGuildBenchFrames();
    std::shared_ptr<native::WorldState> state =
        native::MakeWorldState(kGuildBenchOwnId, native::PlayerStatus{}, native::AuthoritativeInventory{});
    // The hooks do no work of their own, so the timed span holds no chat, sound or prompt cost
    // from them.
    native::GuildStepHooks hooks;
    hooks.chat = [](std::uint32_t, int, const std::vector<std::pair<std::string, std::string>>&) {};
    hooks.messageText = [](std::uint32_t) { return std::string(); };
    hooks.itemName = [](std::uint16_t) -> std::optional<std::string> { return std::nullopt; };
    hooks.uiSound = [](std::int32_t) {};
    hooks.modalOpen = [] { return false; };
    hooks.guildPromptShown = [] { return false; };
    hooks.showPrompt = [](const std::u16string&) { return true; };
    hooks.setPromptText = [](const std::u16string&) {};
    hooks.refusePrompt = [] {};
    hooks.closePrompt = [] {};
    std::vector<GuildBenchRecord> records;
    double stepSeconds = 0.0, rawSeconds = 0.0;
    std::size_t members = 0;
    for (auto _ : bench)
    {
        // Fresh models each iteration, so no list carries over; they are built and given their
        // sort order before the clock starts.
        native::GuildStep guild;
        guild.model.sortMembers(1); // by level
        native::CommunityLists community;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // The queues are refilled with copies because the steps use them up, while the raw
            // loop still needs the originals. The copying stays outside both timed spans.
            state->hudHubPackets = frames.guild;
            state->noticePromptPackets = frames.community;
        }
        const auto start = std::chrono::steady_clock::now();
        guild.process(*state, 0.016f, hooks);
        std::deque<native::WorldPacket> communityFrames;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            // The swap empties the shared queue in one short hold of the mutex, and the packets
            // are then applied without it.
            communityFrames.swap(state->noticePromptPackets);
        }
        for (const native::WorldPacket& packet : communityFrames)
            native::ApplyCommunityPacket(community, packet);
        // Ends the steps' span and starts the raw loop's, so both are measured back to back in the
        // same iteration.
        const auto middle = std::chrono::steady_clock::now();
        const std::size_t read = GuildBenchRawRead(frames, records);
        const auto end = std::chrono::steady_clock::now();
        members = guild.model.members.size() + community.friends.size();
        // Keeps the compiler from discarding the raw read as unused work.
        benchmark::DoNotOptimize(read);
        stepSeconds += std::chrono::duration<double>(middle - start).count();
        rawSeconds += std::chrono::duration<double>(end - middle).count();
    }
    bench.counters["records_kept"] = static_cast<double>(members);
    // A ratio of the summed times over all iterations: 30 ms of steps against 10 ms of raw reading
    // gives 3. The benchmark's own time column also includes the refilling and the raw loop.
    bench.counters["ratio"] = rawSeconds > 0.0 ? stepSeconds / rawSeconds : 0.0;
}
BENCHMARK(BM_GuildAndCommunityStepsOver2000Frames)->Unit(benchmark::kMillisecond);

} // namespace
