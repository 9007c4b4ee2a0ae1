/*
 * Builds the callback that binds a frame's main target, and makes the colour correction and Glow
 * decisions. GammaCache::rampFor calls BuildGammaRamp on first use or when the option differs, and
 * ColourCorrectionRuns then reads the ramp's identity flag. The two Runs functions only answer yes
 * or no and record nothing.
 */
#include "client/render/scene_frame_targets.h"

#include <cmath>
#include <stdexcept>

namespace native
{

using namespace platform::gpu;

std::function<void(CommandList&)> MakeRestoreMainTarget(CpuDescriptorHandle target, CpuDescriptorHandle depth,
                                                        std::uint32_t width, std::uint32_t height)
{
    const Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    const Rect scissor{0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    // Everything is captured by value, so the callback stays usable after this function returns
    // and the pointers below refer to its own copies.
    return [target, depth, viewport, scissor](CommandList& list)
    {
        list.omSetRenderTargets(1, &target, &depth);
        list.rsSetViewports(1, &viewport);
        list.rsSetScissorRects(1, &scissor);
    };
}

GammaRamp BuildGammaRamp(double gamma)
{
    if (!std::isfinite(gamma) || gamma <= 0)
        throw std::runtime_error("Invalid original options gamma");
    GammaRamp ramp;
    const double exponent = static_cast<float>(1.0 / gamma);
    bool identity = true;
    for (int i = 0; i < 256; ++i)
    {
        const float x = static_cast<float>(i * 0.00390625);
        const float p = static_cast<float>(std::pow(static_cast<double>(x), exponent));
        float v = static_cast<float>(static_cast<double>(p) * 255.0);
        v = static_cast<float>(static_cast<double>(v) + 10.0);
        // Clamped before the shift: 256 << 8 would wrap to 0 in 16 bits and turn the brightest
        // inputs black.
        if (v > 255.0f)
            v = 255.0f;
        if (v < 0.0f)
            v = 0.0f;
        const auto entry = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) << 8);
        ramp.entries[i] = entry;
        // Rounds the entry back to 8 bits and compares it with its index. With gamma 1, index 128
        // gives 127.5 + 10, stored as 137 << 8, which reads back as 136, so the ramp is no
        // identity.
        if ((static_cast<std::uint32_t>(entry) * 255u + 32767u) / 65535u != static_cast<std::uint32_t>(i))
            identity = false;
    }
    ramp.identity = identity;
    return ramp;
}

const GammaRamp& GammaCache::rampFor(std::int32_t optionValue, double gamma)
{
    if (valid && option == optionValue)
        return ramp;
    // A gamma that throws here leaves the earlier ramp and its key untouched.
    ramp = BuildGammaRamp(gamma);
    option = optionValue;
    valid = true;
    return ramp;
}

bool ColourCorrectionRuns(const GammaRamp& ramp, bool modernLighting, std::int32_t gammaOption)
{
    if (ramp.identity)
        return false;
    return !(modernLighting && gammaOption == 2);
}

bool GlowRuns(std::int32_t glowLevel)
{
    if (glowLevel < 0 || glowLevel > 2)
        throw std::runtime_error("Original Options Glow quality must be 0..2");
    return glowLevel != 0;
}

} // namespace native
