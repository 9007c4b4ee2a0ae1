// The union party on the receive worker and the main thread: a 30-member roster frame with seven
// effects per member through ApplyRaidPacket under the world state's mutex, and a prune of 30
// members carrying 16 effects each, against a plain copy of the same payloads. Each benchmark
// prints the ratio to the copy as its "ratio" counter.

#include "client/data/cooked/table_records.h"
#include "client/features/skills_party/party_effects.h"
#include "client/world/raid_roster.h"
#include "tools/realm/realm_party_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace
{

// The own character's id, which must appear in the roster frame as well as in the identity passed
// with it.
constexpr std::uint32_t kBenchOwn = 77;

// The last of the eight leading bytes is 30, the same as the number of records appended below, so
// the two must change together. Each record follows its slot number and a zero byte.
native::WorldPacket RosterOfThirty()
{
    native::WorldPacket frame{0x0B0B, {0, 0, 1, 2, 0, 0, 1, 30}};
    std::vector<realm::PartyEffectSeed> effects;
    for (std::uint16_t e = 0; e < 7; ++e)
        effects.push_back({static_cast<std::uint16_t>(e + 1), 1, 60000});
    for (std::uint16_t slot = 0; slot < 30; ++slot)
    {
        frame.payload.push_back(static_cast<std::uint8_t>(slot));
        frame.payload.push_back(0);
        // Slot 3 carries the own id; the others get 1000 plus their slot, so no id occurs twice.
        const std::vector<std::uint8_t> record =
            realm::PartyMemberRecordBytes(slot == 3 ? kBenchOwn : 1000u + slot, "Member", 50, 90, 100, effects);
        frame.payload.insert(frame.payload.end(), record.begin(), record.end());
    }
    return frame;
}

// Odd ids count in hours, so a prune of effects 1 to 16 removes the eight even ones and keeps the
// eight odd ones.
native::SkillTables BenchSkills()
{
    native::SkillTables tables;
    tables.playerSkills.resize(16);
    for (std::uint16_t id = 1; id <= 16; ++id)
    {
        tables.playerSkills[id - 1].skillId = id;
        tables.playerSkills[id - 1].levels[0].byte130 = id % 2; // half of them count in hours and stay
    }
    return tables;
}

// Returns the mean wall time of one call over all repeats, which must not be 0. The loop itself is
// included in the time.
template <typename Work> double NanosecondsPer(int repeats, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void RaidRosterFrame(benchmark::State& state)
{
    const native::WorldPacket frame = RosterOfThirty();
    std::mutex mutex;
    const native::RaidIdentity identity{kBenchOwn, std::nullopt};
    // Each call starts with an empty roster, so no run finds members left by the one before. The
    // lock is declared last and is released first, so destroying the roster is timed but happens
    // outside the lock.
    const auto apply = [&]
    {
        native::RaidRoster roster;
        native::Party party;
        std::lock_guard<std::mutex> lock(mutex);
        benchmark::DoNotOptimize(native::ApplyRaidPacket(roster, party, frame, identity));
    };
    // The baseline copies the payload bytes. DoNotOptimize keeps the compiler from removing a copy
    // whose result is not used.
    const auto copy = [&]
    {
        std::vector<std::uint8_t> bytes = frame.payload;
        benchmark::DoNotOptimize(bytes.data());
    };
    for (auto _ : state)
        apply();
    // The ratio comes from separate runs of 2000 calls each, after the benchmark's own loop, so
    // both sides are measured in the same way.
    state.counters["ratio"] = NanosecondsPer(2000, apply) / NanosecondsPer(2000, copy);
}
BENCHMARK(RaidRosterFrame);

void RaidEffectPrune(benchmark::State& state)
{
    const native::SkillTables skills = BenchSkills();
    native::RaidRoster base;
    for (std::uint32_t slot = 0; slot < 30; ++slot)
    {
        native::PartyMember m;
        m.id = static_cast<std::int32_t>(1000 + slot);
        for (std::uint16_t e = 0; e < 16; ++e)
            m.effects.push_back({static_cast<std::uint16_t>(e + 1), 1, 1000});
        base.insertMember(slot, m);
    }
    std::vector<native::WorldPacket> prunes;
    // The ids are written low byte first: 1000 becomes 0xE8, 0x03 and 1029 becomes 0x05, 0x04.
    for (std::uint32_t slot = 0; slot < 30; ++slot)
        prunes.push_back({0x0C11, {static_cast<std::uint8_t>((1000 + slot) & 0xFF), static_cast<std::uint8_t>((1000 + slot) >> 8), 0, 0}});
    std::mutex mutex;
    native::Party party;
    const auto prune = [&]
    {
        // A prune empties part of the roster, so each call works on a new copy of base. Without
        // it, later calls would find nothing to remove. The baseline makes the same copy, and one
        // of the frames as well.
        native::RaidRoster roster = base;
        std::lock_guard<std::mutex> lock(mutex);
        for (const native::WorldPacket& p : prunes)
            native::ApplyPartyEffectPacket(party, roster, p, skills, 0);
        benchmark::DoNotOptimize(roster.roster.size());
    };
    const auto copy = [&]
    {
        native::RaidRoster roster = base;
        std::vector<native::WorldPacket> frames = prunes;
        benchmark::DoNotOptimize(frames.data());
        benchmark::DoNotOptimize(roster.roster.size());
    };
    for (auto _ : state)
        prune();
    state.counters["ratio"] = NanosecondsPer(500, prune) / NanosecondsPer(500, copy);
}
BENCHMARK(RaidEffectPrune);

} // namespace
