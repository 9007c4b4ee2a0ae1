/*
 * Keeps a terrain height grid as binary triangle trees whose detail follows the viewer. Each block
 * of 16 x 16 cells has two root triangles; split halves a triangle at the middle of its hypotenuse
 * and collapse undoes it, while neighbour links keep adjoining triangles matched so that no cracks
 * open. build prepares the roots, their links, the error tables and the height ranges once. After
 * that, a frame culls blocks against the frustum, refines the visible ones and collapses the rest,
 * and the emit methods turn the leaves into indices. Tree state persists between frames, so
 * refinement starts from the previous result.
 */
#include "client/render/original_terrain_lod.h"

#include "client/render/view_culling.h"
#include "client/world/change_stamp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace native
{
namespace
{

// A cell is 2 world units wide, so a patch of 512 cells spans 1024 units and a block of 16 cells
// spans 32. A patch row has 513 samples because neighbouring patches share their border samples.
constexpr std::uint32_t kLodPatchCells = 512;
constexpr std::uint32_t kLodGridRow = 513;
constexpr std::uint32_t kLodBlocksPerRow = 32;
constexpr std::uint32_t kLodBlockCells = 16;
constexpr std::uint32_t kLodBlocksPerPatch = kLodBlocksPerRow * kLodBlocksPerRow;

TerrainLodCorner LodHypotenuseCentre(TerrainLodCorner left, TerrainLodCorner right)
{
    return {(left.x + right.x) >> 1, (left.y + right.y) >> 1};
}

float LodSampleHeight(std::uint16_t value)
{
    return static_cast<float>(value) * 0.02f - 200.0f;
}

} // namespace

// Corners come in the order left, right, apex, with the right angle at the apex. The two roots of
// a block share the diagonal as hypotenuse, and left and right are swapped between them, which the
// child links in split depend on.
std::array<TerrainLodCorner, 3> TerrainLodLeftRoot(std::uint32_t bx, std::uint32_t by)
{
    const auto x0 = static_cast<std::int32_t>(kLodBlockCells * bx);
    const auto y0 = static_cast<std::int32_t>(kLodBlockCells * by);
    return {TerrainLodCorner{x0, y0 + 16}, TerrainLodCorner{x0 + 16, y0}, TerrainLodCorner{x0, y0}};
}

std::array<TerrainLodCorner, 3> TerrainLodRightRoot(std::uint32_t bx, std::uint32_t by)
{
    const auto x0 = static_cast<std::int32_t>(kLodBlockCells * bx);
    const auto y0 = static_cast<std::int32_t>(kLodBlockCells * by);
    return {TerrainLodCorner{x0 + 16, y0}, TerrainLodCorner{x0, y0 + 16}, TerrainLodCorner{x0 + 16, y0 + 16}};
}

OriginalTerrainLod OriginalTerrainLod::build(std::span<const std::uint16_t> samples, std::uint32_t extent)
{
    // Accepts extents such as 513 or 1025, that is a multiple of 512 plus the closing border
    // sample.
    if (extent < kLodGridRow || (extent - 1) % kLodPatchCells != 0 ||
        samples.size() != std::uint64_t{extent} * extent)
        throw std::invalid_argument("Original terrain LOD requires complete 1024-unit patches");
    OriginalTerrainLod lod;
    lod.identity = NextChangeStamp();
    lod.heights.assign(samples.begin(), samples.end());
    lod.extent = extent;
    const std::uint32_t k = (extent - 1) / kLodPatchCells;
    lod.patchesPerSide = k;
    lod.patches.assign(std::size_t{k} * k, std::vector<TerrainLodBlock>(kLodBlocksPerPatch));
    lod.nodes.reserve(std::size_t{k} * k * kLodBlocksPerPatch * 2);
    for (auto& patch : lod.patches)
    {
        for (TerrainLodBlock& block : patch)
        {
            block.leftRoot = lod.allocateNode();
            block.rightRoot = lod.allocateNode();
            // The roots of a block are each other's base neighbour, so they form a diamond from
            // the start and split or merge together.
            lod.at(block.leftRoot).baseNeighbour = block.rightRoot;
            lod.at(block.rightRoot).baseNeighbour = block.leftRoot;
        }
    }

    // Root legs link across block and patch borders; outside the terrain there is none.
    const auto blockAt = [&](std::int64_t px, std::int64_t py, std::int64_t bx, std::int64_t by) -> const TerrainLodBlock*
    {
        // A step over the patch edge moves to the neighbouring patch: block -1 of patch 1 becomes
        // block 31 of patch 0.
        if (bx < 0)
            --px, bx += kLodBlocksPerRow;
        if (bx >= kLodBlocksPerRow)
            ++px, bx -= kLodBlocksPerRow;
        if (by < 0)
            --py, by += kLodBlocksPerRow;
        if (by >= kLodBlocksPerRow)
            ++py, by -= kLodBlocksPerRow;
        if (px < 0 || py < 0 || px >= k || py >= k)
            return nullptr;
        return &lod.patches[static_cast<std::size_t>(py * k + px)][static_cast<std::size_t>(by * kLodBlocksPerRow + bx)];
    };
    for (std::uint32_t py = 0; py < k; ++py)
        for (std::uint32_t px = 0; px < k; ++px)
            for (std::uint32_t by = 0; by < kLodBlocksPerRow; ++by)
                for (std::uint32_t bx = 0; bx < kLodBlocksPerRow; ++bx)
                {
                    TerrainLodBlock& block = lod.patches[std::size_t{py} * k + px][by * kLodBlocksPerRow + bx];
                    const TerrainLodBlock* left = blockAt(px, py, std::int64_t{bx} - 1, by);
                    const TerrainLodBlock* above = blockAt(px, py, bx, std::int64_t{by} - 1);
                    const TerrainLodBlock* right = blockAt(px, py, std::int64_t{bx} + 1, by);
                    const TerrainLodBlock* below = blockAt(px, py, bx, std::int64_t{by} + 1);
                    // The legs of the left root lie on the block's left and upper edges and those
                    // of the right root on its right and lower edges, so each touches the opposite
                    // kind of root next door. The value -1 marks the terrain's border.
                    lod.at(block.leftRoot).leftNeighbour = left ? left->rightRoot : -1;
                    lod.at(block.leftRoot).rightNeighbour = above ? above->rightRoot : -1;
                    lod.at(block.rightRoot).leftNeighbour = right ? right->leftRoot : -1;
                    lod.at(block.rightRoot).rightNeighbour = below ? below->leftRoot : -1;
                    const auto l = TerrainLodLeftRoot(bx, by);
                    const auto r = TerrainLodRightRoot(bx, by);
                    lod.computeError(px, py, l[0], l[1], l[2], 1, block.leftError);
                    lod.computeError(px, py, r[0], r[1], r[2], 1, block.rightError);
                    lod.blockHeightRange(px, py, by * kLodBlocksPerRow + bx, block.minHeight, block.maxHeight);
                }
    return lod;
}

// Measures how far the surface departs from this triangle's hypotenuse at its midpoint and takes
// the maximum with all triangles below it. Thus a parent's error is at least that of its children,
// and refinement is not stopped early by a flat parent over rough ground.
std::uint8_t OriginalTerrainLod::computeError(std::uint32_t px, std::uint32_t py, TerrainLodCorner left,
                                              TerrainLodCorner right, TerrainLodCorner apex, std::uint32_t position,
                                              std::array<std::uint8_t, 32>& errors) const
{
    const auto sample = [&](TerrainLodCorner c) -> std::int32_t
    {
        const std::size_t column = std::size_t{px} * kLodPatchCells + static_cast<std::size_t>(c.x);
        const std::size_t row = std::size_t{py} * kLodPatchCells + static_cast<std::size_t>(c.y);
        return heights[row * extent + column];
    };
    const TerrainLodCorner centre = LodHypotenuseCentre(left, right);
    const std::int32_t s = sample(centre);
    const std::int32_t m = (sample(left) + sample(right)) / 2;
    // Half the gap in samples, scaled to height units and cut to a whole number: samples 1010
    // apart give 505 * 0.02 = 10.1, so 10, which is stored as 11.
    const float scaled = static_cast<float>(std::abs(s - m) >> 1) * 0.019999999552965164f;
    auto e = static_cast<std::uint8_t>(static_cast<std::int64_t>(scaled) & 0xFF);
    // From a root the hypotenuse spans shrink as 16, 16, 8, 8, 4, so recursion ends at the fifth
    // level.
    if (std::abs(left.x - right.x) > 4 || std::abs(left.y - right.y) > 4)
    {
        const std::uint8_t leftChild = computeError(px, py, apex, left, centre, 2 * position, errors);
        const std::uint8_t rightChild = computeError(px, py, right, apex, centre, 2 * position + 1, errors);
        e = std::max({e, leftChild, rightChild});
    }
    // Positions number the tree like a heap, with the root at 1 and children at 2p and 2p + 1.
    // Five levels fill entries 1 to 31. The added 1 gives flat triangles a small priority as well.
    if (position < 32)
        errors[position] = static_cast<std::uint8_t>(e + 1);
    return e;
}

void OriginalTerrainLod::blockHeightRange(std::uint32_t px, std::uint32_t py, std::uint32_t block, float& low,
                                          float& high) const
{
    const std::size_t x0 = std::size_t{px} * kLodPatchCells + kLodBlockCells * (block % kLodBlocksPerRow);
    const std::size_t y0 = std::size_t{py} * kLodPatchCells + kLodBlockCells * (block / kLodBlocksPerRow);
    std::uint16_t smallest = 0xFFFF;
    std::uint16_t largest = 0;
    // Both ends are included, 17 x 17 samples, because the block's triangles also use the border
    // samples shared with the next block.
    for (std::size_t y = y0; y <= y0 + kLodBlockCells; ++y)
        for (std::size_t x = x0; x <= x0 + kLodBlockCells; ++x)
        {
            const std::uint16_t value = heights[y * extent + x];
            smallest = std::min(smallest, value);
            largest = std::max(largest, value);
        }
    low = LodSampleHeight(smallest);
    high = LodSampleHeight(largest);
}

// Takes the most recently freed node first and resets it, so no stale links survive. Growing the
// array can move the nodes, so a reference obtained from at must not be held across this call.
std::int32_t OriginalTerrainLod::allocateNode()
{
    if (freeNodes.empty())
    {
        nodes.emplace_back();
        return static_cast<std::int32_t>(nodes.size() - 1);
    }
    const std::int32_t node = freeNodes.back();
    freeNodes.pop_back();
    at(node) = TerrainLodNode{};
    return node;
}

// Splits a triangle together with the one across its hypotenuse, so the new midpoint vertex exists
// on both sides. A coarser neighbour is split first, which can spread recursively through still
// coarser ones. The call does nothing on a triangle that already has children.
void OriginalTerrainLod::split(std::int32_t node)
{
    std::int32_t p = node;
    if (hasChildren(p))
        return;
    ++revision;
    while (true)
    {
        // When the base's own base is not p, the base is the larger triangle. Splitting it
        // replaces p's base link with one of its children, which is why the link is read again
        // further down.
        if (const std::int32_t base = at(p).baseNeighbour; base >= 0 && at(base).baseNeighbour != p)
            split(base); // forced: the neighbour must first become p's diamond partner
        // Allocation may grow the array: links are indices, references are taken afresh.
        const std::int32_t lc = allocateNode();
        const std::int32_t rc = allocateNode();
        at(p).leftChild = lc;
        at(p).rightChild = rc;
        at(lc).parent = p;
        at(rc).parent = p;
        // The legs of p become the hypotenuses of its children, and the two children share the new
        // edge from the midpoint to the apex.
        at(lc).baseNeighbour = at(p).leftNeighbour;
        at(lc).leftNeighbour = rc;
        at(rc).baseNeighbour = at(p).rightNeighbour;
        at(rc).rightNeighbour = lc;

        // The triangle across the leg may refer to p through any of its three links; whichever it
        // is must now name the child that touches that edge.
        if (const std::int32_t n = at(p).leftNeighbour; n >= 0)
        {
            TerrainLodNode& across = at(n);
            if (across.baseNeighbour == p)
                across.baseNeighbour = lc;
            else if (across.leftNeighbour == p)
                across.leftNeighbour = lc;
            else if (across.rightNeighbour == p)
                across.rightNeighbour = lc;
        }
        if (const std::int32_t n = at(p).rightNeighbour; n >= 0)
        {
            TerrainLodNode& across = at(n);
            if (across.baseNeighbour == p)
                across.baseNeighbour = rc;
            else if (across.rightNeighbour == p)
                across.rightNeighbour = rc;
            else if (across.leftNeighbour == p)
                across.leftNeighbour = rc;
        }

        const std::int32_t base = at(p).baseNeighbour;
        // At the terrain's border there is no partner, so the halves of the hypotenuse have no
        // neighbours.
        if (base < 0)
        {
            at(lc).rightNeighbour = -1;
            at(rc).leftNeighbour = -1;
            return;
        }
        if (hasChildren(base))
        {
            // This is reached on the second pass, when the partner finds p's children in place.
            // The four children are linked crosswise, because the partner's left end is p's right
            // end.
            if (at(base).baseNeighbour == p)
            {
                const std::int32_t baseLeft = at(base).leftChild;
                const std::int32_t baseRight = at(base).rightChild;
                at(baseLeft).rightNeighbour = rc;
                at(baseRight).leftNeighbour = lc;
                at(lc).rightNeighbour = baseRight;
                at(rc).leftNeighbour = baseLeft;
            }
            return;
        }
        p = base; // the diamond partner splits the same way and links up with these children
    }
}

// Removes the two children of a node and points links to them back at the node. The children must
// be leaves, and a diamond partner must be merged as well; collapse sees to both.
void OriginalTerrainLod::mergeNode(std::int32_t node)
{
    ++revision;
    const std::int32_t children[2] = {at(node).leftChild, at(node).rightChild};
    for (int side = 0; side < 2; ++side)
    {
        const std::int32_t child = children[side];
        const std::int32_t x = at(child).baseNeighbour;
        if (x < 0)
            continue;
        if (at(x).leftNeighbour == child)
            at(x).leftNeighbour = node;
        if (at(x).rightNeighbour == child)
            at(x).rightNeighbour = node;
        // The triangle across is as small as the child, so its parent t was split too. The node's
        // leg link may still name t from before that split and has to name the live triangle x
        // instead.
        if (at(x).baseNeighbour == child)
        {
            const std::int32_t t = at(x).parent;
            at(x).baseNeighbour = node;
            std::int32_t& leg = side == 0 ? at(node).leftNeighbour : at(node).rightNeighbour;
            if (leg == t)
                leg = x;
        }
        // The parent of the triangle across keeps its own links while it is split. They are
        // corrected too, or a later merge of that parent would bring back an index that has been
        // freed.
        if (const std::int32_t y = at(x).parent; y >= 0)
        {
            TerrainLodNode& parent = at(y);
            if (parent.leftNeighbour == child)
                parent.leftNeighbour = node;
            if (parent.rightNeighbour == child)
                parent.rightNeighbour = node;
            if (parent.baseNeighbour == child)
                parent.baseNeighbour = node;
        }
    }
    // The indices become available to allocateNode at once, so the links must have been redirected
    // by now.
    freeNodes.push_back(children[0]);
    freeNodes.push_back(children[1]);
    at(node).leftChild = -1;
    at(node).rightChild = -1;
}

// Merges bottom-up as far as the neighbours allow. A node stays split if a descendant could not
// merge or if its partner's children are still split, since merging one side alone would leave a
// vertex in the middle of the other's edge. The request is therefore best effort, and a later
// frame can finish it.
void OriginalTerrainLod::collapse(std::int32_t node)
{
    if (!hasChildren(node))
        return;
    const std::int32_t left = at(node).leftChild;
    const std::int32_t right = at(node).rightChild;
    collapse(left);
    collapse(right);
    if (hasChildren(left) || hasChildren(right))
        return;
    if (const std::int32_t base = at(node).baseNeighbour; base >= 0)
    {
        if (!hasChildren(base) || hasChildren(at(base).leftChild) || hasChildren(at(base).rightChild))
            return;
        mergeNode(base);
    }
    mergeNode(node);
}

void OriginalTerrainLod::refineTriangle(std::int32_t node, TerrainLodCorner left, TerrainLodCorner right,
                                        TerrainLodCorner apex, std::uint32_t position, std::uint32_t depth,
                                        const std::array<std::uint8_t, 32>& errors, float viewerX, float viewerY)
{
    while (true)
    {
        const TerrainLodCorner centre = LodHypotenuseCentre(left, right);
        // The viewer's position and the corners are both in cells local to the patch, and only the
        // horizontal distance counts.
        const double dx = static_cast<double>(static_cast<float>(centre.x) - viewerX);
        const double dy = static_cast<double>(static_cast<float>(centre.y) - viewerY);
        // The added 1 keeps the divisor below from being zero when the viewer stands on the
        // midpoint.
        const float v = std::sqrt(static_cast<float>(dx * dx + dy * dy)) + 1.0f;
        // Error over distance: a table value of 11 exceeds the limit of 80 while v is below 11 *
        // 1024 / (80 * 0.7), about 201.
        const float priority =
            position < 32 ? static_cast<float>(errors[position]) * 1024.0f / (v * 0.699999988079071f) : 0.0f;
        // Sets a minimum depth that falls with distance even on flat ground. At v = 100, t is
        // trunc(50 / 28) = 1 and the depth 6; at v = 150, t is 5 and the depth 2; from v = 187 on
        // there is none. Closer than 75 the test below splits regardless.
        const float t = std::trunc((2.0f * v - 150.0f) / 28.0f);
        const std::uint32_t minimumDepth = t >= 0 && t <= 7 ? 7 - static_cast<std::uint32_t>(t) : 0;
        if (priority <= 80 && v >= 75 && depth >= minimumDepth)
        {
            if (hasChildren(node))
                collapse(node);
            return;
        }
        split(node);
        if (!hasChildren(node))
            return;
        // Reached at the fifth level, whose hypotenuse spans 4 cells each way. Stopping here also
        // keeps position within the 32 table entries.
        if (std::abs(left.x - right.x) < 8 && std::abs(left.y - right.y) < 8)
            return; // the children are the finest triangles
        ++depth;
        // The left half is handled by recursion and the right half by the next turn of the loop.
        // The right child is looked up afterwards, by index, as the recursion may have moved the
        // nodes.
        refineTriangle(at(node).leftChild, apex, left, centre, 2 * position, depth, errors, viewerX, viewerY);
        node = at(node).rightChild;
        // The order matters: each corner is read before it is overwritten, giving right, apex,
        // centre as the new left, right, apex.
        left = right;
        right = apex;
        apex = centre;
        position = 2 * position + 1;
    }
}

void OriginalTerrainLod::refineBlock(std::size_t patch, std::uint32_t block, float viewerX, float viewerY)
{
    const TerrainLodBlock& b = patches.at(patch).at(block);
    const std::uint32_t bx = block % kLodBlocksPerRow;
    const std::uint32_t by = block / kLodBlocksPerRow;
    const auto l = TerrainLodLeftRoot(bx, by);
    const auto r = TerrainLodRightRoot(bx, by);
    // The error tables are copied: refinement may grow the node array, never the block list.
    const std::array<std::uint8_t, 32> leftErrors = b.leftError;
    const std::array<std::uint8_t, 32> rightErrors = b.rightError;
    refineTriangle(b.leftRoot, l[0], l[1], l[2], 1, 1, leftErrors, viewerX, viewerY);
    refineTriangle(b.rightRoot, r[0], r[1], r[2], 1, 1, rightErrors, viewerX, viewerY);
}

void OriginalTerrainLod::emitTriangle(std::int32_t node, TerrainLodCorner left, TerrainLodCorner right,
                                      TerrainLodCorner apex, std::vector<std::uint32_t>& out) const
{
    // Walks down with the same corner rotation as refineTriangle, so the corners here agree with
    // those used while splitting. Only leaves produce indices.
    while (hasChildren(node))
    {
        const TerrainLodCorner centre = LodHypotenuseCentre(left, right);
        emitTriangle(at(node).leftChild, apex, left, centre, out);
        node = at(node).rightChild;
        left = right;
        right = apex;
        apex = centre;
    }
    // Indices count within the patch's own grid of 513 x 513, so corner (16, 16) is 16 * 513 + 16
    // = 8224. The same number occurs in each patch, and the caller has to know which patch it
    // belongs to.
    const auto vertex = [](TerrainLodCorner c) {
        return static_cast<std::uint32_t>(c.y) * kLodGridRow + static_cast<std::uint32_t>(c.x);
    };
    // The sign of this cross product gives the turning direction, and swapping two corners when it
    // is positive gives all triangles the same winding. For the left root at the origin it is 16 *
    // -16 = -256, so the order is kept.
    const std::int32_t w = (right.x - left.x) * (apex.y - left.y) - (apex.x - left.x) * (right.y - left.y);
    if (w > 0)
        out.insert(out.end(), {vertex(left), vertex(apex), vertex(right)});
    else
        out.insert(out.end(), {vertex(left), vertex(right), vertex(apex)});
}

void OriginalTerrainLod::emitBlock(std::size_t patch, std::uint32_t bx, std::uint32_t by,
                                   std::vector<std::uint32_t>& out) const
{
    if (patch >= patches.size() || bx >= kLodBlocksPerRow || by >= kLodBlocksPerRow)
        throw std::out_of_range("Original terrain LOD block outside the terrain");
    const TerrainLodBlock& block = patches[patch][by * kLodBlocksPerRow + bx];
    const auto l = TerrainLodLeftRoot(bx, by);
    const auto r = TerrainLodRightRoot(bx, by);
    emitTriangle(block.leftRoot, l[0], l[1], l[2], out);
    emitTriangle(block.rightRoot, r[0], r[1], r[2], out);
}

void OriginalTerrainLod::emitAll(std::vector<std::uint32_t>& out) const
{
    for (std::size_t patch = 0; patch < patches.size(); ++patch)
        for (std::uint32_t by = 0; by < kLodBlocksPerRow; ++by)
            for (std::uint32_t bx = 0; bx < kLodBlocksPerRow; ++bx)
                emitBlock(patch, bx, by, out);
}

// Tests each block's bounding box against the frustum planes using the fixed height ranges, so the
// result does not depend on the current refinement. It may keep a box that lies outside without
// being wholly behind a single plane, but it does not drop a visible one.
void CullTerrainLod(const OriginalTerrainLod& lod, const FrustumPlanes& frustum, std::vector<std::uint8_t>& visible)
{
    const std::uint32_t k = lod.patchesPerSide;
    visible.resize(lod.patches.size() * kLodBlocksPerPatch);
    for (std::size_t i = 0; i < lod.patches.size(); ++i)
    {
        const double px = static_cast<double>(i % k);
        const double py = static_cast<double>(i / k);
        for (std::uint32_t j = 0; j < kLodBlocksPerPatch; ++j)
        {
            const TerrainLodBlock& block = lod.patches[i][j];
            const auto x0 = static_cast<float>(px * 1024.0 + 32.0 * (j % kLodBlocksPerRow));
            const auto z0 = static_cast<float>(py * 1024.0 + 32.0 * (j / kLodBlocksPerRow));
            bool outside = false;
            for (const auto& plane : frustum.planes)
            {
                // Picks the corner of the box that lies farthest along the plane's normal. If even
                // that corner is not in front, the whole box is outside.
                const float x = plane[0] > 0 ? x0 + 32.0f : x0;
                const float y = plane[1] > 0 ? block.maxHeight : block.minHeight;
                const float z = plane[2] > 0 ? z0 + 32.0f : z0;
                if (plane[0] * x + plane[1] * y + plane[2] * z + plane[3] <= 0)
                {
                    outside = true;
                    break;
                }
            }
            visible[i * kLodBlocksPerPatch + j] = outside ? 0 : 1;
        }
    }
}

// Brings the trees in line with the visibility list, which needs one entry per block in the order
// CullTerrainLod writes: patch by patch, then row by row.
void RefineTerrainLod(OriginalTerrainLod& lod, std::span<const std::uint8_t> visible, float eyeX, float eyeZ)
{
    if (visible.size() != lod.patches.size() * kLodBlocksPerPatch)
        throw std::invalid_argument("Terrain LOD visibility does not match the terrain");
    const std::uint32_t k = lod.patchesPerSide;
    for (std::size_t i = 0; i < lod.patches.size(); ++i)
    {
        const double px = static_cast<double>(i % k);
        const double py = static_cast<double>(i / k);
        // Converts world units to cells of this patch: an eye at x = 1500 seen from the patch
        // starting at 1024 is at (1500 - 1024) * 0.5 = 238.
        const auto viewerX = static_cast<float>((eyeX - px * 1024.0) * 0.5);
        const auto viewerY = static_cast<float>((eyeZ - py * 1024.0) * 0.5);
        for (std::uint32_t j = 0; j < kLodBlocksPerPatch; ++j)
        {
            TerrainLodBlock& block = lod.patches[i][j];
            if (visible[i * kLodBlocksPerPatch + j] == 0)
            {
                // Collapsing returns nodes for reuse, yet a hidden block may keep some triangles
                // split where a neighbour needs them, and a visible block handled later can split
                // it again.
                block.visible = false;
                lod.collapse(block.leftRoot);
                lod.collapse(block.rightRoot);
                continue;
            }
            block.visible = true;
            lod.refineBlock(i, j, viewerX, viewerY);
        }
    }
}

void CullAndRefineTerrainLod(OriginalTerrainLod& lod, const FrustumPlanes& frustum, float eyeX, float eyeZ)
{
    std::vector<std::uint8_t> visible;
    CullTerrainLod(lod, frustum, visible);
    RefineTerrainLod(lod, visible, eyeX, eyeZ);
}

} // namespace native
