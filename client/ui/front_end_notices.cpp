/*
 * Turns a connection failure into the notice the player sees, in two stages.
 * NetworkFailureNoticeFor picks a NoticeSpec from the failure's stage and kind without touching
 * any text table; NoticeMessageText and NoticeCaptionText later resolve that spec against the
 * message table. TakeLoginNetworkError gets the failure out of a stored exception beforehand, so a
 * caller can read its kind.
 */
#include "client/ui/front_end_notices.h"

#include "client/net/login_network.h"
#include "client/world/message_table.h"

namespace native
{
namespace
{

// Leaves the caption unset, so boxed() is false, and the client does not end afterwards.
NoticeSpec Plain(std::uint32_t id)
{
    NoticeSpec spec;
    spec.messageId = id;
    return spec;
}

NoticeSpec Direct(std::u16string text)
{
    NoticeSpec spec;
    spec.directText = std::move(text);
    return spec;
}

// Setting a caption is what makes boxed() true, even when the caption is empty.
NoticeSpec Boxed(std::uint32_t id, std::u16string caption, std::uint32_t style, bool exit, bool code = false)
{
    NoticeSpec spec;
    spec.messageId = id;
    spec.captionText = std::move(caption);
    spec.boxStyle = style;
    spec.exitAfter = exit;
    spec.appendCode = code;
    return spec;
}

// The fallback for pairs without a text of their own: message 10069 and the client ends. The
// socket code is added just for kSocketOperation, where it tells the player something.
NoticeSpec Default(std::int32_t kind)
{
    NoticeSpec spec;
    spec.messageId = 10069;
    spec.exitAfter = true;
    spec.appendCode = kind == LoginNetworkError::kSocketOperation;
    return spec;
}

} // namespace

// The stage is examined first, then the kind. A stage without a case, such as kStageKeepAlive or
// 9, goes to Default whatever the kind.
NoticeSpec NetworkFailureNoticeFor(std::int32_t k, std::int32_t stage)
{
    switch (stage)
    {
    case kStageStartupConnection:
        switch (k)
        {
        case 0:
            return Boxed(10058, u"ERROR!!!", kNoticeStyleError, true);
        case 1:
        {
            NoticeSpec spec = Boxed(10059, u"", kNoticeStyleError, true);
            // Boxed has set an empty caption; it is cleared because this caption comes from
            // message 10060. boxed() stays true through captionIsMessage.
            spec.captionText.reset();
            spec.captionIsMessage = true;
            spec.captionMessageId = 10060;
            return spec;
        }
        case 2:
            return Boxed(10069, u"Message", 0, true);
        case 3:
            // Same text and caption as kind 2, with the socket code added.
            return Boxed(10069, u"Message", 0, true, true);
        case 4:
            return Boxed(10061, u"ERROR!!!", kNoticeStyleError, true);
        default:
            return Default(k);
        }
    case kStageReconnect:
        if (k == 0 || k == 1)
        {
            return Boxed(10019, u"ERROR!!!", kNoticeStyleError, true);
        }
        return k == 4 ? Boxed(10020, u"ERROR!!!", kNoticeStyleError, true) : Default(k);
    case kStageServerOutside:
        return k == 4 ? Plain(10072) : Default(k);
    case kStageCharacterService:
        if (k == 0 || k == 1)
        {
            return Plain(10076);
        }
        return k == 4 ? Plain(10078) : Default(k);
    case kStageAfterAdmission:
        return k == 4 ? Plain(10031) : Default(k);
    case kStageLogin:
        return k == 4 ? Plain(10021) : Default(k);
    case kStageCreation:
        return k == 4 ? Direct(u"data receving error") : Default(k);
    case kStageWorldEntry:
        return k == 4 ? Direct(u"Data Receving Error") : Default(k);
    default:
        return Default(k);
    }
}

std::u16string MessageMapText(const MessageTable* messages, std::uint32_t id)
{
    // A conditional between the table and an empty one would copy the whole table per look-up.
    if (messages == nullptr)
        return LookupMessageText(MessageTable{}, id);
    return LookupMessageText(*messages, id);
}

// A direct text takes precedence over the message id. With code -10054 the text gains the lines
// "ERROR" and "-10054".
std::u16string NoticeMessageText(const NoticeSpec& spec, const MessageTable* messages,
                                 std::int32_t winsockCode)
{
    std::u16string text = spec.directText ? *spec.directText : MessageMapText(messages, spec.messageId);
    if (spec.appendCode)
    {
        const std::string code = std::to_string(winsockCode);
        // Digits and a minus sign are ASCII, so copying char by char gives correct UTF-16.
        text += u"\nERROR\n" + std::u16string(code.begin(), code.end());
    }
    return text;
}

std::u16string NoticeCaptionText(const NoticeSpec& spec, const MessageTable* messages)
{
    if (spec.captionIsMessage)
    {
        return MessageMapText(messages, spec.captionMessageId);
    }
    return spec.captionText.value_or(u"");
}

std::optional<LoginNetworkError> TakeLoginNetworkError(const std::exception_ptr& failure)
{
    // Rethrowing a null exception_ptr is undefined, so an absent failure is answered first.
    if (!failure)
    {
        return std::nullopt;
    }
    try
    {
        // An exception_ptr cannot be inspected directly; rethrowing it and catching by type
        // reveals what it holds. Other exception types end here as nullopt.
        std::rethrow_exception(failure);
    }
    catch (const LoginNetworkError& error)
    {
        return error;
    }
    catch (...)
    {
        return std::nullopt;
    }
}

std::u16string WidenBytes(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (const char c : text)
    {
        // Going through unsigned char keeps byte 0xE9 as U+00E9; a signed char would be
        // sign-extended to 0xFFE9.
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return wide;
}

} // namespace native
