// Writes every fuzz target's seed corpus and dictionary:
//   korvan-fuzz-seeds <folder>  ->  <folder>/<target>/seed-N and <folder>/<target>.dict
//   korvan-fuzz-seeds --list    ->  the target names, one a line
#include "tools/fuzz/fuzz_targets.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: korvan-fuzz-seeds <folder> | --list\n";
        return 2;
    }
    if (std::string(argv[1]) == "--list")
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
        std::filesystem::create_directories(folder);
        std::size_t n = 0;
        for (const fuzz::Bytes& seed : fuzz::SeedsFor(target.name))
        {
            std::ofstream out(folder / ("seed-" + std::to_string(n++)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
        }
        const std::string dictionary = fuzz::DictionaryFor(target.name);
        if (!dictionary.empty())
        {
            std::ofstream(root / (std::string(target.name) + ".dict")) << dictionary;
        }
    }
    return 0;
}
