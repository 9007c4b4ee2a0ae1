#pragma once
// The native sign-in fields: the user name, the password and the two-factor code are typed
// into fields of the launcher window laid exactly over the page's sign-in boxes, never into
// the page (whose process keeps what it is given for as long as it likes). This is
// their state and logic (layout from the page's geometry, placement for the window's size
// and DPI, text limits, busy and reveal states, keys, wiping); the window draws the fields
// from fieldState() and feeds its keyboard and focus events in. Window thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::webview
{
class PageWindow;
class TextField;
} // namespace platform::webview

namespace launcher
{

inline constexpr std::size_t kUserFieldLimit = 18;
inline constexpr std::size_t kPasswordFieldLimit = 64;
// Six digits, or a recovery code such as "abcde-12345"; the site takes up to 20 characters.
inline constexpr std::size_t kCodeFieldLimit = 20;
inline constexpr char16_t kPasswordMask = u'\u25CF';

enum class SignInField
{
    User,
    Password,
    Code, // the two-factor code, laid over the page's code box at the code step
};

enum class FieldKey
{
    Enter,
    Tab,
};

struct PageRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// What the window draws for one field.
struct FieldState
{
    bool created = false;
    bool visible = false;
    bool readOnly = false;
    std::int32_t x = 0; // client pixels
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::u16string text;
    char16_t passwordChar = 0; // 0: shown as typed
};

// One number of an "auth.fields" message: an optional "-" and digits, -32768..32768.
bool ReadLayoutNumber(const std::map<std::string, std::string>& message, const std::string& name,
                      std::int32_t& value);

class SignInFields
{
  public:
    SignInFields() = default;
    ~SignInFields();
    SignInFields(const SignInFields&) = delete;
    SignInFields& operator=(const SignInFields&) = delete;

    // postToPage sends a JSON text to the page; focusPage moves the keyboard focus to the page.
    void init(std::function<void(std::string)> postToPage, std::function<void()> focusPage);
    // The window's drawing side: whether it can create a field (a failure leaves them inactive).
    void setFieldFactory(std::function<bool(SignInField)> create) { create_ = std::move(create); }
    // The window's drawing side: told after every change it must draw; focusMoved when the
    // keyboard focus should go to focusedField().
    void setObserver(std::function<void(bool focusMoved)> changed) { changed_ = std::move(changed); }
    // Whether the launcher window is visible (a window without it counts as visible).
    void setWindowVisibility(std::function<bool()> visible) { windowVisible_ = std::move(visible); }
    bool windowVisible() const { return !windowVisible_ || windowVisible_(); }

    // "auth.fields" with "visible" "1": reads vw, vh, ux..uh and px..ph, and cx..ch when the
    // page shows its code box (without them the code field hides); an invalid layout hides
    // every field.
    void layout(const std::map<std::string, std::string>& message);
    // The window's client size and DPI; called on resizes and DPI changes.
    void position(std::int32_t clientWidth, std::int32_t clientHeight, std::uint32_t dpi);
    // The two texts, when the fields are active, exist and the window is visible.
    bool read(std::u16string& user, std::u16string& password, bool windowVisible) const;
    // The code field's text, on the same terms, the code field existing.
    bool readCode(std::u16string& code, bool windowVisible) const;
    void setBusy(bool busy);
    void reveal(bool show);
    void focus(bool password);
    void focus(SignInField field);
    // The page's request, made when it had heard of `seen` of the player's own moves between the
    // fields: a request made before the player's latest move is stale (the player chose another
    // field meanwhile) and changes nothing.
    void focusFromPage(SignInField field, std::uint64_t seen);
    // How often the player's keyboard went from one field to another (told to the page with
    // each focus report).
    std::uint64_t focusMoves() const { return focusMoves_; }
    void hide();
    void destroy();

    // Events from the window.
    void typeText(SignInField field, std::u16string_view text);
    // The field's whole text as the window's field now holds it (the old one is wiped).
    void setText(SignInField field, std::u16string_view text);
    void gotFocus(SignInField field, bool capsLockOn);
    void lostFocus();
    void capsLockReleased(bool capsLockOn);
    // Enter or Tab pressed; repeat is a held key's repetition. The key is always consumed.
    void keyDown(SignInField field, FieldKey key, bool shift, bool repeat);

    // Moves the keyboard focus from the fields to the page (the code step's box is there).
    void moveFocusToPage() const
    {
        if (focusPage_)
        {
            focusPage_();
        }
    }

    bool active() const { return active_; }
    const FieldState& fieldState(SignInField field) const
    {
        return field == SignInField::User ? user_ : field == SignInField::Password ? password_ : code_;
    }
    // The font height for the current DPI (negative: character height, as the window's font wants).
    std::int32_t fontHeight() const { return fontHeight_; }
    // Which field the window should hold the keyboard focus in, when focus() moved it.
    SignInField focusedField() const { return focused_; }

  private:
    FieldState& state(SignInField field)
    {
        return field == SignInField::User ? user_ : field == SignInField::Password ? password_ : code_;
    }
    void post(std::string json) const;
    void changed(bool focusMoved = false) const
    {
        if (changed_)
        {
            changed_(focusMoved);
        }
    }
    void conceal();
    void placeOne(FieldState& field, const PageRect& box, std::int32_t clientWidth, std::int32_t clientHeight,
                  std::uint32_t dpi);

    std::function<void(std::string)> post_;
    std::function<void()> focusPage_;
    std::function<bool(SignInField)> create_;
    std::function<void(bool)> changed_;
    std::function<bool()> windowVisible_;
    FieldState user_;
    FieldState password_;
    FieldState code_;
    bool active_ = false;
    bool codeLaidOut_ = false; // the last layout gave a code box
    std::int32_t viewportWidth_ = 0;
    std::int32_t viewportHeight_ = 0;
    PageRect userBox_;
    PageRect passwordBox_;
    PageRect codeBox_;
    std::int32_t clientWidth_ = 0;
    std::int32_t clientHeight_ = 0;
    std::uint32_t dpi_ = 96;
    std::uint32_t fontDpi_ = 0;
    std::int32_t fontHeight_ = 0;
    SignInField focused_ = SignInField::User;
    std::uint64_t focusMoves_ = 0;
    std::optional<SignInField> reported_; // the field of the last focus report
};

// The launcher window's one set of fields.
SignInFields& LauncherSignInFields();

// Draws a set of fields as native text fields laid over the page of a window, and feeds the
// typing, focus and keys of those back in. While it lives the fields follow the window's
// size and visibility; when it goes, the fields are destroyed (their texts wiped).
class SignInFieldWidgets
{
  public:
    SignInFieldWidgets(SignInFields& fields, platform::webview::PageWindow& window);
    ~SignInFieldWidgets();
    SignInFieldWidgets(const SignInFieldWidgets&) = delete;
    SignInFieldWidgets& operator=(const SignInFieldWidgets&) = delete;

    // The page's area changed size.
    void resized(std::int32_t width, std::int32_t height);

  private:
    bool create(SignInField which);
    void draw(bool focusMoved);
    void textChanged(SignInField which);

    SignInFields& fields_;
    platform::webview::PageWindow& window_;
    std::unique_ptr<platform::webview::TextField> user_;
    std::unique_ptr<platform::webview::TextField> password_;
    std::unique_ptr<platform::webview::TextField> code_;
    std::unique_ptr<platform::webview::TextField>& widget(SignInField which)
    {
        return which == SignInField::User ? user_ : which == SignInField::Password ? password_ : code_;
    }
    bool drawing_ = false;
};

// The page's sign-in field commands, on the launcher window's fields.
void ShowSignInFields(const std::map<std::string, std::string>& geometry);
void HideSignInFields();
void RevealSignInPassword(bool show);
// field: "user", "password" or "code"; seen: the page's count of the player's moves between the
// fields when it asked (digits), or empty.
void FocusSignInField(std::string_view field, std::string_view seen = {});

// Overwrites the text with zeros and empties it.
void WipeText(std::u16string& text);
void WipeText(std::string& text);

} // namespace launcher
