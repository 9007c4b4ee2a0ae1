/*
 * Holds the HLSL source that the glow pipelines share: one triangle covers the target, and the
 * pixel stage samples the image shifted by offset, discards pixels outside it and replaces alpha
 * unless the given value is negative.
 */
#include "client/render/shader_jobs.h"

namespace native
{

const char kOriginalGlowShaderSource[] = R"(
cbuffer GlowParameters : register(b0)
{
    float2 extent;
    float alpha;
    float unused;
    int2 offset;
};
Texture2D<float4> image : register(t0);
SamplerState linearSampler : register(s0);

float4 vertex(uint id : SV_VertexID) : SV_Position
{
    float2 p = id == 0 ? float2(-1, -1) : (id == 1 ? float2(-1, 3) : float2(3, -1));
    return float4(p, 0, 1);
}

float4 pixel(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy - float2(offset);
    if (p.x < 0 || p.y < 0 || p.x >= extent.x || p.y >= extent.y)
        discard;
    float4 colour = image.SampleLevel(linearSampler, p / extent, 0);
    if (alpha >= 0)
        colour.a = alpha;
    return colour;
}
)";
// The terminating zero is not part of the source handed to the compiler.
const std::size_t kOriginalGlowShaderSourceLength = sizeof(kOriginalGlowShaderSource) - 1;

} // namespace native
