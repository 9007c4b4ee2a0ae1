/*
 * Edits the login fields in memory and keeps the login choices in the player settings and the
 * registry. Keys and characters arrive separately: navigation, deletion and clipboard keys go
 * through keyDown, typed text and backspace through character, and both change the text through
 * replaceSelection. Anchor and caret are indices that must stay within the text, and the selection
 * is the span between them. When loading, a usable settings value wins over the registry, which
 * serves as the fallback for Save ID and the account ID.
 */
#include "client/ui/login_input.h"

#include "client/settings/original_config.h"
#include "platform/errors.h"
#include "platform/registry.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// Compared with a character unit, not a key code: keyDown leaves backspace alone and character
// handles it.
constexpr std::uint32_t kVkBack = 0x08;
constexpr std::uint32_t kVkEnd = 0x23;
constexpr std::uint32_t kVkHome = 0x24;
constexpr std::uint32_t kVkLeft = 0x25;
constexpr std::uint32_t kVkRight = 0x27;
constexpr std::uint32_t kVkInsert = 0x2D;
constexpr std::uint32_t kVkDelete = 0x2E;
constexpr std::size_t kSavedIdLimit = 259;
constexpr std::size_t kRegistryIdUnits = 33;

std::string Code(std::uint32_t code)
{
    return std::to_string(code);
}

} // namespace

// The old text is overwritten first, so the argument must not be a view of this entry's own text.
// The caret ends up at the start.
void TextEntry::setText(std::u16string_view text)
{
    wipe();
    text_.assign(text.begin(), text.end());
    anchor_ = caret_ = 0;
}

// clear() alone only resets the length and would leave the old units in the buffer.
void TextEntry::wipe()
{
    std::fill(text_.begin(), text_.end(), u'\0');
    text_.clear();
    anchor_ = caret_ = 0;
}

std::u16string TextEntry::readLimited() const
{
    return text_.substr(0, std::min(text_.size(), limit_));
}

// The start may lie after the end: the caret goes to the second argument, and selectionStart and
// selectionEnd put the two in order. Values past the text are cut to its length.
void TextEntry::setSelection(std::size_t start, std::size_t end)
{
    anchor_ = std::min(start, text_.size());
    caret_ = std::min(end, text_.size());
}

std::size_t TextEntry::characterAt(int x, int glyphWidth) const
{
    // Also keeps a zero width out of the division and a negative result out of the unsigned index.
    if (x <= 0 || glyphWidth <= 0)
    {
        return 0;
    }
    // The nearer edge of the character under the point.
    const std::size_t index = static_cast<std::size_t>((x + glyphWidth / 2) / glyphWidth);
    // With 8-pixel glyphs, x 11 gives (11 + 4) / 8 = 1 and x 12 gives 2; points beyond the text
    // give its end.
    return std::min(index, text_.size());
}

// Extending leaves the anchor in place, so the selection grows or shrinks with the caret. The
// clamp lets callers pass one past the end.
void TextEntry::moveCaret(std::size_t to, bool extend)
{
    caret_ = std::min(to, text_.size());
    if (!extend)
    {
        anchor_ = caret_;
    }
}

// The single path for typing, pasting and deleting; an empty insert deletes the selection. An
// insert that is too long is cut to fit, not refused.
void TextEntry::replaceSelection(std::u16string_view insert)
{
    const std::size_t start = selectionStart();
    const std::size_t end = selectionEnd();
    // Room counts the selection as already removed: limit 32, 30 units of text and 5 selected
    // leave room for 7. The comparison comes first because setText can store more than the limit,
    // and the unsigned subtraction would then wrap.
    const std::size_t room =
        limit_ > text_.size() - (end - start) ? limit_ - (text_.size() - (end - start)) : 0;
    const std::u16string_view kept = insert.substr(0, std::min(insert.size(), room));
    if (kept.empty() && start == end)
    {
        return;
    }
    // Overwrite the removed units in place before the text shrinks or moves, so no stale
    // copy of a typed password stays in the buffer's tail.
    std::u16string next;
    // Reserving up front keeps the appends from reallocating for text within the limit, which
    // would leave partial copies in released memory.
    next.reserve(limit_ + 1);
    next.append(text_, 0, start);
    next.append(kept);
    next.append(text_, end, std::u16string::npos);
    std::fill(text_.begin(), text_.end(), u'\0');
    text_.swap(next);
    anchor_ = caret_ = start + kept.size();
}

// The first switch handles editing keys with or without Ctrl, the second the letter shortcuts that
// need it. True means the key was taken, even if nothing changed, such as Left at the start of the
// text.
bool TextEntry::keyDown(std::uint32_t vk, bool shift, bool control, const ClipboardAccess& clipboard)
{
    if (!enabled_)
    {
        return false;
    }
    const bool hasSelection = selectionStart() != selectionEnd();
    auto copy = [&]
    {
        // A password entry never gives its text away, as a password edit control refuses to.
        if (!password_ && hasSelection && clipboard.setText)
        {
            clipboard.setText(
                std::u16string_view(text_).substr(selectionStart(), selectionEnd() - selectionStart()));
        }
    };
    auto paste = [&]
    {
        if (!clipboard.text)
        {
            return;
        }
        std::optional<std::u16string> pasted = clipboard.text();
        if (!pasted)
        {
            return;
        }
        // A single-line entry takes the text up to the first line break.
        const std::size_t end = pasted->find_first_of(u"\r\n");
        std::u16string line = pasted->substr(0, end);
        // Drops tabs and other control units, which character() refuses as well.
        std::erase_if(line, [](char16_t c) { return c < 0x20; });
        replaceSelection(line);
        std::fill(pasted->begin(), pasted->end(), u'\0');
    };
    switch (vk)
    {
    case kVkLeft:
        // Without Shift, an arrow key collapses a selection to its near edge instead of moving one
        // character.
        if (!shift && hasSelection)
        {
            moveCaret(selectionStart(), false);
        }
        else
        {
            // The caret is unsigned, so stepping back from 0 would wrap to a huge index and clamp
            // to the end.
            moveCaret(caret_ == 0 ? 0 : caret_ - 1, shift);
        }
        return true;
    case kVkRight:
        if (!shift && hasSelection)
        {
            moveCaret(selectionEnd(), false);
        }
        else
        {
            moveCaret(caret_ + 1, shift);
        }
        return true;
    case kVkHome:
        moveCaret(0, shift);
        return true;
    case kVkEnd:
        moveCaret(text_.size(), shift);
        return true;
    case kVkDelete:
        // Shift+Delete is cut. A password entry takes the key but keeps its text, since removing
        // what could not be copied would lose it.
        if (shift)
        {
            copy();
            if (!password_)
            {
                replaceSelection(u"");
            }
            return true;
        }
        // With nothing selected, the next character is selected first so the common replace path
        // removes it. At the end of the text nothing happens.
        if (!hasSelection && caret_ < text_.size())
        {
            anchor_ = caret_ + 1;
        }
        replaceSelection(u"");
        return true;
    case kVkInsert:
        if (control)
        {
            copy();
        }
        else if (shift)
        {
            paste();
        }
        return true;
    default:
        break;
    }
    // Letters without Ctrl are not taken here; their text comes in through character().
    if (!control)
    {
        return false;
    }
    switch (vk)
    {
    case 'A':
        anchor_ = 0;
        caret_ = text_.size();
        return true;
    case 'C':
        copy();
        return true;
    case 'X':
        if (!password_)
        {
            copy();
            replaceSelection(u"");
        }
        return true;
    case 'V':
        paste();
        return true;
    default:
        return false;
    }
}

bool TextEntry::character(char16_t unit)
{
    if (!enabled_)
    {
        return false;
    }
    if (unit == kVkBack)
    {
        if (selectionStart() == selectionEnd() && caret_ > 0)
        {
            anchor_ = caret_ - 1;
        }
        replaceSelection(u"");
        return true;
    }
    // Ctrl shortcuts also produce control characters, such as 0x03 for Ctrl+C; refusing them keeps
    // them out of the text.
    if (unit < 0x20 || unit == 0x7F)
    {
        return false;
    }
    // A full entry with no selection still takes the character but inserts nothing.
    replaceSelection(std::u16string_view(&unit, 1));
    return true;
}

// The pointer refers to a member of this object, so it must not outlive it; null means no entry
// has the focus.
TextEntry* LoginInputs::focused()
{
    switch (focus)
    {
    case LoginFocus::Id:
        return &id;
    case LoginFocus::Password:
        return &password;
    case LoginFocus::CharacterName:
        return &characterName;
    default:
        return nullptr;
    }
}

void LoginInputs::moveFocus()
{
    focus = focus == LoginFocus::Id ? LoginFocus::Password : LoginFocus::Id;
}

void LoginInputs::focusForLogin()
{
    focus = id.text().empty() ? LoginFocus::Id : LoginFocus::Password;
}

// Failures become a return value, so a caller can carry on when the settings cannot be written.
bool SaveLoginIdSetting(const std::filesystem::path& folder, std::u16string_view id)
{
    try
    {
        WriteOriginalConfigValues(folder, {OriginalConfigEdit{u"LOGIN", u"ID", std::u16string(id)}});
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool SaveLoginIdSaveChoice(const std::filesystem::path& folder, bool saveId)
{
    try
    {
        WriteOriginalConfigValues(
            folder, {OriginalConfigEdit{u"INTERFACE", u"LOGIN_ID_SAVE", saveId ? u"TRUE" : u"FALSE"}});
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

LoginChoices LoadLoginChoices(const std::filesystem::path& folder)
{
    LoginChoices choices;
    std::uint32_t registrySaveId = 1;
    std::uint32_t error = platform::RegistryReadDword(platform::RegistryHive::CurrentUser, kLoginRegistryKey,
                                                      u"SaveId", registrySaveId);
    // A missing value is normal and means Save ID is on; other errors stop the load.
    if (error == platform::kErrorFileNotFound)
    {
        registrySaveId = 1;
    }
    else if (error != 0)
    {
        throw std::runtime_error("Cannot read native login Save ID preference; Win32=" + Code(error));
    }
    const std::optional<std::u16string> saveSetting =
        ReadOriginalConfigValue(folder, u"INTERFACE", u"LOGIN_ID_SAVE");
    // A nonempty setting decides alone, and only the exact text TRUE turns saving on: "true"
    // counts as off even if the registry says 1. An absent or empty setting falls back to the
    // registry.
    choices.saveId = saveSetting && !saveSetting->empty() ? *saveSetting == u"TRUE" : registrySaveId != 0;

    std::uint32_t show = 0;
    error = platform::RegistryReadDword(platform::RegistryHive::CurrentUser, kLoginRegistryKey,
                                        u"ShowPassword", show);
    if (error != 0 && error != platform::kErrorFileNotFound)
    {
        throw std::runtime_error("Cannot read native login Show Password preference; Win32=" + Code(error));
    }
    choices.showPassword = error == 0 && show != 0;

    // With saving off, no stored ID is read and savedId stays empty.
    if (choices.saveId)
    {
        const std::optional<std::u16string> stored = ReadOriginalConfigValue(folder, u"LOGIN", u"ID");
        std::u16string id = stored.value_or(u"");
        id.resize(std::min(id.size(), kSavedIdLimit));
        if (id.empty())
        {
            std::u16string registryId;
            error = platform::RegistryReadString(platform::RegistryHive::CurrentUser, kLoginRegistryKey,
                                                 u"UserId", kRegistryIdUnits, registryId);
            if (error == 0)
            {
                id = registryId;
            }
            else if (error != platform::kErrorFileNotFound)
            {
                throw std::runtime_error("Cannot read native login saved ID; Win32=" + Code(error));
            }
            // The settings are the place of record: an ID only the registry held moves there once.
            // An empty ID the settings already hold is not written again at every start.
            if (!id.empty() || !stored)
            {
                // The result is dropped because a failed write must not block the login; the
                // registry still holds the ID, so the next load tries again.
                static_cast<void>(SaveLoginIdSetting(folder, id));
            }
        }
        choices.savedId = std::move(id);
    }
    return choices;
}

void SaveLoginChoices(const std::filesystem::path& folder, const LoginChoices& choices)
{
    // The outcome is kept and reported last, so a failed settings write does not stop the registry
    // write. If both fail, the registry error is the one thrown.
    const bool saved = SaveLoginIdSaveChoice(folder, choices.saveId);
    const std::uint32_t error =
        platform::RegistryWriteDword(platform::RegistryHive::CurrentUser, kLoginRegistryKey, u"ShowPassword",
                                     choices.showPassword ? 1 : 0);
    if (error != 0)
    {
        throw std::runtime_error("Cannot save native login Show Password preference; Win32=" + Code(error));
    }
    if (!saved)
    {
        throw std::runtime_error("Cannot save the game.toml Save ID check; Win32=29");
    }
}

} // namespace native
