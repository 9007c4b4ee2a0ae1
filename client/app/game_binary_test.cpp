// Runs the built game executable as a child process from a copy in a temporary folder, so
// that each case controls the files beside it.

#include "client/settings/command_line.h"

#include "client/foundation/game_text.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace native
{
namespace
{

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

fs::path BuiltGame()
{
    const char* binaryDir = std::getenv("KORVAN_BINARY_DIR");
    return fs::path(binaryDir != nullptr ? binaryDir : "") / "client" / "app" / "game";
}

struct ElfSymbol
{
    std::uint64_t fileOffset = 0;
    std::uint64_t size = 0;
    bool writable = false;
    bool global = false;
};

// Looks the name up in the dynamic symbol table and maps its address to a file offset
// through the section that holds it.
std::optional<ElfSymbol> FindDynamicSymbol(const std::string& image, const std::string& name)
{
    if (image.size() < sizeof(Elf64_Ehdr) || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64)
    {
        return std::nullopt;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        std::memcpy(&sections[i], image.data() + header.e_shoff + i * header.e_shentsize, sizeof(Elf64_Shdr));
    }
    for (const Elf64_Shdr& table : sections)
    {
        if (table.sh_type != SHT_DYNSYM)
        {
            continue;
        }
        const Elf64_Shdr& strings = sections.at(table.sh_link);
        for (std::uint64_t offset = 0; offset + sizeof(Elf64_Sym) <= table.sh_size;
             offset += sizeof(Elf64_Sym))
        {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + table.sh_offset + offset, sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= sections.size() ||
                name != image.c_str() + strings.sh_offset + symbol.st_name)
            {
                continue;
            }
            const Elf64_Shdr& home = sections[symbol.st_shndx];
            if (home.sh_type != SHT_PROGBITS)
            {
                return std::nullopt;
            }
            ElfSymbol found;
            found.fileOffset = home.sh_offset + (symbol.st_value - home.sh_addr);
            found.size = symbol.st_size;
            found.writable = (home.sh_flags & SHF_WRITE) != 0;
            found.global = ELF64_ST_BIND(symbol.st_info) == STB_GLOBAL;
            return found;
        }
    }
    return std::nullopt;
}

struct GameRun
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A game folder: a copy of the executable, a data folder as its game data, and game.ini
// sending the session log to this folder.
class GameFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("KORVAN_BINARY_DIR"), nullptr) << "run through ctest, which names the build folder";
        fs::copy_file(BuiltGame(), game_);
        fs::create_directory(folder_ / "data");
        WriteFile(folder_ / "game.ini", "[gsCommon]\nLogDefaultListener=1\n");
    }

    GameRun Run(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> storage = {game_.string()};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage)
        {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);

        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string_view text(*entry);
            if (!text.starts_with("XDG_") && !text.starts_with("TMPDIR=") &&
                !text.starts_with("KORVAN_TEST_"))
            {
                environment.emplace_back(text);
            }
        }
        for (const char* name : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "TMPDIR="})
        {
            environment.push_back(name + folder_.string());
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
        {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        const fs::path outPath = folder_ / "stdout.txt";
        const fs::path errPath = folder_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, game_.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        GameRun run;
        if (spawned != 0)
        {
            ADD_FAILURE() << "cannot start " << game_;
            return run;
        }
        int status = 0;
        waitpid(child, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadFile(outPath);
        run.err = ReadFile(errPath);
        fs::remove(outPath);
        fs::remove(errPath);
        return run;
    }

    nlohmann::ordered_json Report(const std::string& name)
    {
        return nlohmann::ordered_json::parse(ReadFile(folder_ / name));
    }

    platform::TestTempFolder temp_;
    const fs::path folder_ = temp_.path();
    const fs::path game_ = folder_ / "game";
};

TEST_F(GameFolder, ExportedLoginFieldHoldsTheBuiltAddress)
{
    const std::string image = ReadFile(game_);
    const std::optional<ElfSymbol> field = FindDynamicSymbol(image, "KorvanLoginIPv4");
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->size, 16u);
    EXPECT_TRUE(field->writable);
    EXPECT_TRUE(field->global);
    EXPECT_EQ(image.substr(field->fileOffset, 16), std::string("127.0.0.1\0\0\0\0\0\0\0", 16));
}

TEST_F(GameFolder, HelpPrintsTheTextAndReportsHelp)
{
    GameRun run = Run({"--help", "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, WideToUtf8(CommandLineHelpText()) + "\n");
    EXPECT_EQ(run.err, "");
    const auto json = Report("r.json");
    EXPECT_EQ(json["status"], "help");
    EXPECT_EQ(json.begin().key(), "schema_version");
    EXPECT_EQ((--json.end()).key(), "frame_timing");
}

TEST_F(GameFolder, LiveRunWithoutTheLauncherEndsWithItsNotice)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--report", (folder_ / "r.json").string()}})
    {
        GameRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "Please start Quillmere from the launcher.\n");
        EXPECT_FALSE(fs::exists(folder_ / "r.json")); // no report on this path
    }
}

TEST_F(GameFolder, RefusedCommandLines)
{
    const struct
    {
        std::vector<std::string> arguments;
        std::string text;
    } cases[] = {
        {{"--frames", "0"}, "Integer must be greater than zero"},
        {{"--frames"}, "Missing value for --frames"},
        {{"--Warp"}, "Unknown option: --Warp"},
        {{"--release-asset-check", "a"}, "Unknown option: --release-asset-check"},
        {{"--auto-login", "--x\xc3\xa9"},
         "Unknown option (not shown: --auto-login runs never echo arguments)"},
        {{"--x\xc3\xa9"}, "Unknown option: --x\xc3\xa9"},
    };
    for (const auto& c : cases)
    {
        GameRun run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.text;
        EXPECT_EQ(run.err, c.text + "\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(GameFolder, RefusedCommandLineStillWritesItsReport)
{
    const fs::path report = folder_ / "r.json";
    GameRun run = Run({"--frames", "0", "--report", report.string()});
    EXPECT_EQ(run.exitCode, 1);
    const auto json = Report("r.json");
    EXPECT_EQ(json["status"], "error");
    EXPECT_EQ(json["error"], "Integer must be greater than zero");
    EXPECT_EQ(json["resolution"]["width"], 1280);
    EXPECT_EQ(json["requested_frame_limit"], 0);
}

TEST_F(GameFolder, BoundedRunReportsItsLimits)
{
    WriteFile(folder_ / "r.json", std::string(5000, 'x')); // an earlier report is replaced
    GameRun run =
        Run({"--frames", "3", "--seconds", "1.5", "--warp", "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto json = Report("r.json");
    EXPECT_EQ(json["error"], "");
    EXPECT_EQ(json["requested_frame_limit"], 3);
    EXPECT_EQ(json["requested_seconds_limit"], 1.5);
    EXPECT_EQ(json["software_warp_explicit"], true);
    EXPECT_EQ(json["login_scene"], true);
}

TEST_F(GameFolder, GameFolderSettingsFailures)
{
    const std::string missingSource =
        "Asset source is missing: " + (folder_ / "data.kvh").string() +
        ". Place data.kvh and data.kvf (or the data folder) beside game.exe, or set "
        "[Assets] Pack in client.toml.";
    const struct
    {
        std::string toml;
        std::string text;
    } cases[] = {
        {"[Network]\nAdmission = \"Ticket\"\n",
         "client.toml [Network] Admission must be SessionTicket or OriginalClient"},
        {"[Network]\nLoginAddress = \"127.000000000000000000000000.0.1\"\n",
         "client.toml LoginAddress is too long"},
        {"[Network]\nLoginAddress = \"127.0.0.01\"\n", "LoginAddress must be a numeric IPv4 address"},
        {"[Assets]\nPack = \"nothing.kvpak\"\n",
         "Asset source is missing: " + (folder_ / "nothing.kvpak").string() +
             ". Place data.kvh and data.kvf (or the data folder) beside game.exe, or set [Assets] Pack in "
             "client.toml."},
    };
    for (const auto& c : cases)
    {
        WriteFile(folder_ / "client.toml", c.toml);
        GameRun run = Run({"--frames", "1"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.text + "\n");
    }
    fs::remove(folder_ / "client.toml");
    fs::remove(folder_ / "data");
    GameRun run = Run({"--frames", "1"});
    EXPECT_EQ(run.err, missingSource + "\n");
}

TEST_F(GameFolder, HexEditedLoginField)
{
    std::string image = ReadFile(game_);
    const std::optional<ElfSymbol> field = FindDynamicSymbol(image, "KorvanLoginIPv4");
    ASSERT_TRUE(field.has_value());
    const auto edit = [&](const std::string& bytes)
    {
        image.replace(field->fileOffset, 16, bytes);
        fs::remove(game_);
        WriteFile(game_, image);
        fs::permissions(game_, fs::perms::owner_all);
    };
    edit(std::string(16, '1'));
    GameRun run = Run({"--frames", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Hex-edited KorvanLoginIPv4 must be NUL-terminated within its 16-byte field\n");

    edit(std::string("255.255.255.255\0", 16));
    run = Run({"--frames", "1"});
    EXPECT_EQ(run.err, "LoginAddress must identify a server, not an unspecified/broadcast address\n");

    edit(std::string("10.0.0.5\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(Run({"--frames", "1"}).exitCode, 0);
}

TEST_F(GameFolder, ReportNeverReplacesAPack)
{
    WriteFile(folder_ / "main.kvpak", "PACK");
    WriteFile(folder_ / "patch.kvpak", "PATCH");
    fs::create_symlink(folder_ / "main.kvpak", folder_ / "main.json");
    fs::create_symlink(folder_ / "patch.kvpak", folder_ / "patch.json");
    // A single pack, and every pack of a list (not only the list's first entry).
    for (const char* alias : {"main.json", "patch.json"})
    {
        WriteFile(folder_ / "client.toml", "[Assets]\nPack = \"main.kvpak;patch.kvpak\"\n");
        GameRun run = Run({"--frames", "1", "--report", (folder_ / alias).string()});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "\nDiagnostic report path names an input of this run; refusing to overwrite it\n");
    }
    WriteFile(folder_ / "client.toml", "[Assets]\nPack = \"main.kvpak\"\n");
    EXPECT_EQ(Run({"--frames", "1", "--report", (folder_ / "main.json").string()}).exitCode, 2);
    EXPECT_EQ(ReadFile(folder_ / "main.kvpak"), "PACK");
    EXPECT_EQ(ReadFile(folder_ / "patch.kvpak"), "PATCH");
}

} // namespace
} // namespace native
