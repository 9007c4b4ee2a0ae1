/*
 * Holds the scene shader's HLSL as one string constant, together with its length. Vertex entry
 * points compute the clip position and most add a fog factor, where 1 keeps the surface colour and
 * 0 gives fogColor; the matching pixel entry points sample, discard by alpha, tint and blend with
 * that factor. They share the Camera constants, but read them differently: worldViewColumns
 * projects positions in Project, yet carries light direction, light colour and ambient in VSLit.
 * Callers write these by 32-bit offset, so field order matters: 16 + 4 + 4 + 4 floats put
 * fogSettings at 28. KORVAN_ macros select variants at compile time.
 */
#include "client/render/login_shader.h"

namespace native
{

// The main scene shader. Every original-style scene draw runs through one of its entry points.
const char kLoginShaderSource[] = R"hlsl(
cbuffer Camera : register(b0)
{
    row_major float4x4 transform;
    float4 uvTransform;
    float4 material;
    float4 rendererSettings;
    float4 fogSettings;
    float4 fogColor;
    float4 worldViewColumns[3];
    float4 clipPlane;
};

cbuffer DyeConstants : register(b1)
{
    uint4 dye;
};

struct Bone
{
    row_major float4x4 skin;
};

Texture2D image : register(t0);
Texture2D maskImage : register(t1);
Texture2D lightImage : register(t2);
StructuredBuffer<Bone> palette : register(t3);

SamplerState filtering : register(s0);
SamplerState clamping : register(s1);
SamplerState anisotropic2 : register(s2);
SamplerState anisotropic4 : register(s3);
SamplerState anisotropic8 : register(s4);
SamplerState anisotropic16 : register(s5);
SamplerState terrainClamping : register(s6);
SamplerState terrainWrapping : register(s7);
SamplerState interfacePoint : register(s8);

struct Input
{
    float3 position : POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD;
};

struct LitInput
{
    float3 position : POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD;
    float3 normal : NORMAL;
};

struct SkinInput
{
    float3 position : POSITION;
    float weight : BLENDWEIGHT;
    uint indices : BLENDINDICES;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD;
    float2 weights : BLENDWEIGHT1;
};

struct LightmapInput
{
    float3 position : POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD0;
    float2 lightUv : TEXCOORD1;
};

struct Vertex
{
    float4 position : SV_POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD;
    float fog : FOG;
#ifdef KORVAN_CLIP_PLANE
    float clip : SV_ClipDistance0;
#endif
};

struct ReflectionVertex
{
    float4 position : SV_POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD0;
    float fog : FOG;
    float2 reflection : TEXCOORD1;
#ifdef KORVAN_CLIP_PLANE
    float clip : SV_ClipDistance0;
#endif
};

struct MinimapVertex
{
    float4 position : SV_POSITION;
    float2 uv : TEXCOORD0;
    float2 maskUv : TEXCOORD1;
};

struct LightmapVertex
{
    float4 position : SV_POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD0;
    float fog : FOG;
    float2 lightUv : TEXCOORD1;
};

struct ShadowVertex
{
    float4 position : SV_POSITION;
    float3 projection : TEXCOORD0;
    float fog : FOG;
};

struct WaterVertex
{
    float4 position : SV_POSITION;
    float4 color : COLOR;
    float2 bumpUv : TEXCOORD0;
    float3 projection : TEXCOORD1;
};

// The surface sampler is chosen when the pipeline is made (the renderer settings' anisotropy
// and texture sharpness pick the variant), so that a pixel samples once instead of running
// every candidate on adapters that do not skip uniform branches.
#ifndef KORVAN_SURFACE_SAMPLER
#define KORVAN_SURFACE_SAMPLER filtering
#endif

float4 SampleSurface(float2 uv)
{
#ifdef KORVAN_SURFACE_BIAS
    return image.SampleBias(KORVAN_SURFACE_SAMPLER, uv, rendererSettings.y);
#else
    return image.Sample(KORVAN_SURFACE_SAMPLER, uv);
#endif
}

// The vertex entry points choose by selection, never by a branch on the constants alone: a
// software driver (Mesa's lavapipe 22) recompiles a vertex shader at draw time whenever its
// branches hang on constants that changed, once per draw, and keeps every copy.
float VertexFog(float4 clipPosition)
{
    float depth = clipPosition.w;
    float start = fogSettings.x;
    float end = fogSettings.y;
    float stepped = depth < end ? 1.0 : 0.0;
    float ramp = saturate((end - depth) / (end - start));
    float fog = end <= start ? stepped : ramp;
    bool off = fogSettings.z == 0.0 || fogSettings.w > 1.5;
    return off ? 1.0 : fog;
}

float3 EnvironmentLight(float packedValue)
{
    uint p = (uint)packedValue;
    if (p < 0x010101u)
        return float3(1.0, 1.0, 1.0);
    return float3((p >> 16) & 255u, (p >> 8) & 255u, p & 255u) / 255.0;
}

float3 ApplyLitFog(float3 color, float fog, float light)
{
    return lerp(fogColor.rgb, color * EnvironmentLight(light), fog);
}

float3 ApplyFog(float3 color, float fog)
{
    return ApplyLitFog(color, fog, rendererSettings.z);
}

float3 DyeChannel(uint packedValue)
{
    return float3((packedValue >> 16) & 255u, (packedValue >> 8) & 255u, packedValue & 255u) / 255.0;
}

float3 DyeOverlay(float luminance, float3 tint)
{
    float3 low = 2.0 * luminance * tint;
    float3 high = 1.0 - 2.0 * (1.0 - luminance) * (1.0 - tint);
    return luminance < 0.5 ? low : high;
}

float3 ApplyDye(float3 color, float2 uv)
{
    if (dye.w == 0u)
        return color;
    float luminance = dot(color, float3(0.299, 0.587, 0.114));
    if (dye.w == 2u)
        return dye.x != 0u ? DyeOverlay(luminance, DyeChannel(dye.x)) : color;
    float3 mask = lightImage.Sample(filtering, uv).rgb;
    float3 result = color;
    if (dye.x != 0u)
        result = lerp(result, DyeOverlay(luminance, DyeChannel(dye.x)), mask.r);
    if (dye.y != 0u)
        result = lerp(result, DyeOverlay(luminance, DyeChannel(dye.y)), mask.g);
    if (dye.z != 0u)
        result = lerp(result, DyeOverlay(luminance, DyeChannel(dye.z)), mask.b);
    return result;
}

float2 TransformUv(float2 uv)
{
    return uv * uvTransform.xy + uvTransform.zw;
}

float4 ToClip(float3 position)
{
    return mul(float4(position, 1.0), transform);
}

float3 Project(float3 position)
{
    float4 p = float4(position, 1.0);
    return float3(dot(p, worldViewColumns[0]), dot(p, worldViewColumns[1]), dot(p, worldViewColumns[2]));
}

float4x4 BoneMatrix(uint indices, uint shift)
{
    return palette[(indices >> shift) & 255u].skin;
}

float4x4 BoneMatrix(uint indices, uint shift, uint first)
{
    return palette[first + ((indices >> shift) & 255u)].skin;
}

Vertex MainVertex(Input input, float4 position)
{
    Vertex output;
    output.position = position;
    float3 flat = fogSettings.w > 2.5 ? (fogSettings.w - 3.0).xxx : float3(1.0, 1.0, 1.0);
    output.color = float4(fogSettings.w > 1.5 ? flat : input.color.bgr, input.color.a);
    output.uv = TransformUv(input.uv);
    output.fog = VertexFog(output.position);
#ifdef KORVAN_CLIP_PLANE
    output.clip = dot(output.position, clipPlane);
#endif
    return output;
}

Vertex VSMain(Input input)
{
    return MainVertex(input, ToClip(input.position));
}

// One draw for many copies of a mesh: each instance's transform is its row of the t3 buffer.
Vertex VSMainInstanced(Input input, uint instance : SV_InstanceID)
{
    return MainVertex(input, mul(float4(input.position, 1.0), palette[instance].skin));
}

Vertex VSLit(LitInput input)
{
    Vertex output;
    output.position = ToClip(input.position);
    float3 ambientSource = worldViewColumns[0].w > 0.0 ? input.color.bgr : float3(1.0, 1.0, 1.0);
    float diffuse = max(0.0, dot(input.normal, worldViewColumns[0].xyz));
    float3 lit = saturate(worldViewColumns[1].rgb * diffuse + ambientSource * worldViewColumns[2].rgb);
    output.color = float4(fogSettings.w > 1.5 ? float3(1.0, 1.0, 1.0) : lit, 1.0);
    output.uv = TransformUv(input.uv);
    output.fog = VertexFog(output.position);
#ifdef KORVAN_CLIP_PLANE
    output.clip = dot(output.position, clipPlane);
#endif
    return output;
}

Vertex VSSkin(SkinInput input)
{
    Vertex output;
    float4 p = float4(input.position, 1.0);
    float4 skinned = mul(p, BoneMatrix(input.indices, 0u)) * input.weight
                   + mul(p, BoneMatrix(input.indices, 8u)) * input.weights.x
                   + mul(p, BoneMatrix(input.indices, 16u)) * input.weights.y;
    output.position = mul(skinned, transform);
    output.color = float4(1.0, 1.0, 1.0, 1.0);
    output.uv = input.uv;
    output.fog = VertexFog(output.position);
#ifdef KORVAN_CLIP_PLANE
    output.clip = dot(output.position, clipPlane);
#endif
    return output;
}

// Many copies of a skinned mesh in one draw. The t3 buffer holds a header row (its [0][0] the
// number of copies N, its [0][1] the bones of each copy's palette P as whole numbers), then each
// copy's transform, then the copies' palettes one after the other.
Vertex VSSkinInstanced(SkinInput input, uint instance : SV_InstanceID)
{
    Vertex output;
    float4x4 header = palette[0].skin;
    uint first = 1u + (uint)header[0][0] + instance * (uint)header[0][1];
    float4 p = float4(input.position, 1.0);
    float4 skinned = mul(p, BoneMatrix(input.indices, 0u, first)) * input.weight
                   + mul(p, BoneMatrix(input.indices, 8u, first)) * input.weights.x
                   + mul(p, BoneMatrix(input.indices, 16u, first)) * input.weights.y;
    output.position = mul(skinned, palette[1u + instance].skin);
    output.color = float4(1.0, 1.0, 1.0, 1.0);
    output.uv = input.uv;
    output.fog = VertexFog(output.position);
#ifdef KORVAN_CLIP_PLANE
    output.clip = dot(output.position, clipPlane);
#endif
    return output;
}

ReflectionVertex VSSkinReflection(SkinInput input)
{
    ReflectionVertex output;
    float4 p = float4(input.position, 1.0);
    float4x4 first = BoneMatrix(input.indices, 0u);
    float4x4 second = BoneMatrix(input.indices, 8u);
    float w = input.weight;
    float4 skinned = mul(p, first) * w + mul(p, second) * (1.0 - w);
    float3 normal = mul(input.normal, (float3x3)first) * w + mul(input.normal, (float3x3)second) * (1.0 - w);
    output.position = mul(skinned, transform);
    output.color = float4(1.0, 1.0, 1.0, 1.0);
    output.uv = input.uv;
    output.fog = VertexFog(output.position);
    float3 e = float3(dot(skinned, worldViewColumns[0]), dot(skinned, worldViewColumns[1]),
                      dot(skinned, worldViewColumns[2]));
    float3 n = float3(dot(normal, worldViewColumns[0].xyz), dot(normal, worldViewColumns[1].xyz),
                      dot(normal, worldViewColumns[2].xyz));
    float3 r = reflect(normalize(e), normalize(n));
    float m = max(2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z - 1.0) * (r.z - 1.0)), 0.000001);
    output.reflection = float2(r.x / m + 0.5, -r.y / m + 0.5);
#ifdef KORVAN_CLIP_PLANE
    output.clip = dot(output.position, clipPlane);
#endif
    return output;
}

MinimapVertex VSMinimap(Input input)
{
    MinimapVertex output;
    output.position = ToClip(input.position);
    output.uv = TransformUv(input.uv);
    output.maskUv = input.uv;
    return output;
}

LightmapVertex VSLightmap(LightmapInput input)
{
    LightmapVertex output;
    output.position = ToClip(input.position);
    output.color = input.color.bgra;
    output.uv = TransformUv(input.uv);
    output.fog = VertexFog(output.position);
    output.lightUv = input.lightUv;
    return output;
}

ShadowVertex VSShadowProjection(Input input)
{
    ShadowVertex output;
    output.position = ToClip(input.position);
    output.projection = Project(input.position);
    output.fog = VertexFog(output.position);
    return output;
}

WaterVertex VSWater(Input input)
{
    WaterVertex output;
    output.position = ToClip(input.position);
    output.color = input.color.bgra;
    output.bumpUv = input.uv;
    output.projection = Project(input.position);
    return output;
}

void AlphaTest(float alpha, float reference)
{
    if (alpha - reference < 0.0)
        discard;
}

float4 PSMain(Vertex input) : SV_TARGET
{
    float4 color = SampleSurface(input.uv);
    AlphaTest(color.a, 0.01);
    color *= input.color;
    color.rgb = ApplyFog(color.rgb, input.fog);
    return color;
}

float4 PSDiffuse(Vertex input) : SV_TARGET
{
    AlphaTest(input.color.a, 0.01);
    return float4(ApplyFog(input.color.rgb, input.fog), input.color.a);
}

float4 SkinColor(float4 color, float fog)
{
    color.rgb = ApplyLitFog(color.rgb, fog, rendererSettings.w);
    if (material.z > 0.0)
    {
        color.a *= material.z;
        return color;
    }
    if (material.x == 0.0)
        AlphaTest(color.a, 0.01);
    color.a = 1.0;
    return color;
}

float4 PSSkin(Vertex input) : SV_TARGET
{
    float4 color = SampleSurface(input.uv);
    color.rgb = ApplyDye(color.rgb, input.uv);
    color.rgb *= material.y;
    return SkinColor(color, input.fog);
}

float4 PSSkinReflection(ReflectionVertex input) : SV_TARGET
{
    float4 color = SampleSurface(input.uv);
    color.rgb = ApplyDye(color.rgb, input.uv);
    color.rgb *= material.y;
    color.rgb = saturate(color.rgb * 2.0 * maskImage.Sample(filtering, input.reflection).rgb);
    return SkinColor(color, input.fog);
}

float4 PSBlend(Vertex input) : SV_TARGET
{
    float4 color = SampleSurface(input.uv) * input.color;
    color.a *= material.w;
    AlphaTest(color.a, material.x);
    if (material.y > 0.0)
        color.a = 1.0;
    color.rgb = ApplyFog(color.rgb, input.fog);
#ifdef KORVAN_MODERN_RENDERER
    if (material.z > 0.0)
    {
        int3 pixel = int3(input.position.xy, 0);
        float3 linearColor = pow(max(color.rgb, 0.0), 2.2);
        linearColor = linearColor * lightImage.Load(pixel).rgb + maskImage.Load(pixel).rgb;
        color.rgb = pow(max(linearColor, 0.0), 1.0 / 2.2);
    }
    else if (fogSettings.w > 2.5 && material.y > 0.0)
    {
        color.rgb = -color.rgb - 1.0 / 1024.0;
    }
#endif
    return color;
}

void PSShadowCaster(Vertex input)
{
    AlphaTest(SampleSurface(input.uv).a, 0.15);
}

float4 PSOverlay(Vertex input) : SV_TARGET
{
    float4 color = fogSettings.w == 1.0 ? image.Sample(interfacePoint, input.uv) : image.Sample(clamping, input.uv);
    return color * material;
}

// PSOverlay with its sampler chosen when the pipeline is made: one sample a pixel, where the
// choice by fogSettings.w takes both samples on adapters that run both sides of a select.
float4 PSOverlaySmooth(Vertex input) : SV_TARGET
{
    return image.Sample(clamping, input.uv) * material;
}

float4 PSOverlayPoint(Vertex input) : SV_TARGET
{
    return image.Sample(interfacePoint, input.uv) * material;
}

float4 PSPortraitOverlay(Vertex input) : SV_TARGET
{
    float4 color = image.Sample(clamping, input.uv);
    color.a *= maskImage.Sample(clamping, input.uv).a;
    return color * material;
}

float4 PSMinimap(MinimapVertex input) : SV_TARGET
{
    float4 color = image.Sample(filtering, input.uv);
    color.a *= maskImage.Sample(clamping, input.maskUv).a;
    return color * material;
}

float4 PSSky(Vertex input) : SV_TARGET
{
    float4 color = image.Sample(filtering, input.uv) * input.color;
    if (material.x > 0.0)
        color.a = material.w * input.color.a;
    else if (material.y > 0.0)
        color.a *= material.y;
    return color;
}

float4 SampleDetail(float2 uv)
{
#ifdef KORVAN_DETAIL_WRAPPING
    return image.Sample(terrainWrapping, uv);
#else
    return SampleSurface(uv);
#endif
}

float4 PSLightmap(LightmapVertex input) : SV_TARGET
{
    float4 color = SampleDetail(input.uv);
    if (round(color.a * 255.0) - 8.0 < 0.0)
        discard;
    color.rgb *= input.color.rgb * lightImage.Sample(terrainClamping, input.lightUv).rgb;
    return float4(ApplyFog(color.rgb, input.fog), color.a);
}

float4 PSTerrain(Vertex input) : SV_TARGET
{
    float4 alphaMap = maskImage.Sample(terrainClamping, input.uv);
    float4 detail = SampleDetail(input.uv * material.x);
    float4 light = lightImage.Sample(terrainClamping, input.uv);
    if (material.y > 0.0 && round(alphaMap.a * 255.0) - material.y < 0.0)
        discard;
    float3 color = saturate(light.rgb * saturate(alphaMap.rgb + detail.rgb - 0.5));
    return float4(ApplyFog(color, input.fog), alphaMap.a);
}

float4 PSTerrainSum(Vertex input) : SV_TARGET
{
    float mask = maskImage.Sample(terrainClamping, input.uv).r;
    float3 detail = pow(max(SampleSurface(input.uv * material.x).rgb, 0.0), 2.2);
    float3 light = lightImage.Sample(terrainClamping, input.uv).rgb;
    return float4(detail * mask * light, -1.0);
}

float4 PSShadowSilhouette(Vertex input) : SV_TARGET
{
    if (material.x == 0.0)
        return float4(0.0, 0.0, 0.0, 1.0);
    float alpha = image.Sample(filtering, input.uv).a;
    AlphaTest(alpha, material.y);
    return float4(0.0, 0.0, 0.0, alpha);
}

float4 PSShadowProjection(ShadowVertex input) : SV_TARGET
{
    float alpha = image.Sample(clamping, input.projection.xy / input.projection.z).a * material.x;
    AlphaTest(alpha, material.y);
    return float4(ApplyFog(float3(0.0, 0.0, 0.0), input.fog), alpha);
}

float4 PSWater(WaterVertex input) : SV_TARGET
{
    int2 texel = int2(floor(input.bumpUv * 256.0)) & 255;
    float2 bump = image.Load(int3(texel, 0)).rg;
    float2 uv = input.projection.xy / input.projection.z + bump * material.y;
    float3 reflection = maskImage.Sample(clamping, uv).rgb;
    float3 base = input.color.rgb * EnvironmentLight(rendererSettings.z);
    return float4(lerp(base, reflection, material.x), input.color.a);
}
)hlsl";

// sizeof counts the zero that ends the literal, so one is taken off: an array holding "abc" has
// size 4 and gives 3. This works only while kLoginShaderSource is an array; as a pointer it would
// yield the pointer's size less one, 7 on a 64-bit build. The header declares the array without a
// bound, so sizeof cannot be applied there and the length has to be defined here, below the text.
// The value is a compile-time constant, so code that runs during static initialisation can already
// read it. The header's extern declaration gives this const external linkage.
const std::size_t kLoginShaderSourceLength = sizeof(kLoginShaderSource) - 1;

} // namespace native
