/*
 * Hands out rectangles of a fixed-size page and takes them back, storing just the free spans of
 * each shelf. allocate picks or opens a shelf and leaves the horizontal cut to placeOn; release
 * merges the returned span and then moves top_ up past empty shelves at the end. The shelves fill
 * the rows above top_ without gaps, so top_ never exceeds height_ and height_ - top_ cannot wrap.
 */
#include "client/ui/modern/text_atlas.h"

#include <algorithm>

namespace native
{

AtlasShelfPacker::AtlasShelfPacker(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}

std::optional<AtlasRect> AtlasShelfPacker::placeOn(std::uint32_t y, Shelf& shelf, std::uint32_t width,
                                                   std::uint32_t height)
{
    for (auto& span : shelf.free)
        if (span.second - span.first >= width)
        {
            // The rectangle is copied out before the span shrinks; the erase below invalidates
            // span, so nothing may read it afterwards.
            const AtlasRect rect{span.first, y, width, height};
            span.first += width;
            if (span.first == span.second)
                shelf.free.erase(shelf.free.begin() + (&span - shelf.free.data()));
            ++placed_;
            return rect;
        }
    return std::nullopt;
}

std::optional<AtlasRect> AtlasShelfPacker::allocate(std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0 || width > width_ || height > height_)
        return std::nullopt;
    // Shelves a little taller than the bitmap waste little; the closest height goes first.
    const std::uint32_t closeEnough = height + height / 4 + 2;
    Shelf* best = nullptr;
    std::uint32_t bestY = 0;
    // Only shelves with room compete, so a full shelf of the ideal height does not hide a slightly
    // taller one. For height 8 the limit is 12, and on equal heights the upper shelf wins because
    // the map goes by row.
    for (auto& [y, shelf] : shelves_)
        if (shelf.height >= height && shelf.height <= closeEnough && (best == nullptr || shelf.height < best->height))
        {
            const bool room = std::any_of(shelf.free.begin(), shelf.free.end(),
                                          [width](const auto& span) { return span.second - span.first >= width; });
            if (room)
            {
                best = &shelf;
                bestY = y;
            }
        }
    if (best != nullptr)
        return placeOn(bestY, *best, width, height);
    // Heights rounded up to even rows let texts of nearby sizes share later.
    const std::uint32_t shelfHeight = std::min(height_, (height + 1) / 2 * 2);
    if (height_ - top_ >= shelfHeight)
    {
        Shelf& shelf = shelves_[top_];
        shelf.height = shelfHeight;
        shelf.free.push_back({0, width_});
        const std::uint32_t y = top_;
        top_ += shelfHeight;
        return placeOn(y, shelf, width, height);
    }
    for (auto& [y, shelf] : shelves_)
        if (shelf.height >= height)
            if (std::optional<AtlasRect> rect = placeOn(y, shelf, width, height))
                return rect;
    return std::nullopt;
}

void AtlasShelfPacker::release(const AtlasRect& rect)
{
    const auto found = shelves_.find(rect.y);
    if (found == shelves_.end() || rect.width == 0)
        return;
    auto& free = found->second.free;
    std::pair<std::uint32_t, std::uint32_t> span{rect.x, rect.x + rect.width};
    // Free spans are sorted and disjoint, so this finds the right neighbour. Joining right before
    // left lets a piece between two free spans fuse all three: [0, 10), [10, 20) and [20, 64)
    // become [0, 64).
    auto at = std::lower_bound(free.begin(), free.end(), span);
    if (at != free.end() && at->first == span.second)
    {
        span.second = at->second;
        at = free.erase(at);
    }
    if (at != free.begin() && std::prev(at)->second == span.first)
        std::prev(at)->second = span.second;
    else
        free.insert(at, span);
    --placed_;
    // Empty shelves at the bottom of the stack give their rows back to any height.
    while (!shelves_.empty())
    {
        // An empty shelf with a used one below it stays, at its old height, until that one goes
        // too.
        auto last = std::prev(shelves_.end());
        const Shelf& shelf = last->second;
        if (!(shelf.free.size() == 1 && shelf.free[0].first == 0 && shelf.free[0].second == width_))
            break;
        top_ = last->first;
        shelves_.erase(last);
    }
}

} // namespace native
