/*
 * Measures header and payload verification alone and then the full read of a message table, each
 * with 1000 and 50000 messages. Both build their bytes before the timed loop, so writing the table
 * is not part of the result.
 */
#include "client/data/cooked/cooked_definitions.h"
#include "client/data/cooked/cooked_messages.h"
#include "client/data/cooked/cooked_messages_generated.h"
#include "client/data/cooked/cooked_verify.h"
#include "tools/cooked/cooked_writer.h"

#include <benchmark/benchmark.h>

namespace native
{
namespace
{

// Ids count up from 0 and each text ends in its id, so the texts differ and grow only by their
// digits.
std::vector<std::uint8_t> MessageTableOf(std::size_t count)
{
    cooked::CookedMessagesT table;
    for (std::size_t i = 0; i < count; ++i)
    {
        auto message = std::make_unique<cooked::CookedMessageT>();
        message->id = static_cast<std::uint32_t>(i);
        message->text = "Message text number " + std::to_string(i);
        table.messages.push_back(std::move(message));
    }
    return cooked_writer::WriteCookedMessages(table);
}

void BM_VerifyMessageTable(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = MessageTableOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            VerifyCookedHeader<cooked::CookedMessages>(bytes, CookedFourCc("SMSG"), "NLOC"));
    }
    // Iterations times table size is the total number of bytes processed, which lets the library
    // report a throughput comparable between the two sizes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_VerifyMessageTable)->Arg(1000)->Arg(50000);

void BM_ReadMessageTable(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = MessageTableOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ReadCookedMessages(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadMessageTable)->Arg(1000)->Arg(50000);

} // namespace
} // namespace native
