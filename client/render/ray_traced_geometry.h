#pragma once
// What Ultra's ray-traced sun shadows would trace: the world's opaque static mesh as one
// triangle geometry (opaque, 32-bit indices, three floats a vertex, no transform) under one
// instance with the identity transform, built again only when a map hands over other arrays.
// Before anything is built the arrays are checked: whole triangles over whole vertices, every
// index within the vertices.

#include <cstdint>
#include <string>

namespace native
{

struct OpaqueStaticMesh;

// The last check of the static world's arrays, as the session log tells it.
struct RayTracedGeometryReport
{
    std::uint32_t checks = 0; // arrays checked so far: a new value is a new report
    bool traceable = false;   // whole triangles over whole vertices
    std::uint64_t triangles = 0;
    std::uint64_t vertices = 0;
    std::uint64_t indexCount = 0;
    std::uint64_t vertexFloats = 0;
    std::string failure; // the check's failure text when the arrays are broken
};

// True when the mesh can be traced. False when it is missing, has no indices, or its indices are
// not whole triangles or its floats not whole vertices. Throws std::runtime_error "Modern ray
// tracing index outside its vertices" when an index is not below the vertex count.
bool CheckRayTracedGeometry(const OpaqueStaticMesh* mesh);

} // namespace native
