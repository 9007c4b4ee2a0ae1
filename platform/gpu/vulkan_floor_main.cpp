// korvan-vulkan-floor: the plain Vulkan clear-and-submit loop (vulkan_floor.h) as a program of its
// own, the yardstick the game's own loop is measured against (client_app_bench). It runs
// --frames N frames (1 without the switch), waits for the queue and ends; its start-up, time per
// frame, context switches and peak memory are what the measuring side reads of the process; at
// its end it prints how long ago its first frame was submitted ("first-present-to-exit-ms") and
// that moment on the steady clock ("first-present-steady-clock <us>"), so that the start-up
// benchmark can tell its start-up from its whole run the way it does the game's.

#include "platform/gpu/vulkan_floor.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace
{

std::uint64_t ParseFrames(int argc, char** argv)
{
    std::uint64_t frames = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view argument = argv[i];
        if (argument == "--frames" && i + 1 < argc)
        {
            const std::string_view value = argv[++i];
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), frames);
            if (error != std::errc() || end != value.data() + value.size() || frames == 0)
                throw std::runtime_error("--frames takes a positive whole number");
        }
        else
            throw std::runtime_error("usage: korvan-vulkan-floor [--frames N]");
    }
    return frames;
}

void Run(std::uint64_t frames)
{
    std::chrono::steady_clock::time_point firstPresent;
    {
        platform::gpu::vulkan_floor::ClearFloor floor;
        for (std::uint64_t frame = 0; frame < frames; ++frame)
        {
            floor.frame(static_cast<float>(frame % 100) / 100.0f);
            if (frame == 0)
                firstPresent = std::chrono::steady_clock::now();
        }
        floor.waitIdle();
    }
    std::printf(
        "first-present-to-exit-ms %.3f\nfirst-present-steady-clock %.1f\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - firstPresent).count(),
        std::chrono::duration<double, std::micro>(firstPresent.time_since_epoch()).count());
}

} // namespace

int main(int argc, char** argv)
{
    try
    {
        Run(ParseFrames(argc, argv));
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "korvan-vulkan-floor: %s\n", error.what());
        return 1;
    }
}
