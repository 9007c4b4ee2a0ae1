#include "client/render/shader_jobs.h"

namespace native
{

// "quillmere-ui": every shape of the modern interface is one quad of this program, described by
// 52 floats: a signed distance to the shape's edge decides its fill, stroke, inner hairline and
// glow, laid over each other front to back and multiplied by the interface opacity. A text is a
// shape of its own kind: a rectangle of the interface text atlas (bound at t0) drawn at its
// bitmap size and tinted, as a textured quad of the overlay pipeline would draw it. A draw covers
// any number of shapes and texts, one instance each: the t3 buffer holds each instance's 52
// floats (its transform, then the block the pixel shader reads), and the vertex shader hands that
// block on unchanged to every pixel of its quad.
const char kInterfaceShaderSource[] = R"(
struct UiShape
{
    row_major float4x4 transform;
    float4 box;         // width, height, margin, kind
    float4 cuts;        // top-left, top-right, bottom-right, bottom-left; a text: its atlas
                        // rectangle (left, top, width, height in texels)
    float4 fillTop;     // a text: its colour
    float4 fillBottom;  // a text: one over the atlas width and height
    float4 strokeColor;
    float4 glowColor;
    float4 params;      // stroke width, glow radius, seconds, inner hairline alpha
    float4 extra;       // progress, pulse depth, grain, opacity
    float4 more;        // rule fade, horizontal gradient
};

StructuredBuffer<UiShape> shapes : register(t3);
Texture2D atlas : register(t0);
SamplerState clamping : register(s1);

struct UiInput
{
    float3 position : POSITION;
    float4 color : COLOR;
    float2 uv : TEXCOORD;
};

struct UiVertex
{
    float4 position : SV_Position;
    float2 local : TEXCOORD0;
    float4 tint : COLOR;
    nointerpolation float4 box : TEXCOORD1;
    nointerpolation float4 cuts : TEXCOORD2;
    nointerpolation float4 fillTop : TEXCOORD3;
    nointerpolation float4 fillBottom : TEXCOORD4;
    nointerpolation float4 strokeColor : TEXCOORD5;
    nointerpolation float4 glowColor : TEXCOORD6;
    nointerpolation float4 params : TEXCOORD7;
    nointerpolation float4 extra : TEXCOORD8;
    nointerpolation float4 more : TEXCOORD9;
};

UiVertex VSUi(UiInput input, uint instance : SV_InstanceID)
{
    UiShape shape = shapes[instance];
    UiVertex output;
    output.position = mul(float4(input.position, 1.0), shape.transform);
    // A text keeps the unit quad's coordinates, as the textured quad interpolates them.
    output.local = shape.box.w > 5.5 ? input.uv : input.uv * (shape.box.xy + 2.0 * shape.box.z) - shape.box.z;
    output.tint = input.color;
    output.box = shape.box;
    output.cuts = shape.cuts;
    output.fillTop = shape.fillTop;
    output.fillBottom = shape.fillBottom;
    output.strokeColor = shape.strokeColor;
    output.glowColor = shape.glowColor;
    output.params = shape.params;
    output.extra = shape.extra;
    output.more = shape.more;
    return output;
}

float4 LayOver(float4 below, float3 colour, float alpha)
{
    return float4(colour * alpha + below.rgb * (1.0 - alpha), alpha + below.a * (1.0 - alpha));
}

float4 PSUi(UiVertex input) : SV_Target
{
    float4 box = input.box;
    float4 cuts = input.cuts;
    float4 fillTop = input.fillTop;
    float4 fillBottom = input.fillBottom;
    float4 strokeColor = input.strokeColor;
    float4 glowColor = input.glowColor;
    float4 params = input.params;
    float4 extra = input.extra;
    float4 more = input.more;
    const float k = 0.70710678;
    float2 p = input.local;
    float2 s = box.xy;
    float2 r = s * 0.5;
    int kind = (int)(box.w + 0.5);
    if (kind == 6)
    {
        // The texel the textured quad would sample in the text's own texture, moved into the
        // atlas; the atlas is a power of two wide and high, so the division is exact.
        float2 texel = input.local * cuts.zw + cuts.xy;
        return atlas.Sample(clamping, texel * fillBottom.xy) * fillTop;
    }
    float d;
    if (kind == 1)
    {
        d = (length((p - r) / r) - 1.0) * min(r.x, r.y);
    }
    else if (kind == 2)
    {
        d = (abs(p.x - r.x) / r.x + abs(p.y - r.y) / r.y - 1.0) * min(r.x, r.y) * k;
    }
    else
    {
        float2 q = abs(p - r) - r;
        d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0);
        if (cuts.x > 0.0)
            d = max(d, k * (cuts.x - p.x - p.y));
        if (cuts.y > 0.0)
            d = max(d, k * (p.x - (s.x - cuts.y) - p.y));
        if (cuts.z > 0.0)
            d = max(d, k * (p.x - (s.x - cuts.z) + p.y - s.y));
        if (cuts.w > 0.0)
            d = max(d, k * (cuts.w - p.x + p.y - s.y));
    }
    float seconds = params.z;
    float pulse = 1.0 + extra.y * sin(seconds * 6.28318531 * 0.35);
    bool ring = kind == 1 && fillTop.a <= 0.0 && fillBottom.a <= 0.0;
    float4 result = float4(0.0, 0.0, 0.0, 0.0);

    if (glowColor.a > 0.0 && params.y > 0.0)
    {
        float outside = ring ? max(abs(d) - params.x * 0.5, 0.0) : max(d, 0.0);
        float g = saturate(exp(-outside * outside / (2.0 * params.y * params.y)) * glowColor.a * pulse);
        result = LayOver(result, glowColor.rgb, g);
    }

    float along = more.y > 0.5 ? saturate(p.x / s.x) : saturate(p.y / s.y);
    float4 fill = lerp(fillTop, fillBottom, along);
    float coverage = saturate(0.5 - d);
    if (kind == 4)
    {
        coverage *= saturate(extra.x * s.x - p.x + 0.5);
        float t = saturate(p.y / s.y);
        fill.rgb += pow(1.0 - t, 5.0) * 0.30 - t * t * 0.12;
        float sweep = frac(seconds * 0.22) * 1.6 - 0.3;
        float offset = (p.x / s.x - sweep) * 7.0;
        fill.rgb += exp(-offset * offset) * 0.10;
    }
    else if (kind == 5)
    {
        float2 q = (p - float2(r.x, 0.0)) / float2(r.x, s.y);
        coverage = pow(saturate(1.0 - length(q)), 1.7) * (pulse * 0.5 + 0.5);
    }
    if (extra.z > 0.0)
    {
        float noise = frac(sin(dot(floor(input.position.xy), float2(12.9898, 78.233))) * 43758.5453);
        fill.rgb += (noise - 0.5) * extra.z;
    }
    result = LayOver(result, saturate(fill.rgb), saturate(fill.a * coverage));

    if (kind == 0 && params.w > 0.0)
        result = LayOver(result, strokeColor.rgb, saturate(0.5 - abs(d + 3.5)) * params.w);

    if (strokeColor.a > 0.0)
    {
        float band = ring ? saturate(params.x * 0.5 + 0.5 - abs(d))
                          : saturate(0.5 - d) - saturate(0.5 - (d + params.x));
        result = LayOver(result, strokeColor.rgb, band * strokeColor.a);
    }

    if (kind == 3 && more.x > 0.0)
        result *= saturate(min(p.x, s.x - p.x) / (more.x * s.x));

    // The vertex colour is white on the unit quad; multiplying keeps the input in use.
    result *= extra.w * input.tint.a;
    if (result.a <= 0.002)
        discard;
    return float4(result.rgb / result.a, result.a);
}
)";
const std::size_t kInterfaceShaderSourceLength = sizeof(kInterfaceShaderSource) - 1;

} // namespace native
