#pragma once
// Helpers for the original table tests: a loose data folder to put table files in, the
// made-up key schedule installed for the test's length, and the session-log check run in a
// child process (the log opens once per process).

#include "client/data/game_data.h"
#include "client/data/tables/kdata_envelope.h"
#include "client/foundation/child_process_for_tests.h"
#include "client/foundation/session_log.h"
#include "platform/test_temp_folder.h"
#include "tools/fixtures/kdata_writer.h"
#include "tools/fixtures/pack_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace native::testing_support
{

class OriginalTableFolder : public ::testing::Test
{
  protected:
    OriginalTableFolder() { SetKDataKeyScheduleForTesting(fixtures::MadeUpKDataSchedule()); }
    ~OriginalTableFolder() override { SetKDataKeyScheduleForTesting(std::nullopt); }

    // Writes an asset under its backslash name.
    void put(std::string_view name, const std::vector<std::uint8_t>& bytes)
    {
        std::string relative(name);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const std::filesystem::path path = folder.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        fixtures::WriteBytes(path, bytes);
    }
    // The table enciphered under the made-up schedule.
    static std::vector<std::uint8_t> enciphered(const std::vector<std::uint8_t>& table)
    {
        return fixtures::WrapKDataEnciphered(table, fixtures::MadeUpKDataSchedule());
    }
    // A fresh handle each time, so no table cached by an earlier call is seen.
    std::unique_ptr<GameData> data() const
    {
        return std::make_unique<GameData>(folder.path().u16string(), 1u << 26);
    }

    platform::TestTempFolder folder;
};

inline std::string ReadWholeText(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// Runs body in a child with the session log open in a temporary folder; returns the log text
// followed by "|" and the body's result.
inline std::string SessionLogOf(const std::function<std::string()>& body)
{
    platform::TestTempFolder logFolder;
    const ChildResult child = RunInChild(
        [&]
        {
            OpenSessionLog(logFolder.path());
            return body();
        });
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(logFolder.path()))
    {
        log += ReadWholeText(entry.path());
    }
    return log + "|" + child.output;
}

} // namespace native::testing_support
