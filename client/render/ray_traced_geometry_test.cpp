/*
 * Runs the mesh check over a table of small meshes, most of them built on one four-vertex square,
 * then over a null mesh and a mesh with a stray index, which has to throw instead of returning
 * false.
 */
#include "client/render/ray_traced_geometry.h"

#include "client/render/static_scene_geometry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace native
{
namespace
{

TEST(RayTracedGeometry, OnlyWholeTrianglesOverWholeVerticesAreTracedAndAStrayIndexFails)
{
    const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    struct Case
    {
        const char* what;
        std::vector<float> positions;
        std::vector<std::uint32_t> indices;
        bool traceable;
    };
    // The last row's eight floats are two vertices and two thirds of a third, while its three
    // indices form a whole triangle, so only the float count can turn it down.
    const Case cases[] = {
        {"two triangles", square, {0, 1, 2, 0, 2, 3}, true},
        {"the last index is the last vertex", square, {3, 3, 3}, true},
        {"no indices", square, {}, false},
        {"a triangle and a half", square, {0, 1, 2, 0, 2}, false},
        {"a vertex short of its third float", {0, 0, 0, 1, 0, 0, 1, 0}, {0, 1, 0}, false},
    };
    for (const Case& c : cases)
    {
        OpaqueStaticMesh mesh;
        mesh.positions = c.positions;
        mesh.indices = c.indices;
        EXPECT_EQ(c.traceable, CheckRayTracedGeometry(&mesh)) << c.what;
    }
    EXPECT_FALSE(CheckRayTracedGeometry(nullptr));

    // An index equal to the vertex count reaches past the arrays.
    OpaqueStaticMesh stray;
    stray.positions = square;
    stray.indices = {0, 1, 4};
    try
    {
        CheckRayTracedGeometry(&stray);
        // Reached only when the check returned normally; without it a missing exception would pass
        // unnoticed.
        FAIL() << "an index past the vertices was taken";
    }
    catch (const std::runtime_error& failure)
    {
        EXPECT_STREQ("Modern ray tracing index outside its vertices", failure.what());
    }
}

} // namespace
} // namespace native
