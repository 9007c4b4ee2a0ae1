/*
 * Holds the fixed list of option window textures with two dimensions for each, and two helpers for
 * the bytes of an artwork file: a check on the encoded size and a wipe of the buffer. The
 * functions share no state; the list is constant, and the helpers work on what they are given.
 */
#include "client/data/tables/option_window_artwork.h"

#include <algorithm>
#include <stdexcept>

namespace native
{

const std::array<OptionArtworkSlot, kOptionArtworkSlotCount>& OptionWindowArtworkSlots()
{
    // Built once, on the first call, even when several threads make it together; the returned
    // reference lasts as long as the program's static data. kOptionArtworkSlotCount has to match
    // the rows: one row too many does not compile, while one too few leaves a default slot at the
    // end.
    static const std::array<OptionArtworkSlot, kOptionArtworkSlotCount> slots = {{
        {u"interface\\option_main.tga", 256, 512},
        {u"interface\\option_graphic.tga", 512, 1024},
        {u"interface\\option_sound.tga", 256, 512},
        {u"interface\\option_user.tga", 512, 512},
        {u"interface\\option_key.tga", 512, 512},
        {u"interface\\option_help.tga", 512, 512},
        {u"interface\\option_graphic_resol.tga", 128, 32},
        {u"interface\\option_graphic_resol_2.tga", 128, 32},
        {u"interface\\option_graphic_slider.tga", 32, 32},
        {u"interface\\option_main_button.tga", 512, 256},
        {u"interface\\option_main_button2.tga", 128, 128},
        {u"interface\\option_reset_button.tga", 128, 128},
        {u"interface\\option_search_button.tga", 64, 128},
        {u"interface\\ch_option_graphic2.tga", 512, 512},
        {u"interface\\option_plus_key.tga", 512, 512},
        {u"interface\\option_help_button.tga", 512, 256},
        {u"interface\\chat_check.tga", 16, 16},
        {u"interface\\talk1_close_button.tga", 128, 32},
        {u"interface\\1_basic_nav.tga", 64, 256},
        {u"interface\\2_play_nav.tga", 64, 128},
        {u"interface\\3_interface_nav.tga", 64, 512},
        {u"interface\\4_etc_nav.tga", 64, 128},
        {u"interface\\1_1_move.tga", 512, 512},
        {u"interface\\1_2_combat.tga", 512, 512},
        {u"interface\\1_3_pickup.tga", 512, 512},
        {u"interface\\1_4_chat_01.tga", 512, 512},
        {u"interface\\1_4_chat_02.tga", 512, 512},
        {u"interface\\1_5_skill.tga", 512, 512},
        {u"interface\\1_6_quest.tga", 512, 512},
        {u"interface\\1_7_party.tga", 512, 512},
        {u"interface\\2_1_levelup.tga", 512, 256},
        {u"interface\\2_2_useitem.tga", 512, 256},
        {u"interface\\2_3_rapis.tga", 512, 256},
        {u"interface\\2_4_trade.tga", 512, 256},
        {u"interface\\3_1_mouse.tga", 512, 256},
        {u"interface\\3_2_keyboard.tga", 512, 256},
        {u"interface\\3_3_hotkey.tga", 512, 256},
        {u"interface\\3_4_minimap.tga", 512, 256},
        {u"interface\\3_5_rader.tga", 512, 256},
        {u"interface\\3_6_stats.tga", 512, 256},
        {u"interface\\3_7_inventory.tga", 512, 256},
        {u"interface\\3_8_skill.tga", 512, 256},
        {u"interface\\3_9_quest.tga", 512, 256},
        {u"interface\\4_1_bless.tga", 512, 256},
        {u"interface\\5_1_subskill.tga", 512, 256},
        {u"interface\\6_1_playmode.tga", 512, 256},
    }};
    return slots;
}

// Accepts 1 to 16777216 bytes, both ends included; 0 and 16777217 throw.
void CheckOptionArtworkEncodedSize(std::uint64_t size)
{
    if (size == 0 || size > 16777216)
        throw std::runtime_error("Original character-options asset has an invalid encoded size");
}

// Zeroes the contents in place and leaves the vector's length as it was. The statement after the
// fill gives the compiler the buffer address and declares memory as used, so the zeros count as
// read. It is GNU syntax, which GCC and Clang accept.
void WipeArtworkBytes(std::vector<std::uint8_t>& bytes)
{
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    // Keeps the stores: the buffer is released right after.
    asm volatile("" : : "r"(bytes.data()) : "memory");
}

} // namespace native
