/*
 * Opens a login session with a fixed port and time budget and keeps it in a movable owner. Open
 * fills the owner; the destructor and move assignment both go through release(), and a moved-from
 * object holds no session, so one owner gives it back.
 */
#include "client/app/login_connection.h"

#include "client/net/login_session.h"

namespace native
{
namespace
{

constexpr std::uint16_t kLoginPort = 30800;
constexpr std::uint32_t kLoginBudgetMs = 30000;

} // namespace

LoginConnection::LoginConnection() = default;

LoginConnection::~LoginConnection()
{
    release();
}

LoginConnection::LoginConnection(LoginConnection&& other) noexcept = default;

LoginConnection& LoginConnection::operator=(LoginConnection&& other) noexcept
{
    if (this != &other)
    {
        // The session held so far must go through ReleaseLoginSession first; replacing the pointer
        // alone would skip that call.
        release();
        session_ = std::move(other.session_);
    }
    return *this;
}

LoginConnection LoginConnection::Open(const std::string& address, bool originalClientAdmission)
{
    LoginConnection connection;
    connection.session_ = std::make_unique<LoginSession>(CreateLoginSession(
        address, kLoginPort, kLoginBudgetMs,
        originalClientAdmission ? AdmissionSetting::OriginalClient : AdmissionSetting::SessionTicket,
        PinnedLoginKeyDigests()));
    return connection;
}

LoginConnection::operator bool() const
{
    return session_ && static_cast<bool>(*session_);
}

void LoginConnection::release()
{
    if (session_)
    {
        // A session that tests false is only deleted.
        if (*session_)
        {
            ReleaseLoginSession(*session_);
        }
        session_.reset();
    }
}

bool LoginKeyPinned()
{
    return !PinnedLoginKeyDigests().empty();
}

} // namespace native
