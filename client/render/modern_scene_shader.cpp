/*
 * Holds the HLSL text for one full-screen triangle and the pixel shaders drawn with it. The light
 * pass rebuilds a view position from depth, shades sky or surface in linear light, then sends both
 * through Finish, which lays water and then fog over them and writes gamma-encoded colour. Bloom
 * and exposure decode that picture to linear; tonemap adds bloom, scales by exposure, applies the
 * film curve and encodes again for fxaa. Constants change meaning between passes: fogColour.x is
 * fog red in light but bloom strength in tonemap, so one filled buffer cannot serve both. The
 * exposure pass also reads its own last result.
 */
#include "client/render/shader_jobs.h"

namespace native
{

// The modern lighting's full-screen passes: the relighting of the opaque picture by the sun or
// moon (shadowed by four cascades and short contact rays), sky light with ambient occlusion,
// the effects' point lights, the physical sky, height fog, distance haze and the water plane;
// then bloom, the adapting exposure, the filmic tone curve with saturation and vignette, edge
// anti-aliasing and sharpening into the frame's image; and the hand-over of the scene's depth to
// the frame's depth buffer.
//
// The light pass is built once per set of features in use (the LIGHT_* names below, each on when
// not defined): a feature that is off leaves no code behind, since a software rasteriser runs
// both sides of a branch whenever its pixels disagree, and sometimes even when they all agree.
//
// Every pass binds one eight-wide table of views. The lighting pass reads t0 opaque, t1 depth,
// t2 the four cascades (the quarters of one image), t3 the terrain's height grid, t6 the
// material target; the finishing passes read t0 their source, t6 the first bloom level and t7
// the adapted exposure.
const char kModernSceneShaderSource[] = R"hlsl(
#ifndef LIGHT_CASCADES
#define LIGHT_CASCADES 1
#endif
#ifndef LIGHT_CONTACT
#define LIGHT_CONTACT 1
#endif
#ifndef LIGHT_OCCLUSION
#define LIGHT_OCCLUSION 1
#endif
#ifndef LIGHT_POINTS
#define LIGHT_POINTS 1
#endif
#ifndef LIGHT_SKY
#define LIGHT_SKY 1
#endif
#ifndef LIGHT_FOG
#define LIGHT_FOG 2
#endif
#ifndef LIGHT_WATER
#define LIGHT_WATER 1
#endif

cbuffer Constants : register(b0)
{
    float4 extent;         // the pass's target: width, height, 1 / width, 1 / height (per pass)
    float4 projection;     // focal x, focal y, depth A, depth B (view z = B / (depth - A))
    float4 lightDirection; // world, toward the light; w: ambient (sky-light) intensity
    float4 lightColour;    // linear; w: day 0..1
    float4 fogColour;      // lighting: the original fog colour (gamma), w: original fog on;
                           // finishing: x bloom strength
    float4 fogRange;       // start, end, exposure scale, saturation
    float4 finishing;      // vignette, sharpening, cascades on, shadow-map size
    float4 skyOptions;     // physical sky, modern water, auto exposure, adaptation rate
    float4 sourceInfo;     // the pass's source: width, height, 1 / width, 1 / height
    float4 options;        // occlusion strength, occlusion samples, contact rays, fog mode
};

cbuffer Shadows : register(b1)
{
    row_major float4x4 inverseView;
    row_major float4x4 worldToView;
    row_major float4x4 cascades[4]; // world to each cascade's clip space
    float4 splits;
    float4 shadowInfo;  // 1 / shadow-map size, a cascade drawn this frame, height grid side, grid present
    float4 waterInfo;   // water in the scene, water-surface height, 0, 0
    float4 waterColour; // deep water, linear
    float4 lightInfo;   // point lights used (at most 32), 0, 0, 0
    float4 pointLights[64];
    float4 daylight;    // day, stars, moon, animation seconds
};

Texture2D<float4> source : register(t0);
Texture2D<float> sceneDepth : register(t1);
Texture2D<float> cascadeMaps : register(t2); // cascade i in quarter (i & 1, i >> 1)
Texture2D<uint> terrainHeights : register(t3);
Texture2D<float4> second : register(t6);
Texture2D<float> adaptedExposure : register(t7);
SamplerState linearClamp : register(s0);

static const float3 kLuminance = float3(0.2126, 0.7152, 0.0722);
static const float3 kSkyGrade = float3(2.75, 3.2, 3.0);
// The water's four waves: direction x, direction z, frequency, speed.
static const float4 kWaves[4] = {float4(0.8, 0.6, 0.9, 1.3), float4(-0.5, 0.86, 1.7, 1.9),
                                 float4(0.2, -0.98, 3.1, 2.7), float4(-0.9, -0.3, 5.3, 3.4)};

float4 vertex(uint id : SV_VertexID) : SV_Position
{
    const float2 p = id == 0 ? float2(-1, -1) : (id == 1 ? float2(-1, 3) : float2(3, -1));
    return float4(p, 0, 1);
}

float3 ToLinear(float3 c) { return pow(max(c, 0), 2.2); }
float3 ToGamma(float3 c) { return pow(max(c, 0), 1 / 2.2); }
float Noise(float2 p) { return frac(52.9829189 * frac(dot(p, float2(0.06711056, 0.00583715)))); }

float ViewDepth(float depth) { return projection.w / (depth - projection.z); }

float3 ViewPosition(int2 pixel, float depth)
{
    const float2 uv = (float2(pixel) + 0.5) * extent.zw;
    const float2 ndc = float2(uv.x * 2 - 1, 1 - uv.y * 2);
    const float z = ViewDepth(depth);
    return float3(ndc.x * z / projection.x, ndc.y * z / projection.y, z);
}

float3 PositionAt(int2 pixel)
{
    const int2 p = clamp(pixel, 0, int2(extent.xy) - 1);
    return ViewPosition(p, sceneDepth.Load(int3(p, 0)));
}

float2 Project(float3 v)
{
    return float2(v.x * projection.x / v.z * 0.5 + 0.5, 0.5 - v.y * projection.y / v.z * 0.5);
}

float DepthAt(float2 uv)
{
    const int2 p = clamp(int2(uv * extent.xy), 0, int2(extent.xy) - 1);
    return ViewDepth(sceneDepth.Load(int3(p, 0)));
}

float3 WorldOf(float3 view) { return mul(float4(view, 1), inverseView).xyz; }
float3 WorldDirection(float3 view) { return mul(view, (float3x3)inverseView); }
float3 ViewDirection(float3 world) { return mul(world, (float3x3)worldToView); }

float HenyeyGreenstein(float mu, float g)
{
    return (1 - g * g) / (4 * 3.14159 * pow(abs(1 + g * g - 2 * g * mu), 1.5));
}

float3 PhysicalSky(float3 d, float3 sun)
{
    const float mu = dot(d, sun);
    const float3 zenith = float3(0.055, 0.15, 0.44);
    const float3 horizon = float3(0.34, 0.44, 0.58);
    float3 sky = lerp(horizon, zenith, pow(saturate(d.y), 0.45)) * 0.75 * (1 + mu * mu);
    sky += lightColour.rgb * HenyeyGreenstein(mu, 0.76) * 0.04;
    if (d.y < 0)
        sky = lerp(sky, horizon * 0.45, saturate(-6 * d.y));
    const float day = lightColour.w;
    sky *= lerp(float3(0.012, 0.018, 0.04), float3(1, 1, 1), day);
    const float twilight = 4 * day * (1 - day);
    float3 sunSide = float3(sun.x, 0, sun.z);
    if (daylight.z > 0.5)
        sunSide = -sunSide;
    const float facing = dot(normalize(float3(d.x, 0, d.z) + 0.0001), normalize(sunSide + 0.0001)) * 0.5 + 0.5;
    sky += float3(1.0, 0.42, 0.18) * twilight * exp(-5 * abs(d.y)) * facing * 0.5;
    return sky * 0.9 * 2.4;
}

float CascadeTexel(uint index, int2 texel)
{
    const int size = int(finishing.w);
    return cascadeMaps.Load(int3(texel + int2(int(index & 1u), int(index >> 1u)) * size, 0));
}

float TerrainSample(int2 at)
{
    return float(terrainHeights.Load(int3(clamp(at, 0, int(shadowInfo.z) - 1), 0)));
}

// The terrain's height in world units at grid position s (one sample every 2 units), filtered
// between the four samples around it.
float TerrainHeight(float2 s)
{
    const float2 base = floor(s);
    const float2 f = s - base;
    const int2 at = int2(base);
    const float top = lerp(TerrainSample(at), TerrainSample(at + int2(1, 0)), f.x);
    const float bottom = lerp(TerrainSample(at + int2(0, 1)), TerrainSample(at + int2(1, 1)), f.x);
    return lerp(top, bottom, f.y) * 0.02 - 200;
}

uint CascadeOf(float viewZ)
{
    uint index = 0;
    [unroll] for (uint i = 0; i < 3; ++i)
        if (viewZ > splits[index]) index = i + 1;
    return index;
}

// One unfiltered tap, for the fog's light shafts and the water's glint.
float VolumeShadow(float3 world, float viewZ)
{
#if !LIGHT_CASCADES
    return 1;
#endif
    if (finishing.z < 0.5 || viewZ > splits.w) return 1;
    const uint index = CascadeOf(viewZ);
    const float4 p = mul(float4(world, 1), cascades[index]);
    const float2 uv = float2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    if (any(uv < 0) || any(uv > 1) || p.z >= 1) return 1;
    const int size = int(finishing.w);
    return p.z - 0.001 <= CascadeTexel(index, clamp(int2(uv * size), 0, size - 1)) ? 1 : 0;
}

// A 3 x 3 percentage-closer filter in the first cascade whose range holds the point; the last
// cascade fades out toward the shadow distance.
float CascadeShadow(float3 world, float viewZ, float3 normal)
{
#if !LIGHT_CASCADES
    return 1;
#endif
    if (finishing.z < 0.5 || viewZ > splits.w) return 1;
    const uint index = CascadeOf(viewZ);
    const float size = finishing.w;
    // The farther cascades cover more ground per texel, so they push the point farther off the
    // surface and compare with a larger margin.
    const float3 biased = world + normal * (0.04 + 0.04 * index);
    const float4 p = mul(float4(biased, 1), cascades[index]);
    const float2 uv = float2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    const float reference = p.z - 0.0002 * (index + 1);
    if (any(uv < 0) || any(uv > 1) || reference >= 1) return 1;
    const int2 centre = int2(uv * size);
    float lit = 0;
    [unroll] for (int y = -1; y <= 1; ++y)
        [unroll] for (int x = -1; x <= 1; ++x)
        {
            const int2 t = clamp(centre + int2(x, y), 0, int(size) - 1);
            lit += reference <= CascadeTexel(index, t) ? 1 : 0;
        }
    lit /= 9;
    if (index == 3)
        lit = lerp(lit, 1, smoothstep(0.8 * splits.w, splits.w, viewZ));
    return lit;
}

float3 PointLights(float3 world, float3 normal)
{
    float3 sum = 0;
    const uint count = uint(lightInfo.x);
    for (uint k = 0; k < count; ++k)
    {
        const float4 at = pointLights[2 * k];
        const float3 d = at.xyz - world;
        const float d2 = dot(d, d);
        const float r2 = at.w * at.w;
        if (d2 >= r2) continue;
        const float window = saturate(1 - d2 / r2);
        const float ndl = saturate(dot(normal, d / sqrt(max(d2, 0.0001))) * 0.8 + 0.2);
        sum += pointLights[2 * k + 1].rgb * window * window * ndl / (1 + 0.25 * d2);
    }
    return sum;
}

struct Scatter
{
    float3 gathered;
    float transmittance;
};

Scatter Atmosphere(float3 V, float distance, float dither, float3 camera, float3 dirWorld, float3 sun, float3 zenithSky)
{
    Scatter result;
    result.gathered = 0;
    result.transmittance = 1;
    const float march = min(distance, 140);
    const float stepLength = march / 16;
    const float3 ambient = zenithSky * 0.6;
#if LIGHT_FOG >= 2
    if (options.w < 1.5)
#endif
    {
        // Light haze: the closed-form optical depth of a density falling off with height.
        const float a = 0.06 * dirWorld.y * march;
        const float profile = abs(a) < 0.001 ? 1 : min((1 - exp(-a)) / a, 1.27);
        const float clear = exp(-0.0005 * 0.787 * march * profile);
        result.gathered = ambient * 0.5 * (1 - clear);
        result.transmittance = clear;
        return result;
    }
#if LIGHT_FOG >= 2
    const float phase = HenyeyGreenstein(dot(dirWorld, sun), 0.55);
    for (int i = 0; i < 16; ++i)
    {
        const float t = (i + dither) * stepLength;
        const float3 world = camera + dirWorld * t;
        const float density = 0.0005 * exp(-max(world.y - (camera.y - 4), 0) * 0.06);
        const float shaft = VolumeShadow(world, V.z * t);
        const float3 arriving = lightColour.rgb * phase * 4 * shaft + ambient * 0.5;
        const float extinction = density * stepLength;
        result.gathered += result.transmittance * arriving * extinction;
        result.transmittance *= exp(-extinction);
    }
    return result;
#endif
}

float2 WaterSlope(float2 xz, float time)
{
    float2 slope = 0;
    [unroll] for (int i = 0; i < 4; ++i)
        slope += kWaves[i].xy * (0.05 / (1 + i)) * kWaves[i].z * cos(dot(kWaves[i].xy, xz) * kWaves[i].z + time * kWaves[i].w);
    return slope;
}

float3 Water(float t, float sceneDistance, float3 V, float3 camera, float3 dirWorld, float3 sun, float2 uv)
{
    const float3 hit = camera + dirWorld * t;
    const float time = daylight.w;
    const float2 slope = WaterSlope(hit.xz, time);
    const float3 n = normalize(lerp(normalize(float3(-slope.x, 1, -slope.y)), float3(0, 1, 0), saturate(t / 60)));
    const float fresnel = 0.02 + 0.98 * pow(saturate(1 - dot(n, -dirWorld)), 5);
    const float depth = max(sceneDistance - t, 0);
    const float3 bed = ToLinear(source.SampleLevel(linearClamp, saturate(uv + n.xz * 0.02), 0).rgb);
    const float3 absorb = exp(-depth * float3(0.45, 0.12, 0.08));
    const float3 origin = V * t;
    const float3 ground = lightDirection.w * float3(0.55, 0.68, 1.0) + lightColour.rgb * saturate(sun.y) * VolumeShadow(hit, origin.z);
    const float3 brightness = lerp(ground, float3(1, 1, 1), lightColour.w);
    const float3 refracted = bed * absorb + waterColour.rgb * brightness * (1 - absorb.g);
    float3 r = reflect(dirWorld, n);
    r.y = max(r.y, 0.02);
    r = normalize(r);
    float3 reflection = PhysicalSky(r, sun);

    // Screen-space reflection: march the mirrored ray through the depth buffer.
    const float3 rv = ViewDirection(r);
    float3 front = origin;
    for (int i = 1; i <= 32; ++i)
    {
        const float3 q = origin + rv * (0.2 * i + 0.04 * i * i);
        const float2 at = Project(q);
        if (q.z <= 0.0001 || any(at < 0) || any(at > 1)) break;
        if (q.z > DepthAt(at))
        {
            float3 behind = q;
            for (int b = 0; b < 6; ++b)
            {
                const float3 middle = (front + behind) * 0.5;
                if (middle.z > DepthAt(Project(middle))) behind = middle; else front = middle;
            }
            const float2 hitUv = Project(behind);
            const float gap = behind.z - DepthAt(hitUv);
            const float2 edge = min(hitUv, 1 - hitUv);
            const float weight = saturate(min(edge.x, edge.y) * 10) * saturate(2 - gap / (0.75 + 0.05 * i));
            reflection = lerp(reflection, ToLinear(source.SampleLevel(linearClamp, hitUv, 0).rgb) * 0.9, weight);
            break;
        }
        front = q;
    }
    const float glint = pow(saturate(dot(n, normalize(sun - dirWorld))), 600) * 40 * VolumeShadow(hit, origin.z);
    const float3 water = lerp(refracted, reflection, fresnel) + lightColour.rgb * glint;
    const float foam = saturate(1 - depth / 0.35) * saturate(sin(3 * hit.x + 1.5 * time) * sin(2.7 * hit.z - time) * 0.5 + 0.6);
    return lerp(water, float3(0.9, 0.95, 1.0) * brightness, 0.6 * foam);
}

struct Finished
{
    float3 colour;
    float transmittance;
    float3 inscatter;
};

Finished Finish(float3 colour, float3 V, float sceneDistance, float3 camera, float3 dirWorld, float3 sun, float dither, float2 uv,
                float3 zenithSky)
{
    Finished result;
    result.transmittance = 1;
    result.inscatter = 0;
    float distance = sceneDistance;
#if LIGHT_WATER
    if (waterInfo.x > 0 && skyOptions.y > 0 && camera.y > waterInfo.y)
    {
        const float t = dirWorld.y < -0.0001 ? (waterInfo.y - camera.y) / dirWorld.y : sceneDistance;
        if (t < sceneDistance)
        {
            colour = Water(t, sceneDistance, V, camera, dirWorld, sun, uv);
            distance = t;
        }
    }
#endif
#if LIGHT_FOG
    if (options.w > 0.5)
    {
        const Scatter s = Atmosphere(V, distance, dither, camera, dirWorld, sun, zenithSky);
        colour = colour * s.transmittance + s.gathered;
        result.transmittance = s.transmittance;
        result.inscatter = s.gathered * fogRange.z;
        if (distance < 5000)
        {
            const float haze = (1 - exp(-max(distance - 90, 0) * 0.0007)) * 0.7;
            const float3 hazeColour = PhysicalSky(normalize(float3(dirWorld.x, 0.06, dirWorld.z)), sun) * lerp(float3(1, 1, 1), kSkyGrade, lightColour.w);
            colour = lerp(colour, hazeColour, haze);
            result.transmittance *= 1 - haze;
        }
    }
#endif
    result.colour = ToGamma(colour * fogRange.z);
    return result;
}

float3 DecodeOctahedron(float2 e)
{
    float3 n = float3(e.x, e.y, 1 - abs(e.x) - abs(e.y));
    const float t = saturate(-n.z);
    n.x += n.x >= 0 ? -t : t;
    n.y += n.y >= 0 ? -t : t;
    return normalize(n);
}

struct LightOutput
{
    float4 colour : SV_Target0;    // the lit scene, exposure applied, gamma encoded
    float4 surface : SV_Target1;   // the light a surface here receives; a: exposure x transmittance
    float4 inscatter : SV_Target2; // the atmosphere's light in front of it
};

LightOutput light(float4 position : SV_Position)
{
    LightOutput output;
    const int2 pixel = int2(position.xy);
    const float2 uv = position.xy * extent.zw;
    const float4 scene = source.Load(int3(pixel, 0));
    float3 colour = scene.rgb;
    const bool foliage = min(colour.r, min(colour.g, colour.b)) < 0;
    if (foliage)
        colour = max(-colour - 1.0 / 1024, 0);
    const bool linearSurface = scene.a < -0.5;
    const float depth = sceneDepth.Load(int3(pixel, 0));
    const float3 sunWorld = normalize(lightDirection.xyz);
    const float3 L = normalize(ViewDirection(sunWorld));
    const float3 V = normalize(float3((2 * uv.x - 1) / projection.x, (1 - 2 * uv.y) / projection.y, 1));
    const float dither = Noise(position.xy);
    const float3 camera = inverseView[3].xyz;
    const float3 dirWorld = normalize(WorldDirection(V));
    const float day = lightColour.w;
    const float exposureScale = fogRange.z;
    // The sky straight up, the same for every pixel: the sky light's tint and the haze's light.
    const float3 zenithSky = PhysicalSky(float3(0, 1, 0), sunWorld);

    // Sky and surfaces each give the colour before the water and the atmosphere, its distance
    // and the light a surface there receives; both end in the one finishing step below.
    float3 shaded;
    float sceneDistance;
    float3 received;
    if (depth >= 1.0)
    {
        float3 painted = ToLinear(colour);
        const float cloud = saturate((dot(painted, float3(0.3, 0.5, 0.2)) - 0.6) * 2.5);
        painted *= lerp(float3(0.025, 0.035, 0.07), float3(1, 1, 1), day);
        float3 sky = painted * 0.9;
#if LIGHT_SKY
        if (skyOptions.x > 0.5)
        {
            sky = lerp(PhysicalSky(dirWorld, sunWorld), painted * 0.72, 0.4 + 0.5 * cloud) * lerp(float3(1, 1, 1), kSkyGrade, day);
            const float mu = dot(dirWorld, sunWorld);
            sky += lightColour.rgb * smoothstep(0.9994, 0.9998, mu) * (daylight.z > 0.5 ? 120 : 40);
            if (daylight.y > 0 && dirWorld.y > 0)
            {
                const float3 cell = floor(dirWorld * 700);
                const float h = frac(sin(dot(cell, float3(12.9898, 78.233, 37.719))) * 43758.5453);
                const float twinkle = 0.7 + 0.3 * sin(2.5 * daylight.w + 300 * h);
                sky += smoothstep(0.9965, 1.0, h) * twinkle * 2.5 * daylight.y * saturate(5 * dirWorld.y) * (1 - cloud);
            }
        }
#endif
        shaded = sky;
        sceneDistance = 10000;
        received = lightDirection.w + 0.6 * lightColour.rgb;
    }
    else
    {
        // The normal from the neighbours on the same surface: of left and right (above and
        // below) the one whose depth lies nearer, so edges do not take the slope of what lies
        // behind them.
        const float3 P = ViewPosition(pixel, depth);
        const float3 right = PositionAt(pixel + int2(1, 0));
        const float3 left = PositionAt(pixel - int2(1, 0));
        const float3 below = PositionAt(pixel + int2(0, 1));
        const float3 above = PositionAt(pixel - int2(0, 1));
        const float3 dx = abs(right.z - P.z) < abs(P.z - left.z) ? right - P : P - left;
        const float3 dy = abs(below.z - P.z) < abs(P.z - above.z) ? below - P : P - above;
        float3 N = cross(dy, dx);
        N = dot(N, N) > 1e-12 ? normalize(N) : normalize(ViewDirection(float3(0, 1, 0)));
        if (dot(N, P) > 0) N = -N;
        // On the terrain the height grid gives the smooth normal the flat triangles lack.
        if (shadowInfo.w > 0)
        {
            const float3 ground = WorldOf(P);
            const float2 s = ground.xz * 0.5;
            if (all(s >= 1) && all(s <= shadowInfo.z - 2) && abs(ground.y - TerrainHeight(s)) < 0.5 + 0.004 * P.z)
            {
                const float hx = TerrainHeight(s + float2(1, 0)) - TerrainHeight(s - float2(1, 0));
                const float hz = TerrainHeight(s + float2(0, 1)) - TerrainHeight(s - float2(0, 1));
                N = normalize(ViewDirection(normalize(float3(-hx, 4, -hz))));
            }
        }

        const float4 m = second.Load(int3(pixel, 0));
        const bool modernSurface = m.a > 0.5;
        if (modernSurface)
            N = normalize(ViewDirection(DecodeOctahedron(m.xy * 2 - 1)));
        const float3 world = WorldOf(P);
        const float3 normalWorld = normalize(WorldDirection(N));

        const float ndl = saturate(dot(N, L));
        float shadow = 1;
        if (ndl > 0)
        {
            shadow = CascadeShadow(world, P.z, normalWorld);
#if LIGHT_CONTACT
            if (options.z > 0 && shadow > 0)
            {
                // Contact shadows: short marches toward the light through the depth buffer.
                const float3 origin = P + N * (0.03 + 0.002 * P.z);
                const int rays = int(options.z);
                const int steps = rays > 1 ? 14 : 8;
                const float stride = rays > 1 ? 0.08 : 0.196;
                float contact = 0;
                for (int r = 0; r < rays; ++r)
                {
                    const float jitter = frac(dither + 0.25 * r);
                    float lit = 1;
                    for (int i = 1; i <= steps; ++i)
                    {
                        const float travelled = stride * pow(abs(i + jitter), 1.6);
                        const float3 q = origin + L * travelled;
                        const float2 at = Project(q);
                        if (q.z <= 0.0001 || any(at < 0) || any(at > 1)) break;
                        const float behind = q.z - DepthAt(at);
                        if (behind > 0.02 && behind < 0.6 + 0.15 * travelled)
                        {
                            const float2 edge = abs(at - 0.5) * 2;
                            lit = 1 - smoothstep(1.0, 0.85, max(edge.x, edge.y));
                            break;
                        }
                    }
                    contact += lit / rays;
                }
                shadow = min(shadow, contact);
            }
#endif
        }

        float ao = 1;
#if LIGHT_OCCLUSION
        const int samples = int(options.y);
        if (samples > 0)
        {
            const float pixels = min(0.9 * projection.x * 0.5 * extent.x / P.z, 80);
            float occlusion = 0;
            for (int s = 0; s < samples; ++s)
            {
                const float t = (s + 0.5) / samples;
                const float angle = dither * 6.2831853 + 2.39996 * s;
                const float3 v = PositionAt(pixel + int2(float2(cos(angle), sin(angle)) * pixels * t)) - P;
                const float vv = dot(v, v);
                occlusion += max(0, dot(v, N) - 0.01 * P.z) / (vv + 0.02) * saturate(1 - vv / (4 * 0.81));
            }
            ao = saturate(1 - occlusion * options.x * 10 / samples);
        }
#endif

        const bool outdoors = any(lightColour.rgb > 0);
        float3 baked = linearSurface ? saturate(colour) : ToLinear(colour);
        if (outdoors && !modernSurface && !linearSurface)
            baked = saturate(colour);
        const float3 H = normalize(L - V);
        const float nh = saturate(dot(N, H));
        const float alpha = modernSurface ? max(m.z * m.z, 0.002) : 0.3;
        const float a2 = alpha * alpha;
        const float dd = nh * nh * (a2 - 1) + 1;
        const float D = a2 / (3.14159 * dd * dd);
        const float F = 0.04 + 0.96 * pow(saturate(1 - dot(-V, H)), 5);
        const float3 skyTint = lerp(float3(1, 1, 1), zenithSky / max(dot(zenithSky, float3(0.333, 0.333, 0.333)), 0.01), 0.6);
        float3 skyFill = float3(0.84, 1.16, 1.33);
        if (!linearSurface) skyFill *= float3(1.0, 0.9, 0.65);
        if (foliage) skyFill *= 0.35;
        const float3 ambient = lightDirection.w * (outdoors ? skyTint * skyFill * lerp(float3(0.55, 0.68, 1.0), float3(1, 1, 1), day) : 1) * ao;
        float3 direct = lightColour.rgb * ndl * shadow;
#if LIGHT_POINTS
        if (lightInfo.x > 0)
            direct += PointLights(world, normalWorld);
#endif
        float3 lit = baked * (ambient + direct) + direct * D * F * (modernSurface ? 0.25 : 0);
        float fogAmount = 0;
        if (!modernSurface && !linearSurface && fogColour.w > 0.5)
            fogAmount = saturate((P.z - fogRange.x) / max(fogRange.y - fogRange.x, 0.001));
        const float3 nightFog = lerp(float3(0.05, 0.07, 0.12), float3(1, 1, 1), day);
        shaded = lerp(lit, baked * nightFog, fogAmount);
        sceneDistance = length(P);
        received = lerp(ambient + direct, nightFog, fogAmount);
    }

    const Finished f = Finish(shaded, V, sceneDistance, camera, dirWorld, sunWorld, dither, uv, zenithSky);
    output.colour = float4(f.colour, 1);
    output.surface = float4(received * exposureScale * f.transmittance, exposureScale * f.transmittance);
    output.inscatter = float4(f.inscatter, 1);
    return output;
}

// Bloom: the bright part of the lit picture, then four halvings, then back up additively.
float4 prefilter(float4 position : SV_Position) : SV_Target
{
    const float2 uv = position.xy / extent.xy;
    const float2 o = sourceInfo.zw * 0.5;
    const float3 c = (ToLinear(source.SampleLevel(linearClamp, uv + float2(-o.x, -o.y), 0).rgb) +
                      ToLinear(source.SampleLevel(linearClamp, uv + float2(o.x, -o.y), 0).rgb) +
                      ToLinear(source.SampleLevel(linearClamp, uv + float2(-o.x, o.y), 0).rgb) +
                      ToLinear(source.SampleLevel(linearClamp, uv + float2(o.x, o.y), 0).rgb)) * 0.25;
    return float4(c * smoothstep(0.75, 1.6, max(c.r, max(c.g, c.b))), 1);
}

float4 downsample(float4 position : SV_Position) : SV_Target
{
    const float2 uv = position.xy / extent.xy;
    const float2 o = sourceInfo.zw;
    const float3 c = source.SampleLevel(linearClamp, uv + float2(-o.x, -o.y), 0).rgb +
                     source.SampleLevel(linearClamp, uv + float2(o.x, -o.y), 0).rgb +
                     source.SampleLevel(linearClamp, uv + float2(-o.x, o.y), 0).rgb +
                     source.SampleLevel(linearClamp, uv + float2(o.x, o.y), 0).rgb;
    return float4(c * 0.25, 1);
}

float4 upsample(float4 position : SV_Position) : SV_Target
{
    const float2 uv = position.xy / extent.xy;
    const float2 o = sourceInfo.zw;
    float3 c = source.SampleLevel(linearClamp, uv, 0).rgb * 4;
    c += (source.SampleLevel(linearClamp, uv + float2(o.x, 0), 0).rgb + source.SampleLevel(linearClamp, uv - float2(o.x, 0), 0).rgb +
          source.SampleLevel(linearClamp, uv + float2(0, o.y), 0).rgb + source.SampleLevel(linearClamp, uv - float2(0, o.y), 0).rgb) * 2;
    c += source.SampleLevel(linearClamp, uv + o, 0).rgb + source.SampleLevel(linearClamp, uv - o, 0).rgb +
         source.SampleLevel(linearClamp, uv + float2(o.x, -o.y), 0).rgb + source.SampleLevel(linearClamp, uv + float2(-o.x, o.y), 0).rgb;
    return float4(c / 16, 1);
}

// The adapting exposure: the log-average luminance of an 8 x 8 grid moves the last value a
// step toward the exposure that brings it to middle grey.
float exposure(float4 position : SV_Position) : SV_Target
{
    float sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const float3 c = ToLinear(source.SampleLevel(linearClamp, (float2(x, y) + 0.5) / 8, 0).rgb);
            sum += log(max(dot(c, kLuminance), 0.001));
        }
    const float target = clamp(0.12 / exp(sum / 64), 0.6, 1.15);
    const float previous = adaptedExposure.Load(int3(0, 0, 0));
    return exp(lerp(log(max(previous, 0.01)), log(target), skyOptions.w));
}

float FilmCurve(float x)
{
    const float slope = 0.88;
    const float toe = 0.55;
    const float shoulder = 0.26;
    const float whiteClip = 0.04;
    const float toeScale = 1 - toe;
    const float shoulderScale = 1 + whiteClip - shoulder;
    const float bt = 0.18 / toeScale - 1;
    const float toeMatch = log10(0.18) - 0.5 * log((1 + bt) / (1 - bt)) * toeScale / slope;
    const float straightMatch = (1 - toe) / slope - toeMatch;
    const float shoulderMatch = shoulder / slope - straightMatch;
    const float lc = log10(max(x, 1e-6));
    const float straight = slope * (lc + straightMatch);
    float toeColour = 2 * toeScale / (1 + exp(-2 * slope / toeScale * (lc - toeMatch)));
    float shoulderColour = (1 + whiteClip) - 2 * shoulderScale / (1 + exp(2 * slope / shoulderScale * (lc - shoulderMatch)));
    if (!(lc < toeMatch)) toeColour = straight;
    if (!(lc > shoulderMatch)) shoulderColour = straight;
    float t = saturate((lc - toeMatch) / (shoulderMatch - toeMatch));
    if (shoulderMatch < toeMatch) t = 1 - t;
    t = (3 - 2 * t) * t * t;
    return saturate(lerp(toeColour, shoulderColour, t));
}

float3 Aces(float3 c)
{
    float3 ap1 = float3(dot(c, float3(0.6131, 0.3395, 0.0474)), dot(c, float3(0.0702, 0.9164, 0.0134)),
                        dot(c, float3(0.0206, 0.1096, 0.8698)));
    const float3 w = float3(0.2722, 0.6741, 0.0537);
    ap1 = lerp(dot(ap1, w).xxx, ap1, 0.96);
    ap1 = float3(FilmCurve(ap1.r), FilmCurve(ap1.g), FilmCurve(ap1.b));
    ap1 = lerp(dot(ap1, w).xxx, ap1, 0.93);
    return saturate(float3(dot(ap1, float3(1.7051, -0.6218, -0.0833)), dot(ap1, float3(-0.1303, 1.1408, -0.0105)),
                           dot(ap1, float3(-0.0240, -0.1290, 1.1530))));
}

float4 tonemap(float4 position : SV_Position) : SV_Target
{
    // The scene may be smaller than the output (render scale): it is filtered up.
    const float2 uv = position.xy * abs(extent.zw);
    const float3 sampled = all(sourceInfo.xy == abs(extent.xy)) ? source.Load(int3(int2(position.xy), 0)).rgb
                                                                 : source.SampleLevel(linearClamp, uv, 0).rgb;
    float3 c = ToLinear(sampled);
    if (fogColour.x > 0)
        c += second.SampleLevel(linearClamp, uv, 0).rgb * fogColour.x;
    if (skyOptions.z > 0)
        c *= adaptedExposure.Load(int3(0, 0, 0));
    c = Aces(c);
    c = max(lerp(dot(c, kLuminance).xxx, c, fogRange.w), 0);
    const float2 centred = uv - 0.5;
    c *= 1 - dot(centred, centred) * finishing.x;
    return float4(ToGamma(c), 1);
}

float FxaaLuma(float3 colour)
{
    return dot(colour, float3(0.299, 0.587, 0.114));
}

// Edge anti-aliasing on the tone-mapped picture, with sharpening where there is no edge; a
// negative extent width sharpens only.
float4 fxaa(float4 position : SV_Position) : SV_Target
{
    const float2 px = abs(extent.zw);
    const float2 uv = position.xy * px;
    const float3 middle = source.SampleLevel(linearClamp, uv, 0).rgb;
    const float3 cnw = source.SampleLevel(linearClamp, uv + float2(-px.x, -px.y), 0).rgb;
    const float3 cne = source.SampleLevel(linearClamp, uv + float2(px.x, -px.y), 0).rgb;
    const float3 csw = source.SampleLevel(linearClamp, uv + float2(-px.x, px.y), 0).rgb;
    const float3 cse = source.SampleLevel(linearClamp, uv + float2(px.x, px.y), 0).rgb;
    const float nw = FxaaLuma(cnw);
    const float ne = FxaaLuma(cne);
    const float sw = FxaaLuma(csw);
    const float se = FxaaLuma(cse);
    const float m = FxaaLuma(middle);
    const float lumaMin = min(m, min(min(nw, ne), min(sw, se)));
    const float lumaMax = max(m, max(max(nw, ne), max(sw, se)));
    const float3 corners = (cnw + cne + csw + cse) * 0.25;
    const float3 sharpened = saturate(middle + (middle - corners) * finishing.y * (1 - saturate(lumaMax - lumaMin)));
    if (extent.x < 0 || lumaMax - lumaMin < max(0.0312, 0.125 * lumaMax))
        return float4(sharpened, 1);
    float2 dir = float2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    const float reduce = max((nw + ne + sw + se) * 0.03125, 1.0 / 128);
    dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8, 8) * px;
    const float3 a = (source.SampleLevel(linearClamp, uv - dir / 6, 0).rgb + source.SampleLevel(linearClamp, uv + dir / 6, 0).rgb) * 0.5;
    const float3 b = 0.5 * a + 0.25 * (source.SampleLevel(linearClamp, uv - dir / 2, 0).rgb + source.SampleLevel(linearClamp, uv + dir / 2, 0).rgb);
    const float lb = FxaaLuma(b);
    return float4(lb < lumaMin || lb > lumaMax ? a : b, 1);
}

float depthCopy(float4 position : SV_Position) : SV_Depth
{
    // Depth is read, not filtered: not every device filters depth images.
    const int2 texel = min(int2(position.xy * extent.zw * extent.xy), int2(extent.xy) - 1);
    return sceneDepth.Load(int3(texel, 0));
}

// Clears the bound viewport of a depth target to the far plane.
float depthClear(float4 position : SV_Position) : SV_Depth
{
    return 1;
}
)hlsl";
// The length leaves out the terminating zero that sizeof counts: a literal "abc" has size 4 and
// gives 3 here. This works because the source is declared as an array whose size comes from its
// literal; were it a pointer, sizeof would give the pointer's size and the length would be 7 on a
// 64-bit build, however long the text. The value is a compile-time constant, so it follows edits
// to the shader by itself and needs no scan for the end of the string.
const std::size_t kModernSceneShaderSourceLength = sizeof(kModernSceneShaderSource) - 1;

} // namespace native
