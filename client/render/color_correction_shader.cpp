#include "client/render/shader_jobs.h"

namespace native
{

// The ramp is a buffer of 256 words bound at the root: word i is the 16-bit output for the
// 8-bit input i.
const char kColorCorrectionShaderSource[] = R"(
Texture2D<float4> frameImage : register(t0);
ByteAddressBuffer ramp : register(t1);

float4 vertex(uint id : SV_VertexID) : SV_Position
{
    float2 p = id == 0 ? float2(-1, -1) : (id == 1 ? float2(-1, 3) : float2(3, -1));
    return float4(p, 0, 1);
}

float correct(float value)
{
    uint index = (uint)round(saturate(value) * 255.0);
    return ramp.Load(index * 4) / 65535.0;
}

float4 pixel(float4 position : SV_Position) : SV_Target
{
    float4 texel = frameImage.Load(int3(int2(position.xy), 0));
    return float4(correct(texel.r), correct(texel.g), correct(texel.b), texel.a);
}
)";
const std::size_t kColorCorrectionShaderSourceLength = sizeof(kColorCorrectionShaderSource) - 1;

} // namespace native
