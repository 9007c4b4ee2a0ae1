/*
 * Holds the HLSL source of three GPU programs as raw string literals, each paired with its length
 * in bytes; none is compiled here. The object and terrain programs write the same two targets with
 * the same encoding, so one lighting stage can read both, and a change to the layout of either
 * must be made in both. Each string is complete in itself, which is why EncodeOctahedron stands in
 * two of them. All of them multiply a row vector by a row_major matrix, so transforms apply from
 * left to right and the caller must fill the constant buffers in that order.
 */
#include "client/render/shader_jobs.h"

namespace native
{

// The modern objects: detailed meshes with colour, normal and packed (occlusion, roughness)
// maps, written into the modern lighting's two surface targets (albedo; the octahedron-encoded
// shading normal with roughness), weathered by grime near their foot and moss on what faces up.
const char kModernObjectShaderSource[] = R"hlsl(
cbuffer Draw : register(b0)
{
    row_major float4x4 viewProjection;
    row_major float4x4 world;
};

cbuffer Weather : register(b1)
{
    float4 weather; // base height, grime strength, moss strength
};

Texture2D colourMap : register(t0);
Texture2D normalMap : register(t1);
Texture2D packedMap : register(t2);
SamplerState surfaceSampler : register(s0);

struct ObjectInput
{
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD;
};

struct ObjectVarying
{
    float4 position : SV_Position;
    float3 world : WORLDPOS;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD;
};

struct SurfaceOutput
{
    float4 albedo : SV_Target0;
    float4 normal : SV_Target1;
};

ObjectVarying VSMain(ObjectInput input)
{
    ObjectVarying output;
    const float4 placed = mul(float4(input.position, 1.0), world);
    output.position = mul(placed, viewProjection);
    output.world = placed.xyz;
    output.normal = mul(input.normal, (float3x3)world);
    output.uv = input.uv;
    return output;
}

float2 EncodeOctahedron(float3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 pair = n.xy;
    if (n.z < 0.0)
    {
        const float2 signs = float2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
        pair = (1.0 - abs(n.yx)) * signs;
    }
    return pair * 0.5 + 0.5;
}

float Hash3(float3 p)
{
    return frac(sin(127.1 * p.x + 311.7 * p.y + 74.7 * p.z) * 43758.5453);
}

float Noise3(float3 p)
{
    const float3 i = floor(p);
    const float3 f = frac(p);
    const float3 u = f * f * (3.0 - 2.0 * f);
    const float a = lerp(Hash3(i), Hash3(i + float3(1, 0, 0)), u.x);
    const float b = lerp(Hash3(i + float3(0, 1, 0)), Hash3(i + float3(1, 1, 0)), u.x);
    const float c = lerp(Hash3(i + float3(0, 0, 1)), Hash3(i + float3(1, 0, 1)), u.x);
    const float d = lerp(Hash3(i + float3(0, 1, 1)), Hash3(i + float3(1, 1, 1)), u.x);
    return lerp(lerp(a, b, u.y), lerp(c, d, u.y), u.z);
}

SurfaceOutput PSMain(ObjectVarying input, bool front : SV_IsFrontFace)
{
    float3 N = normalize(input.normal);
    if (!front)
        N = -N;
    const float3 dp1 = ddx(input.world);
    const float3 dp2 = ddy(input.world);
    const float2 du1 = ddx(input.uv);
    const float2 du2 = ddy(input.uv);
    float3 T = cross(dp2, N) * du1.x + cross(N, dp1) * du2.x;
    float3 B = cross(dp2, N) * du1.y + cross(N, dp1) * du2.y;
    const float scale = 1.0 / sqrt(max(max(dot(T, T), dot(B, B)), 1e-20));
    T *= scale;
    B *= scale;
    const float3 n = normalMap.Sample(surfaceSampler, input.uv).xyz * 2.0 - 1.0;
    const float3 shading = normalize(T * n.x + B * n.y + N * n.z);
    const float4 packed = packedMap.Sample(surfaceSampler, input.uv);
    float3 albedo = colourMap.Sample(surfaceSampler, input.uv).rgb * lerp(1.0, packed.r, 0.6);
    float roughness = saturate(packed.g);

    albedo *= lerp(1.0, 0.58, saturate(2.8 * (1.0 - n.z)) * (0.4 + 0.6 * max(weather.y, weather.z)));
    const float breakup = 0.6 * Noise3(0.6 * input.world) + 0.4 * Noise3(2.3 * input.world);
    const float grime = (1.0 - smoothstep(0.0, 2.4 + 1.5 * breakup, input.world.y - weather.x)) * weather.y;
    albedo = lerp(albedo, albedo * float3(0.62, 0.55, 0.44), grime);
    const float moss = smoothstep(0.45, 0.85, shading.y) * smoothstep(0.35, 0.7, breakup) * weather.z;
    albedo = lerp(albedo, float3(0.16, 0.22, 0.07) * (0.8 + 0.4 * breakup), 0.85 * moss);
    roughness = lerp(roughness, 0.95, max(grime, moss));

    SurfaceOutput output;
    output.albedo = float4(albedo, 1.0);
    output.normal = float4(EncodeOctahedron(shading), roughness, 1.0);
    return output;
}
)hlsl";
// PSMain above needs no vertex tangents: it builds T and B from the screen derivatives of world
// position and uv, around the normal flipped for back faces. Both are scaled by one shared factor,
// which keeps the ratio between them when the uv is stretched; the 1e-20 floor keeps the division
// finite where the uv does not change. EncodeOctahedron takes its signs with >= 0 rather than
// sign(), because sign(0) is 0: the normal (0, 0, -1) must become (1, 1), while (0, 0, 1) becomes
// (0.5, 0.5). With sign() both would land on (0.5, 0.5).
const std::size_t kModernObjectShaderSourceLength = sizeof kModernObjectShaderSource - 1;

// The objects' sun shadow: position only, one matrix from the object to the light's clip space.
const char kModernObjectShadowShaderSource[] = R"hlsl(
cbuffer Shadow : register(b0)
{
    row_major float4x4 lightWorldViewProjection;
};

float4 ShadowVS(float3 position : POSITION) : SV_Position
{
    return mul(float4(position, 1.0), lightWorldViewProjection);
}
)hlsl";
// The matrix must already hold the object's own placement, then the light's view and projection,
// as the shader applies nothing else. The source has no pixel entry point and reads no texture, so
// a shadow covers whole triangles, just as the object's PSMain discards no pixel.
const std::size_t kModernObjectShadowShaderSourceLength = sizeof kModernObjectShadowShaderSource - 1;

// The modern terrain: up to eight blended layers (each sampled twice at turned coordinates and
// mixed by their heights, layer 5 projected from three sides), and the grass grown on the GPU
// around the camera from the weight maps and the heights.
const char kModernTerrainShaderSource[] = R"hlsl(
cbuffer Frame : register(b0)
{
    row_major float4x4 viewProjection;
    float4 region;     // minimum x, minimum z, 1 / width, 1 / depth
    float4 camera;     // eye x, y, z, seconds
    float4 heightGrid; // minimum x, minimum z, 1 / spacing, samples per side
};

cbuffer Layers : register(b1)
{
    float4 tileTint[8]; // 1 / tile size, tint
    float4 surface[8];  // roughness scale, layer used
};

Texture2DArray colourLayers : register(t0);
Texture2DArray normalLayers : register(t1);
Texture2DArray packedLayers : register(t2);
Texture2D weights0 : register(t3);
Texture2D weights1 : register(t4);
Texture2D<float> heights : register(t5);
SamplerState wrapping : register(s0);
SamplerState clamping : register(s1);

struct TerrainInput
{
    float3 position : POSITION;
    float3 normal : NORMAL;
};

struct TerrainVarying
{
    float4 position : SV_Position;
    float3 world : WORLDPOS;
    float3 normal : NORMAL;
};

struct GrassVarying
{
    float4 position : SV_Position;
    float3 colour : COLOR;
    float3 normal : NORMAL;
    float occlusion : OCCLUSION;
};

struct SurfaceOutput
{
    float4 albedo : SV_Target0;
    float4 normal : SV_Target1;
};

float2 EncodeOctahedron(float3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    float2 pair = n.xy;
    if (n.z < 0.0)
    {
        const float2 signs = float2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
        pair = (1.0 - abs(n.yx)) * signs;
    }
    return pair * 0.5 + 0.5;
}

float Hash(float2 p)
{
    return frac(sin(p.x * 127.1 + p.y * 311.7) * 43758.5453);
}

float Noise(float2 p)
{
    const float2 i = floor(p);
    const float2 f = frac(p);
    const float2 u = f * f * (3.0 - 2.0 * f);
    const float a = lerp(Hash(i), Hash(i + float2(1, 0)), u.x);
    const float b = lerp(Hash(i + float2(0, 1)), Hash(i + float2(1, 1)), u.x);
    return lerp(a, b, u.y);
}

TerrainVarying VSMain(TerrainInput input)
{
    TerrainVarying output;
    output.position = mul(float4(input.position, 1.0), viewProjection);
    output.world = input.position;
    output.normal = input.normal;
    return output;
}

struct LayerSample
{
    float3 colour;
    float3 normal;
    float4 packed;
};

// One layer at uv: two samples, the second at coordinates turned by 1.7 radians, mixed by the
// mixer noise and their heights.
LayerSample SampleLayer(uint layer, float2 uv, float mixer)
{
    const float c = cos(1.7), s = sin(1.7);
    const float2 turned = float2(c * uv.x - s * uv.y, s * uv.x + c * uv.y) * 0.73 + float2(0.37, 0.61);
    const float4 packed1 = packedLayers.Sample(wrapping, float3(uv, layer));
    const float4 packed2 = packedLayers.Sample(wrapping, float3(turned, layer));
    float3 normal1 = normalLayers.Sample(wrapping, float3(uv, layer)).xyz * 2.0 - 1.0;
    float3 normal2 = normalLayers.Sample(wrapping, float3(turned, layer)).xyz * 2.0 - 1.0;
    normal2.xy = float2(c * normal2.x + s * normal2.y, -s * normal2.x + c * normal2.y);
    const float t = saturate(4.0 * (mixer - 0.5) + 1.5 * (packed2.w - packed1.w) + 0.5);
    LayerSample result;
    result.colour = lerp(colourLayers.Sample(wrapping, float3(uv, layer)).rgb,
                         colourLayers.Sample(wrapping, float3(turned, layer)).rgb, t);
    result.normal = normalize(lerp(normal1, normal2, t));
    result.packed = lerp(packed1, packed2, t);
    return result;
}

SurfaceOutput PSMain(TerrainVarying input)
{
    const float3 N = normalize(input.normal);
    const float2 xz = input.world.xz;
    const float2 mapUv = (xz - region.xy) * region.zw;
    const float4 w0 = weights0.Sample(clamping, mapUv);
    const float4 w1 = weights1.Sample(clamping, mapUv);
    const float weight[8] = {w0.x, w0.y, w0.z, w0.w, w1.x, w1.y, w1.z, w1.w};
    const float mixer = 0.6 * Noise(0.11 * xz) + 0.4 * Noise(0.47 * xz);
    const float macro = 0.65 * Noise(0.021 * xz) + 0.35 * Noise(0.083 * xz);

    LayerSample samples[8];
    bool used[8];
    float maxHeight = 0.0;
    for (uint l = 0; l < 8; ++l)
    {
        used[l] = weight[l] > 0.003 && surface[l].y > 0.0;
        samples[l].colour = 0;
        samples[l].normal = float3(0, 0, 1);
        samples[l].packed = 0;
        if (!used[l])
            continue;
        const float2 uv = xz * tileTint[l].x;
        if (l == 5)
        {
            float3 a = N * N;
            a = a * a;
            a /= max(a.x + a.y + a.z, 1e-5);
            const LayerSample zy = SampleLayer(l, input.world.zy * tileTint[l].x, mixer);
            const LayerSample flat = SampleLayer(l, uv, mixer);
            const LayerSample xy = SampleLayer(l, input.world.xy * tileTint[l].x, mixer);
            samples[l].colour = zy.colour * a.x + flat.colour * a.y + xy.colour * a.z;
            samples[l].packed = zy.packed * a.x + flat.packed * a.y + xy.packed * a.z;
            samples[l].normal = normalize(flat.normal * a.y + float3(0, 0, 1) * (a.x + a.z));
        }
        else
            samples[l] = SampleLayer(l, uv, mixer);
        maxHeight = max(maxHeight, samples[l].packed.w + weight[l]);
    }
    float blend[8];
    float total = 0.0;
    for (uint k = 0; k < 8; ++k)
    {
        blend[k] = used[k] ? max(samples[k].packed.w + weight[k] - maxHeight + 0.18, 0.0) * weight[k] : 0.0;
        total += blend[k];
    }
    total = max(total, 0.0001);
    float3 albedo = 0, detail = 0;
    float occlusion = 0, roughness = 0;
    for (uint m = 0; m < 8; ++m)
    {
        const float b = blend[m] / total;
        albedo += samples[m].colour * tileTint[m].yzw * b;
        detail += samples[m].normal * b;
        occlusion += samples[m].packed.r * b;
        roughness += saturate(samples[m].packed.g * surface[m].x) * b;
    }
    albedo *= lerp(0.84, 1.1, macro);
    const float3 T = normalize(float3(1, 0, 0) - N * N.x);
    const float3 B = normalize(float3(0, 0, 1) - N * N.z);
    const float3 n = normalize(detail);
    const float3 shading = normalize(T * n.x + B * n.y + N * n.z);
    SurfaceOutput output;
    output.albedo = float4(albedo * lerp(1.0, occlusion, 0.6), 1.0);
    output.normal = float4(EncodeOctahedron(shading), saturate(roughness), 1.0);
    return output;
}

float GroundHeight(float2 xz)
{
    const float2 g = (xz - heightGrid.xy) * heightGrid.z;
    return heights.SampleLevel(clamping, (g + 0.5) / heightGrid.w, 0);
}

static const float2 kBladeCorners[9] = {float2(-1, 0), float2(1, 0), float2(-1, 0.55), float2(-1, 0.55),
                                        float2(1, 0), float2(1, 0.55), float2(-1, 0.55), float2(1, 0.55),
                                        float2(0, 1)};

GrassVarying GrassVS(uint vertex : SV_VertexID, uint instance : SV_InstanceID)
{
    GrassVarying output;
    output.position = float4(0, 0, -2, 1);
    output.colour = 0;
    output.normal = float3(0, 1, 0);
    output.occlusion = 1;

    const float cellSize = 0.22;
    const float2 cell = floor(camera.xz / cellSize) + float2(instance % 240, instance / 240) - 120.0;
    const float2 root = (cell + float2(Hash(cell), Hash(cell + 17.3))) * cellSize;
    const float2 uv = (root - region.xy) * region.zw;
    if (uv.x < 0.002 || uv.y < 0.002 || uv.x > 0.998 || uv.y > 0.998)
        return output;
    const float4 w0 = weights0.SampleLevel(clamping, uv, 0);
    const float4 w1 = weights1.SampleLevel(clamping, uv, 0);
    const float suppress = w1.w;
    const float clump = 0.6 * Noise(0.45 * root) + 0.4 * Noise(1.7 * root);
    const float density = saturate(1.4 * (w0.x + w0.y) - 0.25) * saturate(1.0 - 3.0 * w0.w) *
                          saturate(1.0 - 2.5 * (w1.x + w1.y)) * saturate(1.0 - 2.0 * max(suppress - 0.5, 0.0)) *
                          saturate(1.9 * clump - 0.25);
    const float fade = saturate((240.0 * cellSize * 0.5 - distance(camera.xz, root)) / 14.0);
    const float h = GroundHeight(root);
    const float3 up = normalize(float3(GroundHeight(root - float2(0.5, 0)) - GroundHeight(root + float2(0.5, 0)), 1.0,
                                       GroundHeight(root - float2(0, 0.5)) - GroundHeight(root + float2(0, 0.5))));
    if (Hash(cell + 5.1) > density * fade || up.y < 0.82)
        return output;

    const float kind = Hash(cell + 11.7);
    const bool flower = kind < 0.035 + 0.05 * saturate(2.0 * Noise(0.09 * root + 7.1) - 1.0);
    const bool weed = !flower && kind > 0.93;
    const bool tall = !flower && !weed && Hash(cell + 13.9) < 0.25 + 0.6 * saturate(2.2 * Noise(0.12 * root) - 0.9);

    const uint blade = vertex / 9;
    const float2 corner = kBladeCorners[vertex % 9];
    const float2 seed = cell + 3.7 * blade;
    const float angle = 6.2832 * Hash(seed + 1.3);
    const float2 facing = float2(cos(angle), sin(angle));
    const float2 across = float2(-facing.y, facing.x);
    const float r = Hash(seed + 9.1);
    float height = tall ? lerp(0.45, 0.85, r) : weed ? lerp(0.18, 0.3, r) : flower ? lerp(0.3, 0.5, r) : lerp(0.12, 0.34, r);
    height *= lerp(0.55, 1.0, density) * lerp(0.3, 1.0, fade) * lerp(1.0, 0.45, saturate(2.0 * suppress));
    const float width = weed ? 0.07 : flower ? 0.02 : tall ? 0.022 : 0.03;
    const float2 offset = (float2(Hash(seed + 2.2), Hash(seed + 4.4)) - 0.5) * (weed ? 0.12 : 0.22);
    const float t = camera.w;
    const float gust = Noise(0.05 * root + 0.25 * t);
    const float wind = (0.6 * sin(1.9 * t + 0.35 * root.x + 0.21 * root.y) + 0.25 * sin(3.7 * t + 0.9 * root.x)) *
                       lerp(0.5, 1.4, gust);
    const float cy = corner.y;
    const float lean = (0.1 + Hash(seed + 6.6) * (tall ? 0.35 : 0.2)) * height * cy * cy;
    const float2 side = across * corner.x * width * (1.0 - cy * (weed ? 0.5 : 1.0));
    const float2 sway = facing * lean + float2(0.8, 0.6) * wind * (tall ? 0.13 : 0.09) * height * cy * cy;
    const float3 position = float3(root.x + offset.x + side.x + sway.x, h + height * cy, root.y + offset.y + side.y + sway.y);
    output.position = mul(float4(position, 1.0), viewProjection);

    const float dry = 0.8 * saturate(1.6 * Noise(0.07 * root) - 0.45) + 0.2 * Hash(seed + 3.3);
    const float drift = Noise(0.023 * root + 3.3) - 0.5;
    float3 tip = lerp(float3(0.46, 0.52, 0.22), float3(0.7, 0.62, 0.34), dry) + float3(0.04, -0.02, -0.02) * 2.0 * drift;
    if (tall)
        tip = lerp(tip, float3(0.74, 0.68, 0.46), 0.55);
    if (weed)
        tip = float3(0.24, 0.34, 0.12) * lerp(0.85, 1.1, Hash(seed + 5.5));
    float3 colour = lerp(float3(0.14, 0.17, 0.07), tip, cy) * lerp(0.82, 1.12, Hash(seed + 8.8));
    if (flower && cy > 0.9)
    {
        const float p = Hash(cell + 21.1);
        colour = p < 0.4 ? float3(0.92, 0.86, 0.5) : p < 0.7 ? float3(0.9, 0.9, 0.86) : float3(0.62, 0.48, 0.78);
    }
    output.colour = colour;
    output.normal = normalize(lerp(float3(facing.x, 0, facing.y), up, 0.7));
    output.occlusion = lerp(0.5, 1.0, cy);
    return output;
}

SurfaceOutput GrassPS(GrassVarying input)
{
    SurfaceOutput output;
    output.albedo = float4(input.colour * input.occlusion, 1.0);
    output.normal = float4(EncodeOctahedron(normalize(input.normal)), 0.8, 1.0);
    return output;
}
)hlsl";
// SampleLayer turns the second normal's xy back by the same 1.7 radians, so both normals are in
// one frame before they are mixed; without that the light would come from a different side in the
// turned sample. The mix is steep: at equal heights a mixer of 0.5 gives t = 0.5, 0.6 gives 0.9,
// and below 0.375 or above 0.625 only one sample is left. A second sample that is 0.2 higher adds
// 0.3 to t. The w channel of the packed map is the height, both here and in the blend between
// layers.
const std::size_t kModernTerrainShaderSourceLength = sizeof kModernTerrainShaderSource - 1;

} // namespace native
