/*
 * Exercises the client over real local pipes, with the service records kept in a temporary folder.
 * In most cases this process plays the service: serveOnce answers one connection on a thread, and
 * ReportServiceStatus writes the record that lets the identity check pass. The last case registers
 * and starts the real helper instead. A record has to exist before ChooseUpdateServiceName is
 * called, or the client keeps the legacy name and looks for another pipe.
 */
#include "launcher/update_pipe_client.h"

#include "platform/ipc.h"
#include "platform/process_wait.h"
#include "platform/service.h"
#include "platform/test_temp_folder.h"
#include "shared/launcher_helpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace launcher
{
namespace
{

class UpdatePipeClient : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Set before the name is chosen, because that choice queries the records. The folder is
        // still empty here, so each test starts with the legacy name and chooses again after
        // adding a record.
        setenv("LUMARIS_SERVICE_DIR", temp_.path().c_str(), 1);
        ChooseUpdateServiceName();
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion leaves the thread joinable, and destroying a
        // joinable std::thread ends the program. The thread also uses listener_ and request_, so
        // it must finish before they go.
        if (server_.joinable())
        {
            server_.join();
        }
        unsetenv("LUMARIS_SERVICE_DIR");
        // The wait is global to the process, so a test's short one would otherwise carry over to
        // the next test.
        SetUpdatePipeWaitForTesting(100, 100);
    }

    // A pipe served by this process, answering one connection with the given bytes.
    void serveOnce(std::string answer)
    {
        // Created before the thread starts, so the pipe already exists when serveOnce returns and
        // the client need not start a service.
        listener_ = platform::LocalListener::create(platform::LocalPipePath("LumarisUpdate"), 0600);
        ASSERT_TRUE(listener_);
        server_ = std::thread(
            [this, answer]
            {
                std::optional<platform::LocalStream> stream = listener_->accept();
                if (stream)
                {
                    // The fallback text keeps a failed read apart from an empty request, which one
                    // test expects.
                    request_ = stream->readToEnd(4095, 5000).value_or("read failed");
                    stream->writeAll(answer, 5000);
                }
            });
    }

    platform::TestTempFolder temp_;
    std::optional<platform::LocalListener> listener_;
    std::thread server_;
    std::string request_;
};

TEST_F(UpdatePipeClient, NoServiceAnswersFalseAndLeavesTheOutputs)
{
    EXPECT_EQ(UpdateServiceName(), "QuillmereUpdate");
    int code = 77;
    std::string output = "untouched";
    EXPECT_FALSE(CallUpdateService("start", {}, code, output));
    EXPECT_EQ(code, 77);
    EXPECT_EQ(output, "untouched");
}

TEST_F(UpdatePipeClient, SendsTheRequestToTheServiceAndReadsTheWholeAnswer)
{
    const std::string big(10000, 'o');
    serveOnce("2\nerror: x\n" + big);
    ASSERT_TRUE(platform::ReportServiceStatus("LumarisUpdate", platform::ServiceState::Running));
    ChooseUpdateServiceName();
    EXPECT_EQ(UpdateServiceName(), "LumarisUpdate");
    int code = 0;
    std::string output;
    ASSERT_TRUE(CallUpdateService("install", "/stores/caf\xC3\xA9", code, output));
    // The server thread writes request_, so it is read only after the join.
    server_.join();
    EXPECT_EQ(request_, "install\t/stores/caf\xC3\xA9\n");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(output, "error: x\n" + big);
}

TEST_F(UpdatePipeClient, PipeOfAnotherProcessGetsNothing)
{
    serveOnce("0\nfine\n");
    // The service's record names another process: this pipe is not the service's.
    launcher::WriteFileBytes(temp_ / "LumarisUpdate.status", "running 1\n");
    // The record makes the current name exist, so the client connects to the served pipe and
    // reaches the identity check.
    ChooseUpdateServiceName();
    int code = 0;
    std::string output;
    ASSERT_TRUE(CallUpdateService("start", {}, code, output));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(output,
              "error: the update pipe is not served by the Lumaris update service; nothing was sent\n");
    listener_->wake();
    server_.join();
    EXPECT_EQ(request_, "");
}

TEST_F(UpdatePipeClient, AnswerWithoutLineEndAndServiceThatNeverComesUp)
{
    // ReadExitCode would turn this text into 0, a success; the missing line end must make it an
    // error instead.
    serveOnce("0");
    platform::ReportServiceStatus("LumarisUpdate", platform::ServiceState::Running);
    ChooseUpdateServiceName();
    int code = 0;
    std::string output;
    ASSERT_TRUE(CallUpdateService("confirm", {}, code, output));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(output, "error: the update helper gave no answer\n");
    server_.join();
    // With the listener gone the next call cannot connect and has to take the start path.
    listener_.reset();

    platform::ReportServiceStatus("LumarisUpdate", platform::ServiceState::Stopped);
    // This program exits at once and opens no pipe, so the start succeeds and the wait runs out,
    // after 3 * 10 ms of sleep instead of ten seconds.
    platform::RegisterService("LumarisUpdate", {"/bin/true"});
    SetUpdatePipeWaitForTesting(3, 10);
    ASSERT_TRUE(CallUpdateService("confirm", {}, code, output));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(output, "error: the Lumaris update service did not start; run the installer's Repair\n");
}

TEST_F(UpdatePipeClient, StartsTheRegisteredServiceAndIsAnswered)
{
    const std::filesystem::path root = temp_ / "Install";
    std::filesystem::create_directories(root / "Game");
    std::filesystem::create_directories(root / "Launcher");
    ASSERT_TRUE(
        platform::RegisterService("LumarisUpdate", {LUMARIS_UPDATE_HELPER, "--service", root.string()}));
    ChooseUpdateServiceName();
    int code = 0;
    std::string output;
    ASSERT_TRUE(CallUpdateService("rollback", {}, code, output));
    // The code 1 shows that the helper answered, since the client's own errors carry -1.
    EXPECT_EQ(code, 1);
    // The served helper runs the rollback on its local-store engine: nothing to roll back to.
    EXPECT_EQ(output, "error: There is no previous release.\n");
    const std::optional<platform::ServiceStatus> status = platform::QueryServiceStatus("LumarisUpdate");
    ASSERT_TRUE(status);
    // Guards the signal below: the process id is used only while the record says the helper is
    // running.
    ASSERT_EQ(status->state, platform::ServiceState::Running);
    // The stop control ends it; it reports stopped.
    kill(status->processId, SIGTERM);
    EXPECT_EQ(platform::WaitForProcessExit(static_cast<std::uint32_t>(status->processId), 10000),
              platform::ProcessWaitResult::Ended);
    EXPECT_EQ(platform::QueryServiceStatus("LumarisUpdate")->state, platform::ServiceState::Stopped);
}

} // namespace
} // namespace launcher
