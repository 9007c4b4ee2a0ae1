#pragma once
// The player's notice for a failed connection: the failure's kind and the stage where it
// happened choose a message-table text, a caption, a box style and whether the client ends
// afterwards. Also the message-table lookup the screens share.

#include "client/data/cooked/cooked_messages.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace native
{

class LoginNetworkError;

// Stages of a failure, as the callers pass them.
enum NetworkFailureStage : std::int32_t
{
    kStageStartupConnection = 0,
    kStageReconnect = 1,
    kStageServerOutside = 2,
    kStageCharacterService = 3,
    kStageAfterAdmission = 4,
    kStageKeepAlive = 5,
    kStageLogin = 6,
    kStageCreation = 7,
    kStageWorldEntry = 8,
};

inline constexpr std::uint32_t kNoticeStyleError = 16;

struct NoticeSpec
{
    std::uint32_t messageId = 10069;
    std::uint32_t captionMessageId = 0;
    bool captionIsMessage = false;
    std::optional<std::u16string> captionText;
    std::uint32_t boxStyle = 0;
    bool appendCode = false;
    bool exitAfter = false;
    std::optional<std::u16string> directText;

    bool boxed() const { return captionIsMessage || captionText.has_value(); }
};

NoticeSpec NetworkFailureNoticeFor(std::int32_t kind, std::int32_t stage);
// A missing id reads "GetMsg Error <id>"; a missing table counts as empty.
std::u16string MessageMapText(const MessageTable* messages, std::uint32_t id);
std::u16string NoticeMessageText(const NoticeSpec& spec, const MessageTable* messages,
                                 std::int32_t winsockCode);
std::u16string NoticeCaptionText(const NoticeSpec& spec, const MessageTable* messages);
// A copy of the connection failure inside the exception, or nothing.
std::optional<LoginNetworkError> TakeLoginNetworkError(const std::exception_ptr& failure);

// Each byte of a failure text widened to one UTF-16 unit, as the client messages show them.
std::u16string WidenBytes(std::string_view text);

} // namespace native
