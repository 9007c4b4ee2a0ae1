/*
 * Builds the numbered texture paths for game cards and tarot cards.
 */
#include "client/data/tables/game_card_art.h"

namespace native
{
namespace
{

std::u16string Decimal(int number)
{
    // The digits are ASCII, so widening each char is enough; 7 gives "7", without padding.
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

std::u16string GameCardPath(int number)
{
    return u"interface\\gamecard\\game_card" + Decimal(number) + u".tga";
}

std::u16string TarotCardPath(int number)
{
    return u"interface\\tarocard\\tarocard" + Decimal(number) + u".tga";
}

} // namespace native
