#pragma once
// The login screen's own text entries: the account ID, the password and the character name.
// The window layer has no edit controls, so these objects keep the text, the limit, the
// caret and the selection, take the keys and characters the window procedure routes to
// them, and reach the clipboard through the window system. The screens draw them from the
// state read here. Also the two login choices (Save ID, Show Password) and the saved ID.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace native
{

inline constexpr std::size_t kLoginTextLimit = 32;
inline constexpr std::size_t kCharacterNameLimit = 13;

// The clipboard of the window system.
struct ClipboardAccess
{
    std::function<bool(std::u16string_view)> setText;
    std::function<std::optional<std::u16string>()> text;
};

class TextEntry
{
  public:
    TextEntry(std::size_t limit, bool password) : limit_(limit), password_(password) {}

    // SetWindowTextW: the whole text, not cut to the limit (EM_LIMITTEXT limits typing only).
    void setText(std::u16string_view text);
    const std::u16string& text() const { return text_; }
    // GetWindowTextW into a buffer of limit + 1 units: at most the limit's characters.
    std::u16string readLimited() const;
    void clear() { setText(u""); }
    // Overwrites the text's storage before it is emptied.
    void wipe();

    std::size_t limit() const { return limit_; }
    bool password() const { return password_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // EM_GETSEL / EM_SETSEL: start and end as character indices; the caret is at the end.
    std::size_t selectionStart() const { return std::min(anchor_, caret_); }
    std::size_t selectionEnd() const { return std::max(anchor_, caret_); }
    std::size_t caret() const { return caret_; }
    void setSelection(std::size_t start, std::size_t end);
    // EM_CHARFROMPOS for a point x pixels from the field's left edge, with the glyph width
    // the field is drawn with.
    std::size_t characterAt(int x, int glyphWidth) const;

    // WM_KEYDOWN: true when the key was an editing key. shift and control are the modifier
    // states.
    bool keyDown(std::uint32_t virtualKey, bool shift, bool control, const ClipboardAccess& clipboard);
    // WM_CHAR: printable characters replace the selection within the limit; backspace
    // deletes. True when taken.
    bool character(char16_t unit);

  private:
    void replaceSelection(std::u16string_view insert);
    void moveCaret(std::size_t to, bool extend);

    std::size_t limit_;
    bool password_;
    bool enabled_ = true;
    std::u16string text_;
    std::size_t anchor_ = 0;
    std::size_t caret_ = 0;
};

enum class LoginFocus : std::uint8_t
{
    None,
    Id,
    Password,
    CharacterName,
};

// The three entries and the keyboard focus among them.
struct LoginInputs
{
    TextEntry id{kLoginTextLimit, false};
    TextEntry password{kLoginTextLimit, true};
    TextEntry characterName{kCharacterNameLimit, false};
    LoginFocus focus = LoginFocus::None;

    TextEntry* focused();
    // Tab on the login panel: from the ID to the password, from anywhere else to the ID.
    void moveFocus();
    // The login screen's start: the password when the ID holds text, else the ID.
    void focusForLogin();
};

// The per-user registry key of the login choices.
inline constexpr std::u16string_view kLoginRegistryKey = u"Software\\Korvan\\NativeClient\\Login";

struct LoginChoices
{
    bool saveId = true;
    bool showPassword = false;
    std::u16string savedId;
};

// Reads the choices and the saved ID from the registry and the player settings, moving an ID
// only the registry holds into the settings once. Throws std::runtime_error.
LoginChoices LoadLoginChoices(const std::filesystem::path& settingsFolder);
// Writes [LOGIN] ID / [INTERFACE] LOGIN_ID_SAVE; false when the write failed.
bool SaveLoginIdSetting(const std::filesystem::path& settingsFolder, std::u16string_view id);
bool SaveLoginIdSaveChoice(const std::filesystem::path& settingsFolder, bool saveId);
// Writes LOGIN_ID_SAVE and the registry's ShowPassword. Throws std::runtime_error.
void SaveLoginChoices(const std::filesystem::path& settingsFolder, const LoginChoices& choices);

} // namespace native
