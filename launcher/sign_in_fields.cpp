/*
 * Keeps the user, password and code fields of the sign-in page as plain state and mirrors that
 * state into text fields of the window. The page sends its boxes to layout(), which makes missing
 * fields and places them; changes of state then reach the widgets' draw() through the observer.
 * Typing goes the other way, from a widget through textChanged() to setText(), and the page learns
 * of it by messages that never hold the text. A request reads the fields first and calls
 * setBusy(true) after, because that wipes both secrets.
 */
#include "launcher/sign_in_fields.h"

#include "shared/launcher_helpers.h"

#include "platform/protected_memory.h"
#include "platform/webview/webview.h"

#include <algorithm>
#include <cstdlib>

namespace launcher
{
namespace
{

// number × numerator / denominator rounded half away from zero, as the window system's
// scaling does; 0 for a zero denominator.
std::int32_t ScaleRounded(std::int32_t number, std::int32_t numerator, std::int32_t denominator)
{
    if (denominator == 0)
    {
        return 0;
    }
    // Multiplied in 64 bits, where two 32-bit factors cannot overflow.
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = std::abs(static_cast<std::int64_t>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    // Rounds the magnitude and puts the sign back afterwards, so both signs round alike: 15 × 144
    // / 96 is 22.5 and gives (2160 + 48) / 96 = 23, and -15 gives -23.
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(static_cast<std::int64_t>(denominator));
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

void WipeText(std::u16string& text)
{
    if (!text.empty())
    {
        // Zeroed before clear(), which only drops the length and may leave the characters in the
        // buffer.
        platform::SecureZeroMemory(text.data(), text.size() * sizeof(char16_t));
    }
    text.clear();
}

void WipeText(std::string& text)
{
    if (!text.empty())
    {
        platform::SecureZeroMemory(text.data(), text.size());
    }
    text.clear();
}

// Takes a whole decimal number from -32768 to 32768 and leaves value alone on failure. A missing
// name, a lone "-", "+5" and "1.5" all fail.
bool ReadLayoutNumber(const std::map<std::string, std::string>& message, const std::string& name,
                      std::int32_t& value)
{
    const auto found = message.find(name);
    if (found == message.end())
    {
        return false;
    }
    std::string_view text = found->second;
    const bool negative = text.starts_with('-');
    if (negative)
    {
        text.remove_prefix(1);
    }
    // Ten digits at most keep the sum below far from the 64-bit limit; the range is tested only
    // once the number is complete.
    if (text.empty() || text.size() > 10)
    {
        return false;
    }
    std::int64_t magnitude = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
        {
            return false;
        }
        magnitude = magnitude * 10 + (c - '0');
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < -32768 || signedValue > 32768)
    {
        return false;
    }
    value = static_cast<std::int32_t>(signedValue);
    return true;
}

SignInFields::~SignInFields()
{
    WipeText(user_.text);
    WipeText(password_.text);
    WipeText(code_.text);
}

// Either callback may be empty: post() and keyDown() test them before the call.
void SignInFields::init(std::function<void(std::string)> postToPage, std::function<void()> focusPage)
{
    post_ = std::move(postToPage);
    focusPage_ = std::move(focusPage);
}

void SignInFields::post(std::string json) const
{
    if (post_)
    {
        post_(std::move(json));
    }
}

void SignInFields::layout(const std::map<std::string, std::string>& message)
{
    std::int32_t vw = 0;
    std::int32_t vh = 0;
    std::int32_t n[8] = {};
    static const char* const kNames[8] = {"ux", "uy", "uw", "uh", "px", "py", "pw", "ph"};
    // The viewport size becomes the divisor in placeOne(), so zero is refused here.
    bool valid = ReadLayoutNumber(message, "vw", vw) && ReadLayoutNumber(message, "vh", vh) && vw > 0 && vh > 0;
    for (int i = 0; valid && i < 8; ++i)
    {
        // In each group of four the first two are a position, which may be negative once the page
        // is scrolled; the last two are a size, which may not.
        valid = ReadLayoutNumber(message, kNames[i], n[i]) && (i % 4 < 2 || n[i] >= 0);
    }
    // The code box is optional (only the code step shows one), but when given, whole.
    std::int32_t c[4] = {};
    static const char* const kCodeNames[4] = {"cx", "cy", "cw", "ch"};
    const bool codeGiven = message.contains("cx");
    for (int i = 0; valid && codeGiven && i < 4; ++i)
    {
        valid = ReadLayoutNumber(message, kCodeNames[i], c[i]) && (i < 2 || c[i] >= 0);
    }
    if (!valid)
    {
        // A bad layout hides the fields but keeps them and their text, unlike hide(), so the next
        // good layout brings them back as they were.
        active_ = false;
        user_.visible = false;
        password_.visible = false;
        code_.visible = false;
        changed();
        return;
    }
    viewportWidth_ = vw;
    viewportHeight_ = vh;
    // Stored as edges, not sizes: x 10 with width 200 becomes left 10 and right 210.
    userBox_ = {n[0], n[1], n[0] + n[2], n[1] + n[3]};
    passwordBox_ = {n[4], n[5], n[4] + n[6], n[5] + n[7]};
    codeLaidOut_ = codeGiven;
    codeBox_ = {c[0], c[1], c[0] + c[2], c[1] + c[3]};
    // Remembered before the loop, which may create the password field.
    const bool hadPassword = password_.created;
    for (SignInField which : {SignInField::User, SignInField::Password, SignInField::Code})
    {
        FieldState& field = state(which);
        // The code field is made when a page first shows its code box.
        if (field.created || (which == SignInField::Code && !codeGiven))
        {
            continue;
        }
        // Without a factory the field counts as created, so the state also works with no widgets
        // attached.
        field.created = !create_ || create_(which);
        if (!field.created)
        {
            active_ = false;
            user_.visible = false;
            password_.visible = false;
            code_.visible = false;
            changed();
            return;
        }
    }
    // The mask is set only when the password field is new; a later layout must not cover a
    // password the player has revealed.
    if (!hadPassword)
    {
        password_.passwordChar = kPasswordMask;
    }
    active_ = true;
    // Uses the client size of the last position() call, which is why that call stores it even
    // while nothing is active.
    position(clientWidth_, clientHeight_, dpi_);
}

// Scales a box from page pixels to client pixels and clips it to the window: with a viewport 800
// wide and a client 1200 wide, left 100 becomes 150. Width and height scale separately.
void SignInFields::placeOne(FieldState& field, const PageRect& box, std::int32_t clientWidth,
                            std::int32_t clientHeight, std::uint32_t dpi)
{
    const std::int32_t left = std::max(0, ScaleRounded(box.left, clientWidth, viewportWidth_));
    const std::int32_t right = std::min(clientWidth, ScaleRounded(box.right, clientWidth, viewportWidth_));
    const std::int32_t top = std::max(0, ScaleRounded(box.top, clientHeight, viewportHeight_));
    const std::int32_t bottom = std::min(clientHeight, ScaleRounded(box.bottom, clientHeight, viewportHeight_));
    if (right <= left || bottom <= top)
    {
        field.visible = false; // scrolled out of view: hidden alone, its text kept
        return;
    }
    const std::int32_t boxHeight = bottom - top;
    // The field is a text line of 22 pixels at 96 DPI, centred in the visible part of its box: a
    // box 40 high leaves 9 above it. A lower box limits the height.
    const std::int32_t height = std::min(ScaleRounded(22, static_cast<std::int32_t>(dpi), 96), boxHeight);
    field.x = left;
    field.y = top + (boxHeight - height) / 2;
    field.width = right - left;
    field.height = height;
    field.visible = true;
}

void SignInFields::position(std::int32_t clientWidth, std::int32_t clientHeight, std::uint32_t dpi)
{
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    dpi_ = dpi == 0 ? 96 : dpi;
    if (!active_ || !user_.created || !password_.created)
    {
        return;
    }
    if (fontDpi_ != dpi_)
    {
        // Kept negative, -15 at 96 DPI, and 0 while not yet computed; draw() turns the sign round
        // for the widget.
        fontHeight_ = -ScaleRounded(15, static_cast<std::int32_t>(dpi_), 96);
        fontDpi_ = dpi_;
    }
    placeOne(user_, userBox_, clientWidth, clientHeight, dpi_);
    placeOne(password_, passwordBox_, clientWidth, clientHeight, dpi_);
    if (code_.created && codeLaidOut_)
    {
        placeOne(code_, codeBox_, clientWidth, clientHeight, dpi_);
    }
    else
    {
        code_.visible = false; // the page shows no code box: the field hides, its text kept
    }
    changed();
}

// Leaves both outputs alone when it returns false. A field's own visibility is not asked, so one
// scrolled out of view can still be read. The copies handed out are the caller's to wipe.
bool SignInFields::read(std::u16string& user, std::u16string& password, bool windowVisible) const
{
    if (!active_ || !user_.created || !password_.created || !windowVisible)
    {
        return false;
    }
    user = user_.text.substr(0, kUserFieldLimit);
    password = password_.text.substr(0, kPasswordFieldLimit);
    return true;
}

bool SignInFields::readCode(std::u16string& code, bool windowVisible) const
{
    if (!active_ || !code_.created || !windowVisible)
    {
        return false;
    }
    code = code_.text.substr(0, kCodeFieldLimit);
    return true;
}

// Sends its message only when the password was showing, so repeated calls stay quiet. It does not
// announce the new mask to the observer; each caller follows it with changed().
void SignInFields::conceal()
{
    if (password_.created && password_.passwordChar != kPasswordMask)
    {
        password_.passwordChar = kPasswordMask;
        post(R"({"type":"auth.revealed","on":false})");
    }
}

// The user name survives a request, the secrets do not: after setBusy(false) the fields can be
// edited again, but password and code are empty.
void SignInFields::setBusy(bool busy)
{
    if (!user_.created || !password_.created)
    {
        return;
    }
    if (busy)
    {
        // Both secrets leave the fields as soon as they were read for the request.
        conceal();
        WipeText(password_.text);
        WipeText(code_.text);
    }
    user_.readOnly = busy;
    password_.readOnly = busy;
    code_.readOnly = busy && code_.created;
    changed();
}

void SignInFields::reveal(bool show)
{
    if (!password_.created)
    {
        return;
    }
    // Covering the password works in any state, while showing it needs a visible, editable field
    // that is still masked.
    if (!show)
    {
        conceal();
        changed();
        return;
    }
    if (!active_ || !password_.visible || password_.readOnly || password_.passwordChar == 0)
    {
        return;
    }
    // Zero stands for no mask: the characters show as typed.
    password_.passwordChar = 0;
    changed();
    post(R"({"type":"auth.revealed","on":true})");
}

void SignInFields::focus(bool password)
{
    focus(password ? SignInField::Password : SignInField::User);
}

// Does nothing for a field that is not on screen. The move is counted later, when gotFocus()
// reports that the keyboard arrived.
void SignInFields::focus(SignInField which)
{
    if (!active_)
    {
        return;
    }
    const FieldState& field = state(which);
    if (field.created && field.visible)
    {
        focused_ = which;
        changed(true);
    }
}

void SignInFields::focusFromPage(SignInField which, std::uint64_t seen)
{
    // The page sends the last move count it was told. If it saw 3 and the player has since moved
    // to another field, the count is 4 and the late request is dropped, so it cannot pull the
    // keyboard back.
    if (seen < focusMoves_)
    {
        return;
    }
    focus(which);
}

// Ends the sign-in view and wipes all three texts. The fields stay created, so the next layout()
// reuses them.
void SignInFields::hide()
{
    conceal();
    active_ = false;
    codeLaidOut_ = false;
    for (FieldState* field : {&user_, &password_, &code_})
    {
        field->visible = false;
        field->readOnly = false;
        WipeText(field->text);
    }
    changed();
}

void SignInFields::destroy()
{
    // Comes first because it wipes the texts; replacing the states alone would only release their
    // buffers.
    hide();
    user_ = FieldState{};
    password_ = FieldState{};
    code_ = FieldState{};
    // Makes the next position() compute the font height again.
    fontDpi_ = 0;
    fontHeight_ = 0;
    changed();
}

// Appends to the field and silently drops what goes past the limit, counted in UTF-16 units. A
// field not yet made or read-only takes nothing.
void SignInFields::typeText(SignInField which, std::u16string_view text)
{
    FieldState& field = state(which);
    if (!field.created || field.readOnly)
    {
        return;
    }
    const std::size_t limit = which == SignInField::User       ? kUserFieldLimit
                              : which == SignInField::Password ? kPasswordFieldLimit
                                                               : kCodeFieldLimit;
    for (char16_t c : text)
    {
        // Tab, Enter and Escape are keys of their own, never characters of a field.
        if (c == 9 || c == 13 || c == 27 || field.text.size() >= limit)
        {
            continue;
        }
        field.text.push_back(c);
    }
}

// Replaces the whole text, since a widget reports its full content at each change. No redraw
// follows: the widget already shows what it reported.
void SignInFields::setText(SignInField which, std::u16string_view text)
{
    FieldState& field = state(which);
    WipeText(field.text);
    typeText(which, text);
    // The page clears an error about the field once the player types again.
    post(which == SignInField::User       ? R"({"type":"auth.edited","field":"user"})"
         : which == SignInField::Password ? R"({"type":"auth.edited","field":"password"})"
                                          : R"({"type":"auth.edited","field":"code"})");
}

// Counts moves between fields for focusFromPage(). The first focus is no move: user, then
// password, then password again gives 0, 1, 1.
void SignInFields::gotFocus(SignInField field, bool capsLockOn)
{
    focused_ = field;
    // The window taking the keyboard back into the same field is no move.
    if (reported_ && *reported_ != field)
    {
        ++focusMoves_;
    }
    reported_ = field;
    post(capsLockOn ? R"({"type":"auth.caps","on":true})" : R"({"type":"auth.caps","on":false})");
    const char* name = field == SignInField::User ? "user" : field == SignInField::Password ? "password" : "code";
    post(std::string(R"({"type":"auth.field.focus","field":")") + name + R"(","moves":)" +
         std::to_string(focusMoves_) + "}");
}

// Leaves the last reported field as it is, so coming back to the same field is not counted.
void SignInFields::lostFocus()
{
    post(R"({"type":"auth.field.focus","field":""})");
}

void SignInFields::capsLockReleased(bool capsLockOn)
{
    post(capsLockOn ? R"({"type":"auth.caps","on":true})" : R"({"type":"auth.caps","on":false})");
}

void SignInFields::keyDown(SignInField field, FieldKey key, bool shift, bool repeat)
{
    // A held key acts once, so holding Enter sends one submit.
    if (repeat)
    {
        return;
    }
    if (key == FieldKey::Enter)
    {
        post(R"({"type":"auth.submit"})");
        return;
    }
    if (field == SignInField::Code)
    {
        // The code box stands alone on its step: Tab leaves it for the page either way.
        if (focusPage_)
        {
            focusPage_();
        }
        post(shift ? R"({"type":"auth.tab","direction":"before"})"
                   : R"({"type":"auth.tab","direction":"after"})");
    }
    else if (field == SignInField::User && !shift)
    {
        // Tab between user and password stays inside the window's own fields; the page is not
        // involved.
        focused_ = SignInField::Password;
        changed(true);
    }
    else if (field == SignInField::Password && shift)
    {
        focused_ = SignInField::User;
        changed(true);
    }
    else
    {
        // Reached by Tab out of the password or Shift+Tab out of the user name. The page gets the
        // keyboard before the message that tells it which neighbour to go to.
        if (focusPage_)
        {
            focusPage_();
        }
        post(field == SignInField::Password ? R"({"type":"auth.tab","direction":"after"})"
                                            : R"({"type":"auth.tab","direction":"before"})");
    }
}

// The single instance behind the page functions at the end, made on first use.
SignInFields& LauncherSignInFields()
{
    static SignInFields fields;
    return fields;
}

// The callbacks hold this object's address, so it must stay in place until the destructor takes
// them back; the fields and the window must outlive it.
SignInFieldWidgets::SignInFieldWidgets(SignInFields& fields, platform::webview::PageWindow& window)
    : fields_(fields), window_(window)
{
    fields_.setFieldFactory([this](SignInField which) { return create(which); });
    fields_.setObserver([this](bool focusMoved) { draw(focusMoved); });
    fields_.setWindowVisibility([this] { return window_.visible(); });
    fields_.position(window_.clientWidth(), window_.clientHeight(), 96);
}

SignInFieldWidgets::~SignInFieldWidgets()
{
    // Removed before destroy(), whose change reports would otherwise draw into widgets about to
    // go.
    fields_.setObserver({});
    fields_.destroy();
    fields_.setFieldFactory({});
    fields_.setWindowVisibility({});
    user_.reset();
    password_.reset();
    code_.reset();
}

void SignInFieldWidgets::resized(std::int32_t width, std::int32_t height)
{
    // The window's pixels are the page's at zoom 1: the page's pixels need no DPI scaling here.
    fields_.position(width, height, 96);
}

// Called by layout() the first time a field is needed; false makes layout() hide all the fields.
bool SignInFieldWidgets::create(SignInField which)
{
    namespace webview = platform::webview;
    webview::TextFieldOptions options;
    options.accessibleName = which == SignInField::User       ? "Username"
                             : which == SignInField::Password ? "Password"
                                                              : "Authentication code";
    // The widget gets the same limit as the state, so it should not show characters the state
    // would drop.
    options.maxLength = static_cast<int>(which == SignInField::User       ? kUserFieldLimit
                                         : which == SignInField::Password ? kPasswordFieldLimit
                                                                          : kCodeFieldLimit);
    const std::uint8_t text[3] = {245, 240, 235};
    const std::uint8_t background[3] = {20, 20, 25};
    std::copy(std::begin(text), std::end(text), options.textColor);
    std::copy(std::begin(background), std::end(background), options.backgroundColor);
    options.fontFamily = "Segoe UI";
    webview::TextFieldEvents events;
    events.focusIn = [this, which] { fields_.gotFocus(which, webview::CapsLockOn()); };
    events.focusOut = [this] { fields_.lostFocus(); };
    events.changed = [this, which] { textChanged(which); };
    events.capsLockReleased = [this] { fields_.capsLockReleased(webview::CapsLockOn()); };
    events.key = [this, which](webview::TextFieldKey key, bool shift, bool repeat) {
        fields_.keyDown(which, key == webview::TextFieldKey::Enter ? FieldKey::Enter : FieldKey::Tab, shift, repeat);
    };
    std::unique_ptr<webview::TextField> field = window_.createTextField(options, std::move(events));
    if (!field)
    {
        return false;
    }
    widget(which) = std::move(field);
    return true;
}

void SignInFieldWidgets::textChanged(SignInField which)
{
    const auto& field = widget(which);
    // draw() clears widgets itself, and a change event from that must not be taken for typing and
    // sent to the page as an edit.
    if (drawing_ || !field)
    {
        return;
    }
    std::string text = field->text();
    std::u16string wide = Utf8ToUtf16(text);
    // Both the UTF-8 and the UTF-16 copy may hold a password and are wiped as soon as they were
    // used.
    WipeText(text);
    fields_.setText(which, wide);
    WipeText(wide);
}

// Copies the state into the widgets, except for typed text: that only travels from widget to
// state, and here a widget is at most emptied.
void SignInFieldWidgets::draw(bool focusMoved)
{
    drawing_ = true;
    for (SignInField which : {SignInField::User, SignInField::Password, SignInField::Code})
    {
        const auto& widget = this->widget(which);
        const FieldState& state = fields_.fieldState(which);
        if (!widget)
        {
            continue;
        }
        // After destroy() a widget can outlast its state; it is emptied and hidden.
        if (!state.created)
        {
            widget->clear();
            widget->hide();
            continue;
        }
        // The state wiped its text (busy, hidden): the field's characters go too.
        if (state.text.empty())
        {
            widget->clear();
        }
        widget->setReadOnly(state.readOnly);
        widget->setMaskCharacter(state.passwordChar);
        if (fields_.fontHeight() != 0)
        {
            widget->setFontHeight(-fields_.fontHeight());
        }
        if (state.visible)
        {
            widget->place(state.x, state.y, state.width, state.height);
        }
        else
        {
            widget->hide();
        }
    }
    drawing_ = false;
    // Done after the loop, because only a widget already placed and visible can take the keyboard.
    if (focusMoved)
    {
        const auto& widget = this->widget(fields_.focusedField());
        if (widget && widget->visible())
        {
            widget->focus();
        }
    }
}

void ShowSignInFields(const std::map<std::string, std::string>& geometry)
{
    LauncherSignInFields().layout(geometry);
}

void HideSignInFields()
{
    LauncherSignInFields().hide();
}

void RevealSignInPassword(bool show)
{
    LauncherSignInFields().reveal(show);
}

void FocusSignInField(std::string_view field, std::string_view seen)
{
    if (field != "user" && field != "password" && field != "code")
    {
        return;
    }
    const SignInField which = field == "user"       ? SignInField::User
                              : field == "password" ? SignInField::Password
                                                    : SignInField::Code;
    // A page that names no count asks as of now.
    std::uint64_t moves = 0;
    // 19 digits always fit 64 bits, so the sum below cannot overflow.
    bool counted = !seen.empty() && seen.size() <= 19;
    for (char c : seen)
    {
        // One wrong character spoils the whole count: "12a" ends as uncounted and the field is
        // focused without comparing moves.
        counted = counted && c >= '0' && c <= '9';
        moves = counted ? moves * 10 + static_cast<std::uint64_t>(c - '0') : 0;
    }
    if (counted)
    {
        LauncherSignInFields().focusFromPage(which, moves);
    }
    else
    {
        LauncherSignInFields().focus(which);
    }
}

} // namespace launcher
