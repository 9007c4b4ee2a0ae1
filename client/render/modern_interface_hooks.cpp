/*
 * Lays four corners on z = 0, texture v being 0 along the top edge, and splits them along the
 * diagonal.
 */
#include "client/render/modern_interface_hooks.h"

namespace native
{

SceneMesh BuildUnitMesh()
{
    constexpr std::uint32_t kWhite = 0xFFFFFFFF;
    SceneMesh mesh;
    mesh.vertices = {{-1, -1, 0, kWhite, 0, 1},
                     {1, -1, 0, kWhite, 1, 1},
                     {1, 1, 0, kWhite, 1, 0},
                     {-1, 1, 0, kWhite, 0, 0}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

} // namespace native
