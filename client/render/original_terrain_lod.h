#pragma once
// The original terrain's level of detail: every 1024-unit patch of the height field is cut into
// 32 x 32 blocks of 16 x 16 cells, each block covered by two right triangles that root binary
// trees of triangles. The trees are split and merged around the viewer frame by frame with the
// diamond rule (a triangle splits together with the one across its hypotenuse), so neighbouring
// triangles never leave cracks, and only what the viewer's movement needs changes. The leaves are
// emitted as indices into each patch's 513 x 513 vertex grid.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace native
{

struct FrustumPlanes;

// One triangle of a tree; -1 means none. A node has two children or none.
struct TerrainLodNode
{
    std::int32_t leftChild = -1;
    std::int32_t rightChild = -1;
    std::int32_t baseNeighbour = -1;  // across the hypotenuse
    std::int32_t leftNeighbour = -1;  // across the left leg
    std::int32_t rightNeighbour = -1; // across the right leg
    std::int32_t parent = -1;
};

struct TerrainLodBlock
{
    std::int32_t leftRoot = 0;
    std::int32_t rightRoot = 0;
    // Half the height error of each tree position 1..31 in world units, plus one (entry 0 unused).
    std::array<std::uint8_t, 32> leftError{};
    std::array<std::uint8_t, 32> rightError{};
    float minHeight = 0;
    float maxHeight = 0;
    bool visible = false;
};

// A triangle corner in cells, local to its patch (0..512).
struct TerrainLodCorner
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct OriginalTerrainLod
{
    std::vector<std::uint16_t> heights; // extent x extent samples, row = world Z / 2
    std::uint32_t extent = 0;
    std::uint32_t patchesPerSide = 0;
    std::vector<std::vector<TerrainLodBlock>> patches; // 1024 blocks each, by block index
    std::vector<TerrainLodNode> nodes;                 // only grows
    std::vector<std::int32_t> freeNodes;               // reused last in, first out
    // Which terrain this is (unique to each build in the process) and how often its trees have
    // been split or merged: a refinement that leaves the revision alone changed nothing.
    std::uint64_t identity = 0;
    std::uint64_t revision = 0;

    // Throws std::invalid_argument "Original terrain LOD requires complete 1024-unit patches"
    // unless extent = 512k + 1 (k >= 1) and there are extent² samples.
    static OriginalTerrainLod build(std::span<const std::uint16_t> samples, std::uint32_t extent);

    // Refines both trees of a block for a viewer at (viewerX, viewerY) in cells local to the patch.
    void refineBlock(std::size_t patch, std::uint32_t block, float viewerX, float viewerY);
    // Merges the tree under a node as far as the diamond rule allows.
    void collapse(std::int32_t node);
    // Appends the leaves of the block's left tree, then its right tree, as vertex numbers
    // y * 513 + x. Throws std::out_of_range for a patch or block outside the structure.
    void emitBlock(std::size_t patch, std::uint32_t bx, std::uint32_t by, std::vector<std::uint32_t>& out) const;
    // Every block of every patch, rows of blocks within patches.
    void emitAll(std::vector<std::uint32_t>& out) const;

    std::int32_t allocateNode();
    void split(std::int32_t node);
    void mergeNode(std::int32_t node);
    void refineTriangle(std::int32_t node, TerrainLodCorner left, TerrainLodCorner right, TerrainLodCorner apex,
                        std::uint32_t position, std::uint32_t depth, const std::array<std::uint8_t, 32>& errors,
                        float viewerX, float viewerY);
    void emitTriangle(std::int32_t node, TerrainLodCorner left, TerrainLodCorner right, TerrainLodCorner apex,
                      std::vector<std::uint32_t>& out) const;
    std::uint8_t computeError(std::uint32_t px, std::uint32_t py, TerrainLodCorner left, TerrainLodCorner right,
                              TerrainLodCorner apex, std::uint32_t position, std::array<std::uint8_t, 32>& errors) const;
    void blockHeightRange(std::uint32_t px, std::uint32_t py, std::uint32_t block, float& low, float& high) const;

    bool hasChildren(std::int32_t node) const { return nodes[static_cast<std::size_t>(node)].leftChild >= 0; }
    TerrainLodNode& at(std::int32_t node) { return nodes[static_cast<std::size_t>(node)]; }
    const TerrainLodNode& at(std::int32_t node) const { return nodes[static_cast<std::size_t>(node)]; }
};

// The two root triangles of block (bx, by): left, right corner and apex each.
std::array<TerrainLodCorner, 3> TerrainLodLeftRoot(std::uint32_t bx, std::uint32_t by);
std::array<TerrainLodCorner, 3> TerrainLodRightRoot(std::uint32_t bx, std::uint32_t by);

// The frame's visibility pass: every block's box (32 world units square, its height range) is
// tested against the frustum; a block outside is marked hidden and its trees collapsed, any other
// is marked visible and refined for the eye at world (eyeX, eyeZ).
void CullAndRefineTerrainLod(OriginalTerrainLod& lod, const FrustumPlanes& frustum, float eyeX, float eyeZ);

// The two halves of that pass. The test alone: visible[patch * 1024 + block] is 1 for a block
// whose box is not outside the frustum, else 0 (the tree is not touched).
void CullTerrainLod(const OriginalTerrainLod& lod, const FrustumPlanes& frustum, std::vector<std::uint8_t>& visible);
// The marking and refinement for such a visibility list (one entry per block of every patch).
// Throws std::invalid_argument "Terrain LOD visibility does not match the terrain" for a list of
// another length, changing nothing.
void RefineTerrainLod(OriginalTerrainLod& lod, std::span<const std::uint8_t> visible, float eyeX, float eyeZ);

} // namespace native
