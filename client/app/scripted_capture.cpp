/*
 * Turns three environment variables into settings for a scripted run: a capture path, the screen
 * to stop on and a time limit. Each function copies its variable into a fixed buffer and removes
 * it from the environment before judging the value, so a refused value is gone as well. Two
 * functions write into the LaunchOptions they are given and leave them untouched without
 * autoLogin; the screen is a return value.
 */
#include "client/app/scripted_capture.h"

#include "client/settings/launch_options.h"
#include "platform/environment.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace native
{

namespace
{

constexpr char kCaptureVariable[] = "KORVAN_TEST_CAPTURE";
constexpr std::uint32_t kCapturePathUnits = 1024;
constexpr char kScreenVariable[] = "KORVAN_TEST_SCREEN";
constexpr char kSettleSecondsVariable[] = "KORVAN_TEST_SETTLE_SECONDS";

} // namespace

void TakeScriptedCapture(LaunchOptions& options)
{
    if (!options.autoLogin)
    {
        return;
    }
    std::array<char16_t, kCapturePathUnits> buffer{};
    const std::uint32_t length =
        platform::GetEnvironmentVariableW(kCaptureVariable, buffer.data(), kCapturePathUnits);
    platform::RemoveEnvironmentVariable(kCaptureVariable);
    if (length == 0)
    {
        return;
    }
    // One unit of the buffer is needed for the terminator, so 1023 characters fit and a length of
    // 1024 is already refused.
    if (length >= kCapturePathUnits)
    {
        throw std::runtime_error("KORVAN_TEST_CAPTURE is longer than 1023 characters");
    }
    options.capturePath.assign(buffer.data(), length);
    options.verifyPreview = true;
}

ScriptedScreen TakeScriptedScreen()
{
    std::array<char16_t, 16> buffer{};
    const std::uint32_t length = platform::GetEnvironmentVariableW(kScreenVariable, buffer.data(),
                                                                   static_cast<std::uint32_t>(buffer.size()));
    platform::RemoveEnvironmentVariable(kScreenVariable);
    if (length == 0)
    {
        return ScriptedScreen::Roster;
    }
    // The length can exceed the buffer when the value did not fit. The view is therefore clamped,
    // and each match below also asks for a length under 16, so an oversized value ends at the
    // throw.
    const std::u16string_view named(buffer.data(), std::min<std::size_t>(length, buffer.size()));
    if (length < buffer.size() && named == u"creation")
    {
        return ScriptedScreen::Creation;
    }
    if (length < buffer.size() && named == u"options")
    {
        return ScriptedScreen::Options;
    }
    if (length < buffer.size() && named == u"servers")
    {
        return ScriptedScreen::Servers;
    }
    if (length < buffer.size() && named == u"loading")
    {
        return ScriptedScreen::Loading;
    }
    throw std::runtime_error(
        "KORVAN_TEST_SCREEN names no screen the scripted sign-in opens (creation, options, servers, loading)");
}

void TakeScriptedSettleSeconds(LaunchOptions& options)
{
    std::array<char16_t, 16> buffer{};
    const std::uint32_t length = platform::GetEnvironmentVariableW(kSettleSecondsVariable, buffer.data(),
                                                                   static_cast<std::uint32_t>(buffer.size()));
    platform::RemoveEnvironmentVariable(kSettleSecondsVariable);
    if (length == 0 || !options.autoLogin)
    {
        return;
    }
    std::string text;
    for (std::uint32_t i = 0; i < length && i < buffer.size(); ++i)
    {
        // A plain narrowing would turn U+0131 into the digit '1'; as '?' it makes the parse fail.
        text.push_back(buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?');
    }
    double seconds = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The parse must use up the whole text: "2.5" passes, "2.5s" does not. from_chars also accepts
    // "inf" and "nan", hence the isfinite test.
    if (length >= buffer.size() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(seconds) || !(seconds > 0.0))
    {
        throw std::runtime_error("KORVAN_TEST_SETTLE_SECONDS must be a positive number of seconds");
    }
    options.settleSecondsLimit = seconds;
}

} // namespace native
