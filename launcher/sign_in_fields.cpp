#include "launcher/sign_in_fields.h"

#include "platform/protected_memory.h"

#include <algorithm>
#include <cstdlib>

namespace launcher
{
namespace
{

// number × numerator / denominator rounded half away from zero, as the window system's
// scaling does; 0 for a zero denominator.
std::int32_t MulDiv(std::int32_t number, std::int32_t numerator, std::int32_t denominator)
{
    if (denominator == 0)
    {
        return 0;
    }
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = std::abs(static_cast<std::int64_t>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(static_cast<std::int64_t>(denominator));
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

void WipeText(std::u16string& text)
{
    if (!text.empty())
    {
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
}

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
    bool valid = ReadLayoutNumber(message, "vw", vw) && ReadLayoutNumber(message, "vh", vh) && vw > 0 && vh > 0;
    for (int i = 0; valid && i < 8; ++i)
    {
        valid = ReadLayoutNumber(message, kNames[i], n[i]) && (i % 4 < 2 || n[i] >= 0);
    }
    if (!valid)
    {
        active_ = false;
        user_.visible = false;
        password_.visible = false;
        return;
    }
    viewportWidth_ = vw;
    viewportHeight_ = vh;
    userBox_ = {n[0], n[1], n[0] + n[2], n[1] + n[3]};
    passwordBox_ = {n[4], n[5], n[4] + n[6], n[5] + n[7]};
    if (!user_.created || !password_.created)
    {
        for (SignInField which : {SignInField::User, SignInField::Password})
        {
            FieldState& field = state(which);
            if (!field.created)
            {
                field.created = !create_ || create_(which);
                if (!field.created)
                {
                    active_ = false;
                    user_.visible = false;
                    password_.visible = false;
                    return;
                }
            }
        }
        password_.passwordChar = kPasswordMask;
    }
    active_ = true;
    position(clientWidth_, clientHeight_, dpi_);
}

void SignInFields::placeOne(FieldState& field, const PageRect& box, std::int32_t clientWidth,
                            std::int32_t clientHeight, std::uint32_t dpi)
{
    const std::int32_t left = std::max(0, MulDiv(box.left, clientWidth, viewportWidth_));
    const std::int32_t right = std::min(clientWidth, MulDiv(box.right, clientWidth, viewportWidth_));
    const std::int32_t top = std::max(0, MulDiv(box.top, clientHeight, viewportHeight_));
    const std::int32_t bottom = std::min(clientHeight, MulDiv(box.bottom, clientHeight, viewportHeight_));
    if (right <= left || bottom <= top)
    {
        field.visible = false; // scrolled out of view: hidden alone, its text kept
        return;
    }
    const std::int32_t boxHeight = bottom - top;
    const std::int32_t height = std::min(MulDiv(22, static_cast<std::int32_t>(dpi), 96), boxHeight);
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
        fontHeight_ = -MulDiv(15, static_cast<std::int32_t>(dpi_), 96);
        fontDpi_ = dpi_;
    }
    placeOne(user_, userBox_, clientWidth, clientHeight, dpi_);
    placeOne(password_, passwordBox_, clientWidth, clientHeight, dpi_);
}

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

void SignInFields::conceal()
{
    if (password_.created && password_.passwordChar != kPasswordMask)
    {
        password_.passwordChar = kPasswordMask;
        post(R"({"type":"auth.revealed","on":false})");
    }
}

void SignInFields::setBusy(bool busy)
{
    if (!user_.created || !password_.created)
    {
        return;
    }
    if (busy)
    {
        conceal();
        WipeText(password_.text);
    }
    user_.readOnly = busy;
    password_.readOnly = busy;
}

void SignInFields::reveal(bool show)
{
    if (!password_.created)
    {
        return;
    }
    if (!show)
    {
        conceal();
        return;
    }
    if (!active_ || !password_.visible || password_.readOnly || password_.passwordChar == 0)
    {
        return;
    }
    password_.passwordChar = 0;
    post(R"({"type":"auth.revealed","on":true})");
}

void SignInFields::focus(bool password)
{
    if (!active_)
    {
        return;
    }
    const FieldState& field = password ? password_ : user_;
    if (field.created && field.visible)
    {
        focused_ = password ? SignInField::Password : SignInField::User;
    }
}

void SignInFields::hide()
{
    conceal();
    active_ = false;
    for (FieldState* field : {&user_, &password_})
    {
        field->visible = false;
        field->readOnly = false;
        WipeText(field->text);
    }
}

void SignInFields::destroy()
{
    hide();
    user_ = FieldState{};
    password_ = FieldState{};
    fontDpi_ = 0;
    fontHeight_ = 0;
}

void SignInFields::typeText(SignInField which, std::u16string_view text)
{
    FieldState& field = state(which);
    if (!field.created || field.readOnly)
    {
        return;
    }
    const std::size_t limit = which == SignInField::User ? kUserFieldLimit : kPasswordFieldLimit;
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

void SignInFields::gotFocus(SignInField field, bool capsLockOn)
{
    focused_ = field;
    post(capsLockOn ? R"({"type":"auth.caps","on":true})" : R"({"type":"auth.caps","on":false})");
    post(field == SignInField::User ? R"({"type":"auth.field.focus","field":"user"})"
                                    : R"({"type":"auth.field.focus","field":"password"})");
}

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
    if (repeat)
    {
        return;
    }
    if (key == FieldKey::Enter)
    {
        post(R"({"type":"auth.submit"})");
        return;
    }
    if (field == SignInField::User && !shift)
    {
        focused_ = SignInField::Password;
    }
    else if (field == SignInField::Password && shift)
    {
        focused_ = SignInField::User;
    }
    else
    {
        if (focusPage_)
        {
            focusPage_();
        }
        post(field == SignInField::Password ? R"({"type":"auth.tab","direction":"after"})"
                                            : R"({"type":"auth.tab","direction":"before"})");
    }
}

SignInFields& LauncherSignInFields()
{
    static SignInFields fields;
    return fields;
}

} // namespace launcher
