#pragma once
// Where the cooked form of an original asset is stored. The mapping is a rule of the game
// data, not of any one back-end: the pack source looks twins up with it, the release check
// finds rows with it and the cooked loaders choose their reader with it.

#include <string>
#include <string_view>

namespace native
{

// The name under which the cooked form of an original asset is stored (the folder and stem
// kept, the extension replaced); empty when the asset has no cooked form.
std::u16string CookedAssetPath(std::u16string_view path);

// The stem followed by "-" and the number's last digit: a further twin of a texture or a
// sound in the same folder (a-2.ntex beside a.ntex).
std::u16string NumberedTwinPath(std::u16string_view path, unsigned number);

} // namespace native
