// The chat's two per-line costs: the word filter on a whole 259-byte text against a 20,000-word
// filter, next to as many plain hash lookups as the scan makes; and a frame's drain of 1,000
// received records into the log, next to copying the records.

#include "client/features/chat/chat_state.h"
#include "client/world/world_state.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <unordered_map>

namespace
{

std::string BenchWord(std::mt19937& random, std::size_t length)
{
    std::string word(length, 'a');
    for (char& c : word)
        c = static_cast<char>('a' + random() % 26);
    return word;
}

// Loops on the map's size and not on a count, because a word drawn twice only overwrites its
// entry; the filter ends with exactly 20,000 different words. longest must be kept along with
// them, as it bounds the key lengths that the benchmark below tries.
native::WordFilter BenchFilter(std::mt19937& random)
{
    native::WordFilter filter;
    while (filter.entries.size() < 20000)
    {
        const std::size_t length = 4 + random() % 9; // 4 to 12 bytes
        filter.entries[BenchWord(random, length)] = {"***", 2};
        filter.longest = std::max(filter.longest, static_cast<int>(length));
    }
    return filter;
}

// Times the filter with its own clock around the benchmark loop, then repeats plain lookups for
// the same number of texts, so the ratio compares equal amounts of work. The fixed seed gives the
// same words and text on each run with the same library.
void BM_WordFilterOnChatText(benchmark::State& state)
{
    std::mt19937 random(7);
    const native::WordFilter filter = BenchFilter(random);
    // Upper-case letters and spaces: no word of the filter matches, so every position is tried.
    std::string text(native::kWordFilterTextLimit, ' ');
    // Six letters and then a space, over and over: indexes 6, 13, 20 and so on are the spaces.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = i % 7 == 6 ? ' ' : static_cast<char>('A' + random() % 26);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(native::ApplyWordFilter(filter, text, false, true));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::int64_t texts = state.iterations();

    // The lookups the scan makes, in a plain loop over the same keys.
    std::vector<std::string> keys;
    // Each position gives its substrings from the longest down to one byte, cut short near the
    // end. With longest 12 and 259 bytes, 248 positions give 12 keys each and the last 11 give 11
    // down to 1: 2976 + 66 = 3042 keys.
    for (std::size_t at = 0; at < text.size(); ++at)
        for (int n = std::min<int>(filter.longest, static_cast<int>(text.size() - at)); n >= 1; --n)
            keys.push_back(text.substr(at, static_cast<std::size_t>(n)));
    const auto plainStart = std::chrono::steady_clock::now();
    std::size_t hits = 0;
    for (std::int64_t i = 0; i < texts; ++i)
        for (const std::string& key : keys)
            hits += filter.entries.count(key);
    // Uses the count, so the compiler can't drop the lookup loop as having no effect.
    benchmark::DoNotOptimize(hits);
    const double plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - plainStart).count();
    state.SetItemsProcessed(texts);
    state.counters["lookups_per_text"] = benchmark::Counter(static_cast<double>(keys.size()));
    // The tiny divisor stands in when the clock measured no time, and avoids a division by zero.
    state.counters["ratio_to_plain_lookups"] = benchmark::Counter(seconds / (plain > 0 ? plain : 1e-9));
}
BENCHMARK(BM_WordFilterOnChatText);

// Measures the drain with a clock of its own, beside a copy of the same records. The chat is kept
// between iterations, so later frames add to a log that already has lines.
void BM_UpdateChatBoxThousandRecords(benchmark::State& state)
{
    const auto world = native::MakeWorldState(7, native::PlayerStatus{}, native::AuthoritativeInventory{});
    for (std::uint32_t id = 100; id < 110; ++id)
    {
        native::NearbyPlayer& player = world->nearbyCharacters.characters[id];
        player.id = id;
        player.name = "Player" + std::to_string(id);
        player.appearanceKnown = true;
    }
    std::deque<native::ChatRecord> records;
    for (std::uint32_t i = 0; i < 1000; ++i)
    {
        native::ChatRecord record;
        // Every third record, 334 of the 1,000, has kind 4 and the rest kind 0; the senders go
        // round the ten players made above.
        record.kind = i % 3 == 0 ? 4 : 0;
        record.senderId = 100 + i % 10;
        record.text = "a line of chat number " + std::to_string(i) + " with a few words in it";
        records.push_back(std::move(record));
    }
    const native::MessageTable messages{{331, u"Refused."}};
    native::ChatState chat;
    native::ChatContext context;
    context.world = world.get();
    context.messages = &messages;
    context.ownName = "Me";
    context.ownLoaded = true;
    // Constant clocks and a width of 6 per byte, so a 10-byte text measures 60: no frame's work
    // depends on real time or a font.
    context.tick = [] { return 1000u; };
    context.nanos = [] { return std::uint64_t{1}; };
    context.measure = [](std::string_view text) { return static_cast<int>(text.size()) * 6; };
    double drained = 0, copied = 0;
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        // The queue is filled anew for each frame from the untouched originals, with the
        // benchmark's timer paused so that refilling isn't counted.
        state.PauseTiming();
        {
            std::lock_guard lock(world->mutex);
            world->chatMessages = records;
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        native::UpdateChatBox(chat, context);
        drained += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto copyStart = std::chrono::steady_clock::now();
        // The copy runs while the benchmark's timer is on, so the reported time covers drain and
        // copy together; the drain's own cost is read from the ratio. The copy is destroyed only
        // after its clock has been read.
        std::deque<native::ChatRecord> copy = records;
        benchmark::DoNotOptimize(copy);
        copied += std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count();
        ++frames;
    }
    state.SetItemsProcessed(frames * 1000);
    state.counters["ratio_to_copying_records"] = benchmark::Counter(drained / (copied > 0 ? copied : 1e-9));
}
BENCHMARK(BM_UpdateChatBoxThousandRecords);

} // namespace
