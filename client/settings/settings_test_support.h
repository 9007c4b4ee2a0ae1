#pragma once
// Helpers shared by the settings tests.

#include "platform/clock.h"
#include "platform/process.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace native::testing
{

inline std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteText(const std::filesystem::path& file, std::string_view text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A fixed tick count that also counts how often it was asked: every settings save asks once
// per file it writes.
class FixedTicks
{
  public:
    static constexpr std::uint64_t kTicks = 4242;
    FixedTicks()
    {
        calls() = 0;
        platform::SetTickSourceForTesting(&Source);
    }
    ~FixedTicks() { platform::SetTickSourceForTesting(nullptr); }
    FixedTicks(const FixedTicks&) = delete;
    FixedTicks& operator=(const FixedTicks&) = delete;

    int count() const { return calls(); }

  private:
    static std::atomic<int>& calls()
    {
        static std::atomic<int> value{0};
        return value;
    }
    static std::uint64_t Source()
    {
        ++calls();
        return kTicks;
    }
};

// The temporary file a save of the file by this process uses while FixedTicks is active.
inline std::filesystem::path SavingTempFile(const std::filesystem::path& target)
{
    std::filesystem::path temp = target;
    temp += ".client-saving-" + std::to_string(platform::CurrentProcessId()) + "-" +
            std::to_string(FixedTicks::kTicks);
    return temp;
}

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace native::testing
