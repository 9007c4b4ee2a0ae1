// korvan-realm-sign-in: the game's whole sign-in (greeting with the build's pinned login key
// digests, login, server list, server selection, admission, roster) against a login service,
// for demos and manual checks against the test realm.
//   korvan-realm-sign-in IPV4 [--server ID] [--admission SessionTicket|OriginalClient]
// The account and password come only from KORVAN_TEST_USER and KORVAN_TEST_PASSWORD, which
// are removed from the environment once read; neither is ever printed.

#include "client/app/auto_login.h"
#include "client/net/login_session.h"
#include "tools/realm/realm_sign_in.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace
{

// Reads the account in its protected form, reveals it just long enough to build the login
// credentials, and wipes the revealed copy before returning.
native::LoginCredentials CredentialsFromEnvironment()
{
    std::unique_ptr<native::AutoLoginCredentials> kept;
    try
    {
        // A runtime_error from the reader is replaced by one that names both variables and their
        // length limits, so the user sees what to set.
        kept = native::ReadAutoLoginCredentials();
    }
    catch (const std::runtime_error&)
    {
        throw std::runtime_error("KORVAN_TEST_USER and KORVAN_TEST_PASSWORD (1 to 32 characters each) must be "
                                 "set in the environment");
    }
    auto revealed = std::make_unique<native::RevealedCredentials>();
    if (!native::RevealAutoLoginCredentials(*kept, *revealed))
    {
        throw std::runtime_error("Cannot read the protected account in memory");
    }
    native::LoginCredentials credentials = native::MakeLoginCredentials(revealed->account, revealed->password);
    // Must come after the credentials are built, since they are made from the revealed account and
    // password.
    native::WipeRevealedCredentials(*revealed);
    return credentials;
}

} // namespace

// Parses the arguments, checks that there are an address and pins, then signs in and prints the
// steps. Any standard exception ends in one line on stderr and exit code 1. Options may come
// before or after the address, and a repeated option replaces its earlier value.
int main(int argc, char** argv)
{
    try
    {
        realm::SignInRequest request;
        for (int i = 1; i < argc; ++i)
        {
            const std::string_view argument = argv[i];
            if (argument == "--server" || argument == "--admission")
            {
                if (i + 1 >= argc)
                {
                    throw std::invalid_argument("Missing value for " + std::string(argument));
                }
                // Advancing i here consumes the value, so the loop doesn't take it for the address
                // next.
                const std::string_view value = argv[++i];
                if (argument == "--server")
                {
                    // Parsed into a wider type so that 256 can be seen and refused instead of
                    // wrapping to 0. The end check refuses trailing characters, as in "2x";
                    // from_chars itself reports an error for an empty value or a minus sign.
                    unsigned id = 0;
                    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
                    if (error != std::errc() || end != value.data() + value.size() || id > 255)
                    {
                        throw std::invalid_argument("Invalid value for --server: " + std::string(value));
                    }
                    request.serverId = static_cast<std::uint8_t>(id);
                }
                else if (value == "SessionTicket" || value == "OriginalClient")
                {
                    request.admission = value == "SessionTicket" ? native::AdmissionSetting::SessionTicket
                                                                 : native::AdmissionSetting::OriginalClient;
                }
                else
                {
                    throw std::invalid_argument("Invalid value for --admission: " + std::string(value));
                }
            }
            else if (request.address.empty() && !argument.starts_with("-"))
            {
                // Only the first argument without a leading dash is taken as the address; a second
                // one ends up as an unknown argument.
                request.address = argument;
            }
            else
            {
                throw std::invalid_argument("Unknown argument: " + std::string(argument));
            }
        }
        if (request.address.empty())
        {
            throw std::invalid_argument(
                "Usage: korvan-realm-sign-in IPV4 [--server ID] [--admission SessionTicket|OriginalClient]");
        }
        request.pins = native::PinnedLoginKeyDigests();
        // Checked before the credentials are read, so a build without pins reports that cause even
        // when the account variables aren't set.
        if (request.pins.empty())
        {
            throw std::runtime_error("This build pins no login key digest (KORVAN_LOGIN_KEY_DIGESTS), so it "
                                     "signs in nowhere");
        }
        // SignIn finishes before the first line is printed, so a failed run prints its error and
        // none of the steps that succeeded.
        for (const std::string& step : realm::SignIn(request, CredentialsFromEnvironment()))
        {
            std::printf("%s\n", step.c_str());
        }
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "korvan-realm-sign-in: %s\n", error.what());
        return 1;
    }
}
