/*
 * Turns the outcome of a failed transfer into one sentence for the player. The HTTP status decides
 * first; only status 0 looks at the client's error text, from which ErrorCodeOf takes a number
 * that picks a more exact sentence. Outcomes without a sentence of their own still show the status
 * or the client's text.
 */
#include "updater/server_failures.h"

#include <optional>

namespace updater
{
namespace
{

// The number after "(error " in a client failure text; none when the text has no such part.
std::optional<std::uint64_t> ErrorCodeOf(std::string_view error)
{
    const std::size_t at = error.size() >= 7 ? error.find("(error ") : std::string_view::npos;
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    std::uint64_t code = 0;
    // Starts past the 7 characters of the marker and stops at the first non-digit. In "Request
    // failed (error 12002)" the marker is at 15, so digits are read from 22 up to the parenthesis,
    // giving 12002.
    for (std::size_t i = at + 7; i < error.size() && error[i] >= '0' && error[i] <= '9'; ++i)
    {
        code = code * 10 + static_cast<std::uint64_t>(error[i] - '0');
    }
    return code;
}

} // namespace

std::string DescribeTransferFailure(std::int32_t status, std::string_view error)
{
    if (status == 407)
    {
        return "The network's proxy asks for a sign-in before it lets the update through (407). Sign in to the "
               "proxy, or ask whoever runs the network.";
    }
    if (status == 403 || status == 404)
    {
        return "The update server does not have that file (" + std::to_string(status) +
               "). The release may still be uploading: try again in a few minutes.";
    }
    if (status == 0)
    {
        // A text without the marker counts as code 0, which has no case and so reaches the
        // default.
        switch (ErrorCodeOf(error).value_or(0))
        {
        case 12002:
            return "The update server did not answer in time. The connection may be very slow or dropping: try again.";
        case 12007:
            return "The address of the update server could not be found (DNS). Check that this PC is online; if "
                   "other sites work, try again later.";
        case 12029:
        case 12030:
            return "The update server could not be reached. Check the internet connection, and that a firewall or "
                   "security program is not blocking Lumaris.";
        case 12175:
            return "A secure connection to the update server could not be made. Check this PC's date and time; on a "
                   "hotel, school or public network, open a browser and sign in to the network first.";
        // Keeps the client's own words, so an unlisted code stays visible to the player.
        default:
            return "Cannot reach the update server: " + std::string(error);
        }
    }
    return "The update server answered " + std::to_string(status) + ". Try again in a few minutes.";
}

} // namespace updater
