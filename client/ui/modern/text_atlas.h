#pragma once
// Room for interface text bitmaps in one atlas page: shelves (rows of equal height) stacked from
// the top, each with its free spans. A bitmap goes on the lowest fitting shelf of a height close
// to its own, else on a new shelf, else on any taller shelf with room; what is given back joins
// its neighbours, and empty shelves at the bottom of the stack are taken off it.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace native
{

// A place in an atlas page; x and y are its top-left texel, width and height what was asked.
struct AtlasRect
{
    std::uint32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
};

class AtlasShelfPacker
{
  public:
    AtlasShelfPacker(std::uint32_t width, std::uint32_t height);

    // A place of the size, none when the page has no room for it.
    std::optional<AtlasRect> allocate(std::uint32_t width, std::uint32_t height);
    // Gives back a place allocate returned (and not given back since).
    void release(const AtlasRect& rect);
    // Nothing is placed.
    bool empty() const { return placed_ == 0; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

  private:
    struct Shelf
    {
        std::uint32_t height = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> free; // [begin, end), in order
    };
    std::optional<AtlasRect> placeOn(std::uint32_t y, Shelf& shelf, std::uint32_t width, std::uint32_t height);

    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t top_ = 0; // the first row below every shelf
    std::map<std::uint32_t, Shelf> shelves_; // by the shelf's first row
    std::size_t placed_ = 0;
};

} // namespace native
