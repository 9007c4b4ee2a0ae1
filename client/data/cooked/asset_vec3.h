#pragma once
// Three floats as the asset files store them (x, y, z), copied without any check.

namespace native
{

struct AssetVec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    bool operator==(const AssetVec3&) const = default;
};

} // namespace native
