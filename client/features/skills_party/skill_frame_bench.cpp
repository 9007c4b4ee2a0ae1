// One world frame of the own skills: 128 queued effect value frames (0x050F), 32 skill results
// (the test realm's answers to a use) and the timers over 40 learned skills, 64 effects and 200
// effects placed on others,
// against a loop that only reads the same payloads' bytes; and a frame draining 256 skill family
// frames (the realm's uses with their casts and results, effects put on and taken off, effect
// values) through the readers and the model with its chat lines, against a loop copying the
// same payloads. Each benchmark prints the ratio to its loop as its "ratio" counter.

#include "client/features/skills_party/skill_state.h"
#include "tools/realm/test_realm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{

constexpr std::uint32_t kSkillFrameOwn = 5;

native::SkillTables SkillFrameTables()
{
    native::SkillTables tables;
    tables.playerSkills.resize(64);
    for (std::uint16_t id = 1; id <= 64; ++id)
    {
        native::SkillDefinition& d = tables.playerSkills[id - 1];
        d.skillId = id;
        for (std::size_t l = 0; l < d.levels.size(); ++l)
        {
            native::SkillLevel& s = d.levels[l];
            s.skillId = id;
            s.level = static_cast<std::uint8_t>(l + 1);
            s.hitType = static_cast<std::uint8_t>(1 + id % 3);
            s.effectKind = static_cast<std::uint16_t>(id % 2 == 0 ? 46 : 88);
            s.word46 = 5;
            s.word51 = 600;
        }
    }
    return tables;
}

std::vector<native::WorldPacket> SkillFrameQueue()
{
    std::vector<native::WorldPacket> frames;
    for (std::uint32_t i = 0; i < 128; ++i)
    {
        std::vector<std::uint8_t> p(13, 0);
        p[0] = static_cast<std::uint8_t>(100 + i % 200);
        p[4] = static_cast<std::uint8_t>(1 + i % 64);
        p[6] = 1;
        p[7] = static_cast<std::uint8_t>(i);
        frames.push_back({0x050F, std::move(p)});
    }
    for (std::uint8_t i = 0; i < 32; ++i)
        for (native::WorldPacket& reply : realm::SkillUseReply(kSkillFrameOwn, 0x0511, static_cast<std::uint8_t>(i % 3),
                                                                kSkillFrameOwn, i % 2 == 0, false))
            if (reply.opcode == 0x0511)
                frames.push_back(std::move(reply));
    return frames;
}

template <typename Work> double SkillFrameNanosecondsPer(int repeats, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / repeats;
}

void SkillStateFrame(benchmark::State& state)
{
    const native::SkillTables tables = SkillFrameTables();
    native::SkillState base;
    base.tables = &tables;
    std::vector<native::LearnedSkillRecord> learned;
    for (std::uint16_t id = 1; id <= 40; ++id)
        learned.push_back({id, 1, static_cast<std::uint8_t>(id - 1), 0});
    base.enterWorld(learned);
    std::vector<native::WorldPacket> effects;
    for (std::uint32_t key = 1; key <= 64; ++key)
        effects.push_back({0x050D, {static_cast<std::uint8_t>(key), 0, 0, 0, static_cast<std::uint8_t>(key), 0, 1}});
    base.processPackets(effects, kSkillFrameOwn, false, 1000);
    // 200 effects the character placed on others, the ticks' targets among them.
    for (std::uint32_t i = 0; i < 200; ++i)
        base.trackedTargetEffects.push_back({(std::uint64_t{1} << 32) | (100 + i), static_cast<std::uint16_t>(1 + i % 64),
                                             1, 0, 1000, 600000, 1000, 0, false});
    const std::vector<native::WorldPacket> frames = SkillFrameQueue();
    std::uint32_t now = 2000;
    const auto frame = [&]
    {
        native::SkillState skills = base;
        now += 16;
        skills.processPackets(frames, kSkillFrameOwn, false, now);
        skills.updateTimers(now);
        benchmark::DoNotOptimize(skills.activeEffects.size());
    };
    const auto raw = [&]
    {
        native::SkillState skills = base;
        std::uint32_t sum = 0;
        for (const native::WorldPacket& packet : frames)
            for (const std::uint8_t byte : packet.payload)
                sum += byte;
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(skills.activeEffects.size());
    };
    for (auto _ : state)
        frame();
    state.counters["ratio"] = SkillFrameNanosecondsPer(500, frame) / SkillFrameNanosecondsPer(500, raw);
}
BENCHMARK(SkillStateFrame);

// 256 frames of the skill family: the realm's answers to uses from three slots (casts and
// results, some not ready), effects put on and taken off (0x050D, 0x050E) and effect values.
std::vector<native::WorldPacket> SkillFamilyQueue()
{
    std::vector<native::WorldPacket> frames;
    for (std::uint32_t i = 0; frames.size() < 256; ++i)
    {
        for (native::WorldPacket& reply : realm::SkillUseReply(kSkillFrameOwn, i % 2 == 0 ? 0x0511 : 0x0517,
                                                                static_cast<std::uint8_t>(i % 3), kSkillFrameOwn + 1,
                                                                i % 4 != 3, false))
            frames.push_back(std::move(reply));
        const std::uint8_t key = static_cast<std::uint8_t>(1 + i % 64);
        frames.push_back({0x050D, {key, 0, 0, 0, key, 0, 1}});
        if (i % 2 == 1)
            frames.push_back({0x050E, {key, 0, 0, 0}});
        if (i % 4 == 0)
        {
            std::vector<std::uint8_t> value(13, 0);
            value[0] = static_cast<std::uint8_t>(100 + i % 100);
            value[4] = key;
            value[6] = 1;
            frames.push_back({0x050F, std::move(value)});
        }
    }
    frames.resize(256);
    return frames;
}

void SkillFamilyFrame(benchmark::State& state)
{
    const native::SkillTables tables = SkillFrameTables();
    native::SkillState base;
    base.tables = &tables;
    std::vector<native::LearnedSkillRecord> learned;
    for (std::uint16_t id = 1; id <= 40; ++id)
        learned.push_back({id, 1, static_cast<std::uint8_t>(id - 1), 0});
    base.enterWorld(learned);
    std::vector<native::WorldPacket> effects;
    for (std::uint32_t key = 101; key <= 164; ++key)
        effects.push_back({0x050D, {static_cast<std::uint8_t>(key), 0, 0, 0, static_cast<std::uint8_t>(key - 100), 0, 1}});
    base.processPackets(effects, kSkillFrameOwn, false, 1000);
    const std::vector<native::WorldPacket> frames = SkillFamilyQueue();
    std::uint32_t now = 2000;
    const auto frame = [&]
    {
        native::SkillState skills = base;
        now += 16;
        skills.processPackets(frames, kSkillFrameOwn, false, now);
        skills.updateTimers(now);
        benchmark::DoNotOptimize(skills.chatLines.size());
        benchmark::DoNotOptimize(skills.activeEffects.size());
    };
    const auto raw = [&]
    {
        native::SkillState skills = base;
        std::vector<native::WorldPacket> copies(frames.begin(), frames.end());
        benchmark::DoNotOptimize(copies.data());
        benchmark::DoNotOptimize(skills.activeEffects.size());
    };
    for (auto _ : state)
        frame();
    state.counters["ratio"] = SkillFrameNanosecondsPer(500, frame) / SkillFrameNanosecondsPer(500, raw);
}
BENCHMARK(SkillFamilyFrame);

} // namespace
