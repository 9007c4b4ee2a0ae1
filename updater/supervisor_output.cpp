/*
 * Sends each text, under one lock, to the installed sink or, with none set, to standard output.
 */
#include "updater/supervisor_output.h"

#include <cstdio>
#include <mutex>

namespace updater
{
namespace
{

std::mutex g_outputLock;
std::function<void(std::string_view)> g_sink;

} // namespace

void PrintOutput(std::string_view text)
{
    const std::lock_guard lock(g_outputLock);
    if (g_sink)
    {
        // The lock is still held here, so a sink must not call PrintOutput or either setter: the
        // mutex is not recursive.
        g_sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void SetOutputForTests(std::function<void(std::string_view)> sink)
{
    const std::lock_guard lock(g_outputLock);
    g_sink = std::move(sink);
}

std::function<void(std::string_view)> SwapOutput(std::function<void(std::string_view)> sink)
{
    const std::lock_guard lock(g_outputLock);
    std::swap(g_sink, sink);
    return sink;
}

} // namespace updater
