#include "platform/text_surface.h"

namespace platform
{

std::unique_ptr<TextDeviceContext> CreateMemoryTextContext() { return nullptr; }
std::unique_ptr<TextBitmap> CreateTextBitmap(const BitmapInfoHeader&, std::uint32_t) { return nullptr; }
std::unique_ptr<TextFont> CreateTextFont(const FontDesc&) { return nullptr; }

} // namespace platform
