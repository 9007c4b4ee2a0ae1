#include "client/render/shader_jobs.h"

namespace native
{

// The scene quality's two full-screen passes. Both draw one triangle from the vertex index and
// read the destination size in pixels from two root constants. The filter stretches (or
// shrinks) the scene image to the window bilinearly; the depth pass writes the nearest scene
// depth (sample 0 of a multisampled one) for the passes drawn after the scene.
const char kSceneQualityFilterShaderSource[] = R"hlsl(
cbuffer Destination : register(b0)
{
    float2 extent;
};

Texture2D<float4> scene : register(t0);
SamplerState linearClamp : register(s0);

float4 vertex(uint index : SV_VertexID) : SV_Position
{
    const float2 corner = index == 0 ? float2(-1, -1) : (index == 1 ? float2(-1, 3) : float2(3, -1));
    return float4(corner, 0, 1);
}

float4 pixel(float4 position : SV_Position) : SV_Target
{
    return scene.SampleLevel(linearClamp, position.xy / extent, 0);
}
)hlsl";
const std::size_t kSceneQualityFilterShaderSourceLength = sizeof(kSceneQualityFilterShaderSource) - 1;

const char kSceneQualityDepthShaderSource[] = R"hlsl(
cbuffer Destination : register(b0)
{
    float2 extent;
};

#ifdef MULTISAMPLED
Texture2DMS<float> depth : register(t0);
#else
Texture2D<float> depth : register(t0);
#endif

float4 vertex(uint index : SV_VertexID) : SV_Position
{
    const float2 corner = index == 0 ? float2(-1, -1) : (index == 1 ? float2(-1, 3) : float2(3, -1));
    return float4(corner, 0, 1);
}

float pixel(float4 position : SV_Position) : SV_Depth
{
    uint width;
    uint height;
#ifdef MULTISAMPLED
    uint samples;
    depth.GetDimensions(width, height, samples);
#else
    uint levels;
    depth.GetDimensions(0, width, height, levels);
#endif
    const float2 size = float2(float(width), float(height));
    const int2 texel = min(int2(position.xy / extent * size), int2(int(width) - 1, int(height) - 1));
#ifdef MULTISAMPLED
    return depth.Load(texel, 0);
#else
    return depth.Load(int3(texel, 0));
#endif
}
)hlsl";
const std::size_t kSceneQualityDepthShaderSourceLength = sizeof(kSceneQualityDepthShaderSource) - 1;

} // namespace native
