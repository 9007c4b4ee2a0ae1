#include "client/render/shader_jobs.h"

namespace native
{

// The modern lighting's full-screen passes: the relighting of the opaque picture by the sun or
// moon (shadowed by four cascades), sky light and distance haze; the filmic tone curve with
// exposure, saturation and vignette, then the edge anti-aliasing, into the frame's image; and the hand-over of the scene's
// depth to the frame's depth buffer.
const char kModernSceneShaderSource[] = R"hlsl(
cbuffer Constants : register(b0)
{
    float4 sceneSize;      // width, height, 1 / width, 1 / height
    float4 projection;     // focal x, focal y, depth A, depth B (view z = B / (depth - A))
    float4 lightDirection; // toward the light; w: ambient
    float4 lightColour;    // linear; w: day
    float4 fogColour;      // linear; w: fog on
    float4 fogRange;       // start, end, exposure, saturation
    float4 finishing;      // vignette, sharpen, shadows on, shadow-map size
    float4 skyColour;      // sky light tint; w: stars
    float4 spare0;
    float4 spare1;
};

cbuffer Shadows : register(b1)
{
    row_major float4x4 inverseView;
    row_major float4x4 cascades[4];
    float4 splits;
};

Texture2D<float4> sceneImage : register(t0);
Texture2D<float> sceneDepth : register(t1);
Texture2D<float> cascade0 : register(t2);
Texture2D<float> cascade1 : register(t3);
Texture2D<float> cascade2 : register(t4);
Texture2D<float> cascade3 : register(t5);
SamplerState linearClamp : register(s0);

float4 vertex(uint id : SV_VertexID) : SV_Position
{
    const float2 p = id == 0 ? float2(-1, -1) : (id == 1 ? float2(-1, 3) : float2(3, -1));
    return float4(p, 0, 1);
}

float3 ViewPosition(int2 pixel, float depth)
{
    const float2 uv = (float2(pixel) + 0.5) * sceneSize.zw;
    const float2 ndc = float2(uv.x * 2 - 1, 1 - uv.y * 2);
    const float z = projection.w / (depth - projection.z);
    return float3(ndc.x * z / projection.x, ndc.y * z / projection.y, z);
}

float3 WorldOf(float3 view)
{
    return mul(float4(view, 1), inverseView).xyz;
}

float CascadeTexel(uint index, int2 texel)
{
    if (index == 0) return cascade0.Load(int3(texel, 0));
    if (index == 1) return cascade1.Load(int3(texel, 0));
    if (index == 2) return cascade2.Load(int3(texel, 0));
    return cascade3.Load(int3(texel, 0));
}

// A 3 x 3 percentage-closer filter in the first cascade whose range holds the point.
float SunVisibility(float3 world, float viewZ, float3 normal)
{
    if (finishing.z < 0.5) return 1;
    uint index = 0;
    [unroll] for (uint i = 0; i < 3; ++i)
        if (viewZ > splits[index]) index = i + 1;
    if (viewZ > splits.w) return 1;
    const float size = finishing.w;
    const float3 biased = world + normal * (0.02 + 0.01 * index);
    const float4 p = mul(float4(biased, 1), cascades[index]);
    const float2 uv = float2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    if (any(uv < 0) || any(uv > 1) || p.z > 1) return 1;
    const int2 centre = int2(uv * size);
    float lit = 0;
    [unroll] for (int y = -1; y <= 1; ++y)
        [unroll] for (int x = -1; x <= 1; ++x)
        {
            const int2 t = clamp(centre + int2(x, y), 0, int(size) - 1);
            lit += p.z - 0.0015 <= CascadeTexel(index, t) ? 1 : 0;
        }
    return lit / 9;
}

float4 light(float4 position : SV_Position) : SV_Target
{
    const int2 pixel = int2(position.xy);
    const float4 albedoSample = sceneImage.Load(int3(pixel, 0));
    const float3 albedo = pow(max(albedoSample.rgb, 0), 2.2);
    const float depth = sceneDepth.Load(int3(pixel, 0));
    const float toLinear = 1.0 / max(fogRange.z, 1e-4);
    if (depth >= 1.0)
    {
        // The painted sky keeps its look under the tone curve, dimmed by night.
        return float4(albedo * toLinear * lerp(0.25, 1.0, lightColour.w), 1);
    }
    const float3 view = ViewPosition(pixel, depth);
    const float3 world = WorldOf(view);
    // The normal from the neighbours on the same surface: of left and right (above and below)
    // the one whose depth lies nearer, so edges do not take the slope of what lies behind them.
    const int2 last = int2(sceneSize.xy) - 1;
    const int2 right = min(pixel + int2(1, 0), last);
    const int2 left = max(pixel - int2(1, 0), 0);
    const int2 below = min(pixel + int2(0, 1), last);
    const int2 above = max(pixel - int2(0, 1), 0);
    const float3 viewRight = ViewPosition(right, sceneDepth.Load(int3(right, 0)));
    const float3 viewLeft = ViewPosition(left, sceneDepth.Load(int3(left, 0)));
    const float3 viewBelow = ViewPosition(below, sceneDepth.Load(int3(below, 0)));
    const float3 viewAbove = ViewPosition(above, sceneDepth.Load(int3(above, 0)));
    const float3 across = abs(viewRight.z - view.z) < abs(view.z - viewLeft.z) ? viewRight - view : view - viewLeft;
    const float3 down = abs(viewBelow.z - view.z) < abs(view.z - viewAbove.z) ? viewBelow - view : view - viewAbove;
    float3 normal = mul(cross(down, across), (float3x3)inverseView);
    normal = dot(normal, normal) > 1e-12 ? normalize(normal) : float3(0, 1, 0);
    const float3 eye = inverseView[3].xyz;
    if (dot(normal, eye - world) < 0) normal = -normal;

    const float3 L = normalize(lightDirection.xyz);
    const float facing = saturate(dot(normal, L));
    const float sun = facing > 0 ? SunVisibility(world, view.z, normal) : 0;
    const float skyLight = lightDirection.w * (0.65 + 0.35 * normal.y);
    float3 colour = albedo * (lightColour.rgb * facing * sun + skyColour.rgb * skyLight);

    if (fogColour.w > 0.5 && fogRange.y > fogRange.x)
    {
        const float distance = length(world - eye);
        const float haze = saturate((distance - fogRange.x) / (fogRange.y - fogRange.x));
        const float3 fogLinear = pow(max(fogColour.rgb, 0), 2.2) * toLinear * lerp(0.2, 1.0, lightColour.w);
        colour = lerp(colour, fogLinear, haze * haze);
    }
    return float4(colour, 1);
}

float3 FilmicCurve(float3 x)
{
    return saturate((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14));
}

float4 tonemap(float4 position : SV_Position) : SV_Target
{
    // The output may be larger than the scene (render scale): the scene is filtered up.
    const float2 uv = position.xy * spare0.zw;
    float3 colour = sceneImage.SampleLevel(linearClamp, uv, 0).rgb * fogRange.z;
    if (finishing.y > 0)
    {
        const float2 step = sceneSize.zw;
        const float3 around = sceneImage.SampleLevel(linearClamp, uv + float2(step.x, 0), 0).rgb +
                              sceneImage.SampleLevel(linearClamp, uv - float2(step.x, 0), 0).rgb +
                              sceneImage.SampleLevel(linearClamp, uv + float2(0, step.y), 0).rgb +
                              sceneImage.SampleLevel(linearClamp, uv - float2(0, step.y), 0).rgb;
        colour = max(colour + finishing.y * (colour - around * 0.25 * fogRange.z), 0);
    }
    colour = FilmicCurve(colour);
    const float luma = dot(colour, float3(0.2126, 0.7152, 0.0722));
    colour = saturate(lerp(luma.xxx, colour, fogRange.w));
    const float2 centred = uv - 0.5;
    colour *= 1 - finishing.x * saturate(dot(centred, centred) * 2);
    return float4(pow(colour, 1 / 2.2), 1);
}

float FxaaLuma(float3 colour)
{
    return dot(colour, float3(0.299, 0.587, 0.114));
}

// Edge anti-aliasing on the tone-mapped picture: where the luma of the four neighbours spans
// more than the threshold, the pixel is blended with its neighbours across the edge, in
// proportion to the contrast.
float4 fxaa(float4 position : SV_Position) : SV_Target
{
    const int2 p = int2(position.xy);
    const int2 last = int2(spare0.xy) - 1;
    const float3 c = sceneImage.Load(int3(p, 0)).rgb;
    const float lc = FxaaLuma(c);
    const float ln = FxaaLuma(sceneImage.Load(int3(clamp(p + int2(0, -1), 0, last), 0)).rgb);
    const float ls = FxaaLuma(sceneImage.Load(int3(clamp(p + int2(0, 1), 0, last), 0)).rgb);
    const float le = FxaaLuma(sceneImage.Load(int3(clamp(p + int2(1, 0), 0, last), 0)).rgb);
    const float lw = FxaaLuma(sceneImage.Load(int3(clamp(p + int2(-1, 0), 0, last), 0)).rgb);
    const float highest = max(lc, max(max(ln, ls), max(le, lw)));
    const float lowest = min(lc, min(min(ln, ls), min(le, lw)));
    const float range = highest - lowest;
    if (range < max(0.0312, 0.125 * highest))
        return float4(c, 1);
    const bool horizontal = abs(ln + ls - 2 * lc) >= abs(le + lw - 2 * lc);
    const float2 across = horizontal ? float2(0, spare0.w) : float2(spare0.z, 0);
    const float2 uv = position.xy * spare0.zw;
    const float3 a = sceneImage.SampleLevel(linearClamp, uv + across * 0.5, 0).rgb;
    const float3 b = sceneImage.SampleLevel(linearClamp, uv - across * 0.5, 0).rgb;
    const float blend = saturate(range / max(highest, 1e-4)) * 0.5;
    return float4(lerp(c, (a + b) * 0.5, blend), 1);
}

float depthCopy(float4 position : SV_Position) : SV_Depth
{
    // Depth is read, not filtered: not every device filters depth images.
    const int2 texel = min(int2(position.xy * spare0.zw * sceneSize.xy), int2(sceneSize.xy) - 1);
    return sceneDepth.Load(int3(texel, 0));
}
)hlsl";
const std::size_t kModernSceneShaderSourceLength = sizeof(kModernSceneShaderSource) - 1;

} // namespace native
