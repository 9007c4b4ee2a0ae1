#pragma once
// A launcher state wired as the window run wires it, for the account and play tests: page
// messages are collected, window jobs queue until the test runs them, and the per-user
// folders live in a temporary folder. The site is the test site.

#include "launcher/launcher_state.h"
#include "launcher/patch_control.h"
#include "launcher/sign_in_fields.h"

#include "platform/test_temp_folder.h"
#include "tools/test_site/test_site.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace launcher::testing
{

class WiredState
{
  public:
    WiredState(const std::filesystem::path& data, const std::string& site) : state(std::make_unique<LauncherState>())
    {
        setenv("XDG_DATA_HOME", (data / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (data / "config").c_str(), 1);
        state->siteUrl = std::u16string(site.begin(), site.end());
        state->iniPath = data / "launcher.ini";
        state->deviceIdentity = "m=" + std::string(64, 'a');
        state->postToPage = [this](std::string json) {
            std::lock_guard lock(mutex_);
            messages_.push_back(std::move(json));
            changed_.notify_all();
        };
        state->postToWindow = [this](std::function<void()> job) {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            changed_.notify_all();
            return true;
        };
        state->notifyWindow = [this](int notice) {
            std::lock_guard lock(mutex_);
            notices_.push_back(notice);
            changed_.notify_all();
        };
    }
    // A console run installs a staff check bound to this state: it must not outlive the state
    // into later tests.
    ~WiredState() { SetStaffCheck({}); }
    WiredState(const WiredState&) = delete;
    WiredState& operator=(const WiredState&) = delete;

    // Runs the next window job (a sign-in result), waiting for it to arrive.
    bool runWindowJob()
    {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return !jobs_.empty(); }))
            {
                return false;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        return true;
    }

    // The page messages so far, emptied.
    std::vector<std::string> takeMessages()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out(messages_.begin(), messages_.end());
        messages_.clear();
        return out;
    }
    // The last page message after the job the test started (runs the window job first).
    std::string resultMessage()
    {
        EXPECT_TRUE(runWindowJob());
        const std::vector<std::string> all = takeMessages();
        return all.empty() ? std::string() : all.back();
    }
    // Waits until count page messages contain text; all messages so far.
    std::vector<std::string> waitForMessage(const std::string& text, std::size_t count = 1)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            std::size_t found = 0;
            for (const std::string& message : messages_)
            {
                found += message.find(text) != std::string::npos ? 1 : 0;
            }
            return found >= count;
        });
        return {messages_.begin(), messages_.end()};
    }
    std::vector<int> notices()
    {
        std::lock_guard lock(mutex_);
        return notices_;
    }

    std::unique_ptr<LauncherState> state;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> messages_;
    std::deque<std::function<void()>> jobs_;
    std::vector<int> notices_;
};

// Shows the fields as the page's sign-in view lays them out and types into them.
inline void OpenSignInFields(const std::u16string& user, const std::u16string& password)
{
    SignInFields& fields = LauncherSignInFields();
    fields.destroy();
    fields.init({}, {});
    fields.position(800, 600, 96);
    fields.layout({{"vw", "800"}, {"vh", "600"}, {"ux", "100"}, {"uy", "100"}, {"uw", "300"}, {"uh", "40"},
                   {"px", "100"}, {"py", "200"}, {"pw", "300"}, {"ph", "40"}});
    fields.typeText(SignInField::User, user);
    fields.typeText(SignInField::Password, password);
}

// The code step's layout: the password box gone, the code box shown, and the code typed.
inline void TypeTwoFactorCode(const std::u16string& code)
{
    SignInFields& fields = LauncherSignInFields();
    fields.layout({{"vw", "800"}, {"vh", "600"}, {"ux", "100"}, {"uy", "100"}, {"uw", "300"}, {"uh", "40"},
                   {"px", "100"}, {"py", "200"}, {"pw", "0"}, {"ph", "0"}, {"cx", "100"}, {"cy", "300"},
                   {"cw", "300"}, {"ch", "40"}});
    fields.typeText(SignInField::Code, code);
}

} // namespace launcher::testing
