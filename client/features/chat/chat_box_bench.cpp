// The chat box view of one frame with both lists full (100 system and 100 chat lines) and 100
// remembered item links, next to copying the texts of the rows it shows.

#include "client/features/chat/chat_box.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace
{

// Both parts are timed by hand inside the same iteration, so they work on the same lists, and only
// their ratio is reported. The box lives outside the loop: the first iteration builds the pane
// rows and later ones can reuse them, so the figure is mainly the cost of an unchanged frame.
void BM_BuildChatBoxViewFullLists(benchmark::State& state)
{
    native::ChatState chat;
    for (int i = 0; i < 100; ++i)
    {
        std::uint64_t offset = 0;
        chat.log.addLine(19, "You gained " + std::to_string(1000 + i * 37) + " experience points.", offset, {});
        offset = 0;
        chat.log.addLine(34, "[Area]Speaker" + std::to_string(i) + " : look at [Item " + std::to_string(i % 100) +
                                 "] over here",
                         offset, {});
        native::ChatLinkRecord link;
        link.visibleText = "[Item " + std::to_string(i) + "]";
        link.item[0] = 1;
        link.item[1] = static_cast<std::uint8_t>(i);
        chat.links.push_back(link);
    }
    native::ChatBox box;
    native::ChatInputState input;
    native::ChatChannelState channels;
    native::ChatBoxViewInput in;
    in.active = true;
    in.interfaceWidth = 1280;
    in.interfaceHeight = 720;
    in.itemColourIndex = [](std::uint16_t key) { return std::optional<std::uint8_t>(key & 7); };
    double built = 0, copied = 0;
    std::size_t sink = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        native::ChatBoxView view = native::BuildChatBoxView(box, chat, input, channels, in);
        benchmark::DoNotOptimize(view);
        built += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto copyStart = std::chrono::steady_clock::now();
        std::vector<std::string> texts;
        const auto copyRows = [&](const native::ChatLog::Lines& lines, std::size_t rows)
        {
            // Walks back from the newest line; the second bound keeps the index from running below
            // zero when the list is shorter than the rows asked for.
            for (std::size_t k = 0; k < rows && k < lines.size(); ++k)
                texts.push_back(lines[lines.size() - 1 - k].text);
        };
        copyRows(chat.log.systemLines(), 7);
        copyRows(chat.log.chatLines(), 9);
        sink += texts.size();
        // Read while texts is still alive, so freeing the strings is not part of the copy time.
        copied += std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count();
    }
    benchmark::DoNotOptimize(sink);
    // Both sums cover all iterations; the tiny divisor avoids a division by zero when no copy time
    // was measured.
    state.counters["ratio_to_copying_rows"] = benchmark::Counter(built / (copied > 0 ? copied : 1e-9));
}
BENCHMARK(BM_BuildChatBoxViewFullLists);

} // namespace
