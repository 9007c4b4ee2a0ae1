#pragma once
// The run's connection to the login service, owned by start-up until the application takes
// it. Kept apart from the run report and the scripted sign-in, whose headers declare records
// of the same names as the protocol's.

#include <memory>
#include <string>

namespace native
{

class LoginSession;

class LoginConnection
{
  public:
    LoginConnection();
    ~LoginConnection();
    LoginConnection(LoginConnection&& other) noexcept;
    LoginConnection& operator=(LoginConnection&& other) noexcept;
    LoginConnection(const LoginConnection&) = delete;
    LoginConnection& operator=(const LoginConnection&) = delete;

    // Connects to the login service on port 30800 within 30000 ms with the deployment's
    // pinned key digests; throws LoginNetworkError and the session's other failures.
    static LoginConnection Open(const std::string& address, bool originalClientAdmission);

    explicit operator bool() const;
    // Releases the session, when one is held.
    void release();
    LoginSession* session() { return session_.get(); }

  private:
    std::unique_ptr<LoginSession> session_;
};

// Whether the build pins the login server's key.
bool LoginKeyPinned();

} // namespace native
