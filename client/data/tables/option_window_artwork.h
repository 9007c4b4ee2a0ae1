#pragma once
// The 46 interface images of the options window and its help pages. Every slot always gets
// an image of its sprite size: whatever goes wrong with one file, a blank image takes its
// place.

#include "client/data/game_data.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace native
{

struct OptionArtworkSlot
{
    std::u16string_view path; // in the game data
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

constexpr std::size_t kOptionArtworkSlotCount = 46;
constexpr std::uint32_t kOptionArtworkFormatRgba8 = 28; // DXGI R8G8B8A8_UNORM

const std::array<OptionArtworkSlot, kOptionArtworkSlotCount>& OptionWindowArtworkSlots();

// Throws "Original character-options asset has an invalid encoded size" for an empty file
// or one above 16 MiB.
void CheckOptionArtworkEncodedSize(std::uint64_t size);

// Overwrites the bytes with zeros in a way the compiler keeps.
void WipeArtworkBytes(std::vector<std::uint8_t>& bytes);

// What the loader takes from the game data and from the texture helpers of the asset code.
// Image is the decoded-texture type with width, height and format members.
template <typename Image> struct OptionArtworkServices
{
    std::function<std::uint64_t(std::u16string_view)> size;             // the asset's size
    std::function<std::vector<std::uint8_t>(std::u16string_view)> read; // the asset's bytes
    std::function<Image(std::span<const std::uint8_t>)> decode;         // top level as RGBA8
    std::function<Image(std::uint32_t, std::uint32_t)> blank;           // transparent sprite
    std::function<Image(Image, std::uint32_t, std::uint32_t)> fit;      // resample to a size
};

// Binds size and read to the game data, which must outlive the services.
template <typename Image>
void BindOptionArtworkGameData(OptionArtworkServices<Image>& services, const GameData& gameData)
{
    services.size = [&gameData](std::u16string_view path) { return gameData.size(path); };
    services.read = [&gameData](std::u16string_view path) { return gameData.read(path); };
}

// One picture of its slot's size. Only a failure of the resampling step (or running out of
// memory) escapes.
template <typename Image>
Image LoadOptionWindowPicture(const OptionArtworkServices<Image>& services, const OptionArtworkSlot& slot)
{
    Image image{};
    try
    {
        CheckOptionArtworkEncodedSize(services.size(slot.path));
        std::vector<std::uint8_t> bytes = services.read(slot.path);
        struct Wipe
        {
            std::vector<std::uint8_t>& bytes;
            ~Wipe() { WipeArtworkBytes(bytes); }
        } wipe{bytes};
        image = services.decode(bytes);
    }
    catch (const std::bad_alloc&)
    {
        throw;
    }
    catch (const std::exception&)
    {
        image = services.blank(slot.width, slot.height);
    }
    image = services.fit(std::move(image), slot.width, slot.height);
    if (image.width != slot.width || image.height != slot.height ||
        static_cast<std::uint32_t>(image.format) != kOptionArtworkFormatRgba8)
        image = services.blank(slot.width, slot.height);
    return image;
}

// Every slot's picture, in slot order.
template <typename Image>
std::array<Image, kOptionArtworkSlotCount>
LoadOptionWindowArtwork(const OptionArtworkServices<Image>& services)
{
    std::array<Image, kOptionArtworkSlotCount> images{};
    const auto& slots = OptionWindowArtworkSlots();
    for (std::size_t i = 0; i < slots.size(); ++i)
        images[i] = LoadOptionWindowPicture(services, slots[i]);
    return images;
}

} // namespace native
