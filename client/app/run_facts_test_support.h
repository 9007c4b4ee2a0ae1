#pragma once
// The facts a run of the game leaves in its session log beside the report ("run facts <group>:
// {...}"), read back by the tests and benchmarks that start the game in a folder of their own.

#include <filesystem>
#include <fstream>
#include <string>

namespace native
{

// The JSON object of the last "run facts <group>" line in the session logs of folder (the
// newest log last); empty when no run wrote one.
inline std::string LoggedRunFacts(const std::filesystem::path& folder, const std::string& group)
{
    const std::string marker = "run facts " + group + ": ";
    std::string newestName;
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("session-") || !name.ends_with(".log"))
            continue;
        std::ifstream in(entry.path());
        std::string last;
        for (std::string line; std::getline(in, line);)
        {
            const auto at = line.find(marker);
            if (at != std::string::npos)
                last = line.substr(at + marker.size());
        }
        // Logs are named by their day: the newest holds the latest run.
        if (!last.empty() && name >= newestName)
        {
            newestName = name;
            found = last;
        }
    }
    return found;
}

} // namespace native
