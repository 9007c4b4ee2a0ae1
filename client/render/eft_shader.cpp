/*
 * Holds the HLSL text of the effect shaders and builds a second, longer text from it at compile
 * time. The base text has the plain, alpha-tested and ground-projected entry points. The modern
 * text adds pixel entry points that call the base ones and then relight their colour. Both results
 * are exposed as a character pointer or array with a length that leaves out the closing NUL.
 */
#include "client/render/shader_jobs.h"

#include <array>
#include <cstddef>

namespace native
{

// The older game's fixed-function effect drawing: textured, vertex-coloured quads and
// triangles, an alpha test at 0x50, and the ground projection that samples the projection
// target through the projector's u, v, q columns.
constexpr char kEftShaderSource[] = R"(
cbuffer EffectParameters : register(b0)
{
    row_major float4x4 viewProjection;
    uint mirror;
    uint textureAlpha;
    uint2 padding;
    float4 projectionColumns[3];
};
Texture2D image : register(t0);
SamplerState wrapSample : register(s0);
SamplerState mirrorSample : register(s1);
SamplerState clampSample : register(s2);

struct Vertex
{
    float3 position : POSITION;
    float4 diffuse : COLOR;
    float2 uv : TEXCOORD;
};
struct Pixel
{
    float4 position : SV_Position;
    float4 diffuse : COLOR;
    float2 uv : TEXCOORD;
};
struct Projected
{
    float4 position : SV_Position;
    float3 uvq : TEXCOORD;
};

Pixel vertex(Vertex input)
{
    Pixel output;
    output.position = mul(float4(input.position, 1.0), viewProjection);
    output.diffuse = input.diffuse;
    output.uv = input.uv;
    return output;
}

float4 pixel(Pixel input) : SV_Target
{
    float4 texel = mirror != 0 ? image.Sample(mirrorSample, input.uv) : image.Sample(wrapSample, input.uv);
    return texel * input.diffuse;
}

float4 pixelTested(Pixel input) : SV_Target
{
    float4 colour = pixel(input);
    if (round(colour.a * 255.0) - 80.0 < 0.0)
        discard;
    return colour;
}

Projected projectedVertex(Vertex input)
{
    Projected output;
    float4 p = float4(input.position, 1.0);
    output.position = mul(p, viewProjection);
    output.uvq = float3(dot(p, projectionColumns[0]), dot(p, projectionColumns[1]), dot(p, projectionColumns[2]));
    return output;
}

float4 projectedPixel(Projected input) : SV_Target
{
    float4 texel = image.Sample(clampSample, input.uvq.xy / input.uvq.z);
    return float4(texel.rgb, textureAlpha != 0 ? texel.a : 1.0);
}
)";

namespace
{

// Relights a finished effect colour from two textures read at the pixel's own integer position,
// without a sampler. The colour is raised to 2.2, scaled and fogged in linear space, then brought
// back, and alpha passes through unchanged. Mode 2 scales by the light's alpha alone and adds no
// inscatter. The tested variant discards inside pixelTested, so the threshold applies to the
// colour before relighting.
constexpr char kEftModernText[] = R"(
Texture2D surfaceLight : register(t1);
Texture2D surfaceInscatter : register(t2);
cbuffer ModernParameters : register(b1)
{
    uint modernMode;
};

float4 ModernLight(float4 colour, float4 position)
{
    int3 at = int3(int2(position.xy), 0);
    float4 light = surfaceLight.Load(at);
    float3 scale = modernMode == 2 ? light.aaa : light.rgb;
    float3 inscatter = modernMode == 2 ? float3(0.0, 0.0, 0.0) : surfaceInscatter.Load(at).rgb;
    float3 linearColour = pow(max(colour.rgb, 0.0), 2.2) * scale + inscatter;
    return float4(pow(max(linearColour, 0.0), 1.0 / 2.2), colour.a);
}

float4 pixelModern(Pixel input) : SV_Target
{
    return ModernLight(pixel(input), input.position);
}

float4 pixelTestedModern(Pixel input) : SV_Target
{
    return ModernLight(pixelTested(input), input.position);
}
)";

// The modern text follows the billboards directly, so the modern entry points reuse them.
template <std::size_t A, std::size_t B>
constexpr std::array<char, A + B - 1> JoinEftShaderTexts(const char (&a)[A], const char (&b)[B])
{
    // With "ab" and "cd", A and B are both 3 and the result has 5 characters: a and b at 0 and 1,
    // then c, d and the NUL from index A - 1 = 2.
    std::array<char, A + B - 1> joined{};
    // Stops before the first text's NUL, which would otherwise end the joined source early.
    for (std::size_t i = 0; i + 1 < A; ++i)
        joined[i] = a[i];
    // Copies the second text's NUL too, so the result stays a valid C string.
    for (std::size_t i = 0; i < B; ++i)
        joined[A - 1 + i] = b[i];
    return joined;
}

constexpr auto kModernEftJoined = JoinEftShaderTexts(kEftShaderSource, kEftModernText);

} // namespace

const std::size_t kEftShaderSourceLength = sizeof(kEftShaderSource) - 1;
const char* const kModernEftShaderSource = kModernEftJoined.data();
const std::size_t kModernEftShaderSourceLength = kModernEftJoined.size() - 1;

} // namespace native
