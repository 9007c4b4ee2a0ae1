// Writes every fuzz target's seed corpus and dictionary:
//   korvan-fuzz-seeds <folder>  ->  <folder>/<target>/seed-N and <folder>/<target>.dict
//   korvan-fuzz-seeds --list    ->  the target names, one a line
#include "tools/fuzz/fuzz_targets.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

// Handles the one argument as a switch first and otherwise as the output folder, then walks the
// target table, asking for seeds and dictionary by target name. The exit code is 2 for a bad
// command line, 1 for a folder or file that fails, and 0 otherwise. The first failure ends the
// run, and files written before it stay on disk.
int main(int argc, char** argv)
{
    const char* const usage = "usage: korvan-fuzz-seeds <folder> | --list | --help\n";
    if (argc != 2)
    {
        std::cerr << usage;
        return 2;
    }
    const std::string argument = argv[1];
    if (argument == "--help" || argument == "-h")
    {
        std::cout << usage;
        return 0;
    }
    // A mistyped switch must not become a folder of that name.
    if (argument != "--list" && argument.starts_with('-'))
    {
        std::cerr << "korvan-fuzz-seeds: unknown switch " << argument << '\n' << usage;
        return 2;
    }
    if (argument == "--list")
    {
        for (const fuzz::FuzzTarget& target : fuzz::AllFuzzTargets())
        {
            std::cout << target.name << '\n';
        }
        return 0;
    }
    const std::filesystem::path root = argv[1];
    for (const fuzz::FuzzTarget& target : fuzz::AllFuzzTargets())
    {
        const std::filesystem::path folder = root / target.name;
        std::error_code error;
        // Makes missing parents too, so the root exists by the time a dictionary is written
        // straight into it. A folder left by an earlier run is not an error.
        std::filesystem::create_directories(folder, error);
        if (error)
        {
            std::cerr << "korvan-fuzz-seeds: cannot make " << folder.string() << ": " << error.message()
                      << '\n';
            return 1;
        }
        std::size_t n = 0;
        for (const fuzz::Bytes& seed : fuzz::SeedsFor(target.name))
        {
            // Numbering restarts at 0 for each target, so three seeds give seed-0 to seed-2. A
            // rerun overwrites those names but leaves any higher-numbered old files in place.
            const std::filesystem::path seedPath = folder / ("seed-" + std::to_string(n++));
            // Binary mode keeps a 0x0A byte in a seed from becoming 0x0D 0x0A on Windows.
            std::ofstream out(seedPath, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
            if (!out)
            {
                std::cerr << "korvan-fuzz-seeds: cannot write " << seedPath.string() << '\n';
                return 1;
            }
        }
        const std::string dictionary = fuzz::DictionaryFor(target.name);
        if (!dictionary.empty())
        {
            const std::filesystem::path dictionaryPath = root / (std::string(target.name) + ".dict");
            std::ofstream out(dictionaryPath);
            out << dictionary;
            if (!out)
            {
                std::cerr << "korvan-fuzz-seeds: cannot write " << dictionaryPath.string() << '\n';
                return 1;
            }
        }
    }
    return 0;
}
