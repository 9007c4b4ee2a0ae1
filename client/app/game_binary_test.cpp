// Runs the built game executable as a child process from a copy in a temporary folder, so
// that each case controls the files beside it.

#include "client/app/capture_picture_test_support.h"
#include "client/foundation/game_text.h"
#include "client/foundation/run_report.h"
#include "client/net/login_network.h"
#include "client/settings/command_line.h"
#include "platform/errors.h"
#include "platform/single_instance.h"
#include "platform/test_temp_folder.h"
#include "tools/realm/own_address.h"
#include "tools/fixtures/scene_assets_writer.h"
#include "tools/fixtures/world_writers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace native
{
namespace
{

namespace fs = std::filesystem;
using test::ExpectMatchesReference;

std::string GameBinaryReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard error as the game wrote it. In the sanitized build LeakSanitizer adds, after the
// program's last line, a summary of the system libraries' leaks its suppressions matched; a
// leak it reports is not removed here, and it changes the exit code the tests check.
std::string WithoutLeakSuppressionSummary(std::string err)
{
    constexpr std::string_view kRule = "-----------------------------------------------------\n";
    const std::string start = std::string(kRule) + "Suppressions used:\n";
    const std::size_t at = err.rfind(start);
    if (at != std::string::npos && (at == 0 || err[at - 1] == '\n') &&
        std::string_view(err).substr(at + start.size()).ends_with(std::string(kRule) + "\n") &&
        err.find(kRule, at + start.size()) == err.size() - kRule.size() - 1)
    {
        err.erase(at);
    }
    return err;
}

void GameBinaryWriteFile(const fs::path& path, const std::string& content)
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
        ASSERT_NE(std::getenv("KORVAN_BINARY_DIR"), nullptr)
            << "run through ctest, which names the build folder";
        fs::copy_file(BuiltGame(), game_);
        fs::create_directories(folder_ / "data" / "world");
        // The login world, the models and textures its scene is built from and the login
        // screens' artwork.
        WriteData(fixtures::SampleSceneAssets(fixtures::ShowcaseLoginWorld(), u"world\\login3.wld",
                                              fixtures::ShowcaseQmodModel(), fixtures::ShowcaseDungeonGeometry()));
        GameBinaryWriteFile(folder_ / "game.ini", "[gsCommon]\nLogDefaultListener=1\n");
    }

    void WriteData(const std::map<std::u16string, std::vector<std::uint8_t>>& files)
    {
        for (const auto& [name, bytes] : files)
        {
            std::string relative(name.begin(), name.end());
            std::replace(relative.begin(), relative.end(), '\\', '/');
            fs::create_directories((folder_ / "data" / relative).parent_path());
            GameBinaryWriteFile(folder_ / "data" / relative, std::string(bytes.begin(), bytes.end()));
        }
    }

    // whileRunning, when given, is called with the child's id before the child is waited for.
    GameRun Run(const std::vector<std::string>& arguments,
                const std::vector<std::string>& extraEnvironment = {},
                const std::function<void(pid_t)>& whileRunning = {})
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
                !text.starts_with("KORVAN_TEST_") && !text.starts_with("DISPLAY=") &&
                !text.starts_with("WAYLAND_DISPLAY="))
            {
                environment.emplace_back(text);
            }
        }
        for (const char* name : {"XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "TMPDIR="})
        {
            environment.push_back(name + folder_.string());
        }
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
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
        if (whileRunning)
        {
            whileRunning(child);
        }
        int status = 0;
        waitpid(child, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = GameBinaryReadFile(outPath);
        run.err = WithoutLeakSuppressionSummary(GameBinaryReadFile(errPath));
        fs::remove(outPath);
        fs::remove(errPath);
        return run;
    }

    nlohmann::ordered_json Report(const std::string& name)
    {
        return nlohmann::ordered_json::parse(GameBinaryReadFile(folder_ / name));
    }

    // The session log's lines from the first one that contains the text.
    std::vector<std::string> SessionLogFrom(const std::string& first)
    {
        std::vector<std::string> lines;
        for (const auto& entry : fs::directory_iterator(folder_))
        {
            if (entry.path().filename().string().starts_with("session-"))
            {
                std::istringstream log(GameBinaryReadFile(entry.path()));
                bool started = false;
                for (std::string line; std::getline(log, line);)
                {
                    if (line.ends_with('\r'))
                    {
                        line.pop_back();
                    }
                    started = started || line.find(first) != std::string::npos;
                    if (started)
                    {
                        lines.push_back(line);
                    }
                }
            }
        }
        return lines;
    }

    // Waits (a bounded number of short polls) until the session log has a line with the text.
    bool WaitForLogLine(const std::string& text)
    {
        for (int attempt = 0; attempt < 3000; ++attempt)
        {
            if (!SessionLogFrom(text).empty())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    platform::TestTempFolder temp_;
    const fs::path folder_ = temp_.path();
    const fs::path game_ = folder_ / "game";
};

TEST_F(GameFolder, ExportedLoginFieldHoldsTheBuiltAddress)
{
    const std::string image = GameBinaryReadFile(game_);
    const std::optional<ElfSymbol> field = FindDynamicSymbol(image, "KorvanLoginIPv4");
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->size, 16u);
    EXPECT_TRUE(field->writable);
    EXPECT_TRUE(field->global);
    EXPECT_EQ(image.substr(field->fileOffset, 16), std::string("127.0.0.1\0\0\0\0\0\0\0", 16));
}

TEST_F(GameFolder, HelpPrintsTheTextAndReportsHelp)
{
    for (const char* help : {"--help", "-h"})
    {
        GameRun run = Run({help, "--report", (folder_ / "r.json").string()});
        EXPECT_EQ(run.exitCode, 0) << help;
        EXPECT_EQ(run.out, WideToUtf8(CommandLineHelpText()) + "\n") << help;
        EXPECT_EQ(run.err, "") << help;
        const auto json = Report("r.json");
        EXPECT_EQ(json["status"], "help");
        EXPECT_EQ(json.begin().key(), "schema_version");
        EXPECT_EQ((--json.end()).key(), "frame_timing");
        // The usage is the console's answer: no notice lines repeat it in the session log.
        EXPECT_TRUE(SessionLogFrom("notice box").empty());
    }
}

TEST_F(GameFolder, VersionPrintsTheRuntimeAndTheBuildIdOfThisBinary)
{
    GameRun run = Run({"--version", "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    std::smatch id;
    ASSERT_TRUE(std::regex_match(run.out, id,
                                 std::regex("Korvan game client\\.runtime@1\\.0, build id ([0-9a-f]{40})\n")))
        << run.out;
    // The linker's note in the file, as `file` or a crash report names the binary.
    std::string bytes;
    for (std::size_t i = 0; i < 40; i += 2)
    {
        bytes += static_cast<char>(std::stoi(id[1].str().substr(i, 2), nullptr, 16));
    }
    EXPECT_NE(GameBinaryReadFile(game_).find(bytes), std::string::npos);
    EXPECT_EQ(Report("r.json")["status"], "version");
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
        {{"--frames", "0"}, "--frames: Integer must be greater than zero"},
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
    EXPECT_EQ(json["error"], "--frames: Integer must be greater than zero");
    EXPECT_EQ(json["resolution"]["width"], 1280);
    EXPECT_EQ(json["requested_frame_limit"], 0);
}

TEST_F(GameFolder, BoundedRunReportsItsLimits)
{
    GameBinaryWriteFile(folder_ / "r.json", std::string(5000, 'x')); // an earlier report is replaced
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

TEST_F(GameFolder, SoftwareRunPresentsThroughTheRendererWithoutDebugErrors)
{
    GameRun run = Run({"--warp", "--debug", "--frames", "6", "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto json = Report("r.json");
    EXPECT_EQ(json["status"], "success");
    EXPECT_EQ(json["presented_frames"], 6);
    EXPECT_EQ(json["frame_timing"]["samples"], 6);
    EXPECT_NE(json["adapter"].get<std::string>().find("llvmpipe"), std::string::npos) << json["adapter"];
    EXPECT_NE(json["driver_version"], "");
    EXPECT_EQ(json["debug_layer_enabled"], true);
    EXPECT_EQ(json["debug_error_count"], 0);
    EXPECT_EQ(json["debug_messages_discarded"], 0);
    EXPECT_EQ(json["resolution"]["width"], 1280);
    EXPECT_EQ(json["resolution"]["height"], 720);
    EXPECT_EQ(json["resize_count"], 0);

    // Without --warp only a hardware adapter will do, and this machine has none.
    run = Run({"--frames", "1", "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Report("r.json")["error"],
              "No D3D12 hardware adapter available; --warp is an explicit software-only alternative");
}

// The login frame draws the login world's scene: the capture frame after the loop is checked
// for depth-covered geometry and written. A login world whose geometry the login camera does
// not see is refused by the depth rule before any picture is written, and an existing file is
// never touched.
TEST_F(GameFolder, CaptureHoldsTheLoginSceneAndAnEmptyFrameIsRefused)
{
    GameRun run = Run({"--warp", "--frames", "2", "--verify-preview", "--capture",
                       (folder_ / "frame.bmp").string(), "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    auto json = Report("r.json");
    EXPECT_EQ(json["status"], "success") << json["error"];
    EXPECT_EQ(json["presented_frames"], 3); // the capture frame after the loop
    EXPECT_GT(json["login_depth_verified_geometry_pixels"].get<std::uint64_t>(), 1280u * 720u / 2);
    EXPECT_EQ(json["preview_raster_verified"], true);
    EXPECT_EQ(json["debug_error_count"], 0);
    EXPECT_EQ(fs::file_size(folder_ / "frame.bmp"), 54u + 1280u * 720u * 4u);

    WriteData(fixtures::SampleSceneAssets(fixtures::SampleDungeonWorld(), u"world\\login3.wld"));
    fs::remove(folder_ / "frame.bmp");
    run = Run({"--warp", "--frames", "2", "--verify-preview", "--capture", (folder_ / "frame.bmp").string(),
               "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 1);
    json = Report("r.json");
    EXPECT_EQ(json["error"], "Source scene geometry covers less than 1% of the render target");
    EXPECT_EQ(json["login_depth_verified_geometry_pixels"], 0);
    EXPECT_FALSE(fs::exists(folder_ / "frame.bmp"));

    GameBinaryWriteFile(folder_ / "frame.bmp", "OLD");
    run = Run({"--warp", "--frames", "1", "--verify-preview", "--capture", (folder_ / "frame.bmp").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(GameBinaryReadFile(folder_ / "frame.bmp"), "OLD");
}

TEST_F(GameFolder, GameFolderSettingsFailures)
{
    const std::string missingSource =
        "Asset source is missing: " + (folder_ / "data.kvh").string() +
        ". Place data.kvh and data.kvf (or the data folder) beside the game program, or set "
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
             ". Place data.kvh and data.kvf (or the data folder) beside the game program, or set [Assets] "
             "Pack in client.toml."},
    };
    for (const auto& c : cases)
    {
        GameBinaryWriteFile(folder_ / "client.toml", c.toml);
        GameRun run = Run({"--frames", "1"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.text + "\n");
    }
    fs::remove(folder_ / "client.toml");
    fs::remove_all(folder_ / "data");
    GameRun run = Run({"--frames", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, missingSource + "\n");
}

// Local files that are not regular files read as absent: a FIFO nobody writes does not hold
// the start before its first log line, and an endless device is not read.
TEST_F(GameFolder, SettingsFilesThatAreNotRegularFilesReadAsAbsent)
{
    fs::remove(folder_ / "game.ini");
    ASSERT_EQ(mkfifo((folder_ / "game.ini").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder_ / "client.toml").c_str(), 0600), 0);
    fs::create_directories(folder_ / "Quillmere");
    fs::create_symlink("/dev/zero", folder_ / "Quillmere" / "CONFIG.INI");
    const GameRun run = Run({"--frames", "1", "--warp"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(GameFolder, HexEditedLoginField)
{
    std::string image = GameBinaryReadFile(game_);
    const std::optional<ElfSymbol> field = FindDynamicSymbol(image, "KorvanLoginIPv4");
    ASSERT_TRUE(field.has_value());
    const auto edit = [&](const std::string& bytes)
    {
        image.replace(field->fileOffset, 16, bytes);
        fs::remove(game_);
        GameBinaryWriteFile(game_, image);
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
    EXPECT_EQ(Run({"--frames", "1", "--warp"}).exitCode, 0);
}

TEST_F(GameFolder, ReportNeverReplacesAPack)
{
    GameBinaryWriteFile(folder_ / "main.kvpak", "PACK");
    GameBinaryWriteFile(folder_ / "patch.kvpak", "PATCH");
    fs::create_symlink(folder_ / "main.kvpak", folder_ / "main.json");
    fs::create_symlink(folder_ / "patch.kvpak", folder_ / "patch.json");
    // A single pack, and every pack of a list (not only the list's first entry).
    for (const char* alias : {"main.json", "patch.json"})
    {
        GameBinaryWriteFile(folder_ / "client.toml", "[Assets]\nPack = \"main.kvpak;patch.kvpak\"\n");
        GameRun run = Run({"--frames", "1", "--report", (folder_ / alias).string()});
        EXPECT_EQ(run.exitCode, 2);
        // The fake packs do not open either; the report's refusal follows that failure.
        EXPECT_TRUE(run.err.ends_with(
            "\nDiagnostic report path names an input of this run; refusing to overwrite it\n"))
            << run.err;
    }
    GameBinaryWriteFile(folder_ / "client.toml", "[Assets]\nPack = \"main.kvpak\"\n");
    EXPECT_EQ(Run({"--frames", "1", "--report", (folder_ / "main.json").string()}).exitCode, 2);
    EXPECT_EQ(GameBinaryReadFile(folder_ / "main.kvpak"), "PACK");
    EXPECT_EQ(GameBinaryReadFile(folder_ / "patch.kvpak"), "PATCH");
}

TEST_F(GameFolder, ReportNeverReplacesTheGameData)
{
    fs::remove_all(folder_ / "data");
    GameBinaryWriteFile(folder_ / "data.kvh", "HEAD");
    GameBinaryWriteFile(folder_ / "data.kvf", "DATA");
    fs::create_symlink(folder_ / "data.kvh", folder_ / "main.json");
    GameRun run = Run({"--frames", "1", "--report", (folder_ / "main.json").string()});
    EXPECT_EQ(run.exitCode, 2);
    // The fake archive does not open either; the report's refusal follows that failure.
    EXPECT_TRUE(
        run.err.ends_with("\nDiagnostic report path names an input of this run; refusing to overwrite it\n"))
        << run.err;
    EXPECT_EQ(GameBinaryReadFile(folder_ / "data.kvh"), "HEAD");
}

TEST_F(GameFolder, ReportNeverReplacesDataOrSettingsFiles)
{
    const std::string refusal =
        "\nDiagnostic report path names an input of this run; refusing to overwrite it\n";
    GameBinaryWriteFile(folder_ / "client.toml", "# no keys: the defaults\n");
    // A file of the loose data folder in use, and the two settings files the run reads.
    for (const fs::path& input :
         {folder_ / "data" / "world" / "login3.wld", folder_ / "game.ini", folder_ / "client.toml"})
    {
        const std::string before = GameBinaryReadFile(input);
        GameRun run = Run({"--frames", "1", "--report", input.string()});
        EXPECT_EQ(run.exitCode, 2) << input;
        EXPECT_TRUE(run.err.ends_with(refusal)) << input << ": " << run.err;
        EXPECT_EQ(GameBinaryReadFile(input), before) << input;
    }

    // The payload file of an archive pair as well as its index.
    fs::remove_all(folder_ / "data");
    fs::remove(folder_ / "client.toml");
    GameBinaryWriteFile(folder_ / "data.kvh", "HEAD");
    GameBinaryWriteFile(folder_ / "data.kvf", "DATA");
    GameRun run = Run({"--frames", "1", "--report", (folder_ / "data.kvf").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.ends_with(refusal)) << run.err;
    EXPECT_EQ(GameBinaryReadFile(folder_ / "data.kvf"), "DATA");
}

// True when each text is found in a later line than the one before it.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& texts,
             std::string& missing)
{
    std::size_t at = 0;
    for (const std::string& text : texts)
    {
        while (at < lines.size() && lines[at].find(text) == std::string::npos)
        {
            ++at;
        }
        if (at == lines.size())
        {
            missing = text;
            return false;
        }
        ++at;
    }
    return true;
}

TEST_F(GameFolder, BoundedRunPresentsItsFramesAndShutsDownInOrder)
{
    GameRun run = Run({"--frames", "30", "--warp", "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto json = Report("r.json");
    EXPECT_EQ(json["status"], "success");
    EXPECT_EQ(json["presented_frames"], 30);
    EXPECT_EQ(json["frame_timing"]["samples"], 30);
    EXPECT_EQ(json["login_unparsed_world_bytes"], 0);
    EXPECT_EQ(json["login_interface_profile"], "varrow");
    // The data's entries are counted beside the login scene's read, each file once.
    std::uint64_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder_ / "data"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_GT(files, 0u);
    EXPECT_EQ(json["authenticated_pack_entries"], files);

    // The start-up digest line follows the first frame: the executable is hashed after it.
    const std::vector<std::string> digestLines = SessionLogFrom("startup: game SHA-256 ");
    ASSERT_FALSE(digestLines.empty());
    const std::string& digestLine = digestLines.front();
    EXPECT_NE(digestLine.find("; command line " + game_.string() + " --frames 30 --warp --report "),
              std::string::npos)
        << digestLine;
    const std::size_t digest = digestLine.find("SHA-256 ") + 8;
    EXPECT_EQ(digestLine.find_first_not_of("0123456789abcdef", digest), digest + 64) << digestLine;
    const std::vector<std::string> lines = SessionLogFrom("startup: window shown (");
    std::string missing;
    EXPECT_TRUE(InOrder(
        lines,
        {"startup: window shown (", "startup: first frame presented (", "startup: game SHA-256 ",
         "shutdown: main loop ended", "shutdown: device drained, world stopped",
         "shutdown: settings saved (1 keys, commit ", "shutdown: ClientApplication destructor",
         "shutdown: workers stopped", "shutdown: device drained", "shutdown: window destroyed",
         "shutdown: destructor body done, members follow", "shutdown: client released",
         "shutdown: assets released, writing report", "RunClient end: status success, result 0"},
        missing))
        << missing;
    for (const std::string& line : lines)
    {
        if (line.find("RunClient end: ") != std::string::npos)
        {
            EXPECT_TRUE(line.ends_with("RunClient end: status success, result 0")) << line; // no error part
        }
    }
}

// SIGTERM, SIGINT and SIGHUP close the game the normal way: the loop ends, the settings are
// saved and a fresh report replaces the earlier one. A run killed outright leaves no report,
// not even the earlier run's.
TEST_F(GameFolder, TerminationSignalsEndTheRunWithItsReport)
{
    const fs::path report = folder_ / "r.json";
    auto removeLogs = [this]
    {
        for (const auto& entry : fs::directory_iterator(folder_))
        {
            if (entry.path().filename().string().starts_with("session-"))
            {
                fs::remove(entry.path());
            }
        }
    };
    const std::pair<int, const char*> signals[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signal, name] : signals)
    {
        GameBinaryWriteFile(report, BuildDiagnosticReportJson(RunReport{}));
        removeLogs();
        bool shown = false;
        const GameRun run = Run({"--seconds", "60", "--warp", "--report", report.string()}, {},
                                [&, signal = signal](pid_t child)
                                {
                                    shown = WaitForLogLine("startup: window shown (");
                                    kill(child, signal);
                                });
        ASSERT_TRUE(shown) << name;
        EXPECT_EQ(run.exitCode, 0) << name << run.err;
        const auto json = Report("r.json");
        EXPECT_EQ(json["status"], "success") << name;
        EXPECT_GT(json["presented_frames"], 0) << name;
        std::string missing;
        EXPECT_TRUE(InOrder(SessionLogFrom("startup: window shown ("),
                            {std::string("quit requested: ") + name, "shutdown: main loop ended",
                             "shutdown: settings saved (", "shutdown: assets released, writing report",
                             "RunClient end: status success, result 0"},
                            missing))
            << name << " " << missing;
    }

    GameBinaryWriteFile(report, BuildDiagnosticReportJson(RunReport{}));
    removeLogs();
    const GameRun killed = Run({"--seconds", "60", "--warp", "--report", report.string()}, {},
                               [&](pid_t child)
                               {
                                   WaitForLogLine("startup: window shown (");
                                   kill(child, SIGKILL);
                               });
    EXPECT_EQ(killed.exitCode, -1);
    EXPECT_FALSE(fs::exists(report));
}

// The lock file under the game's name is a link: never followed, and never taken for another
// client. The start ends with the reason.
TEST_F(GameFolder, ALockThatCannotBeTakenIsNotAnotherClient)
{
    fs::create_symlink(folder_ / "elsewhere", folder_ / "Global-QuillmereGame.lock");
    const GameRun run = Run({"--auto-login"}, {"KORVAN_TEST_USER=tester", "KORVAN_TEST_PASSWORD=made-up"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.find("already running on this PC"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "Cannot tell whether Quillmere is already running: " +
                           (folder_ / "Global-QuillmereGame.lock").string() +
                           ": The name of the file cannot be resolved by the system.\n");
    EXPECT_FALSE(fs::exists(folder_ / "elsewhere"));
}

TEST_F(GameFolder, ProbeOnlyAndFailedStartsBuildNoApplication)
{
    GameRun run = Run({"--probe-only", "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Report("r.json")["status"], "success");
    EXPECT_EQ(Report("r.json")["probe_only"], true);
    // The login scene is built from the world's files: the dungeon and the placed models with
    // their textures, and the login screens' artwork. Its diagnostics name what the folder
    // lacks (here the message table) and what only a comparison with reference pictures settles.
    EXPECT_GT(Report("r.json")["login_source_parts"], 0);
    EXPECT_GT(Report("r.json")["login_source_textures"], 0);
    const nlohmann::json diagnostics = Report("r.json")["login_diagnostics"];
    EXPECT_NE(
        std::find(diagnostics.begin(), diagnostics.end(),
                  "Login message table unavailable: sysmsg-uni.txt Not Found!!! (data\\sysmsg-uni.txt)"),
        diagnostics.end())
        << diagnostics.dump();
    EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(),
                        "Sky UV mapping, material blending, animated effects and UI parity require reference "
                        "comparison"),
              diagnostics.end())
        << diagnostics.dump();

    // The probe decodes the login world: a damaged one fails the run with the reader's text.
    GameBinaryWriteFile(folder_ / "data" / "world" / "login3.wld", std::string("DUN\0", 4));
    run = Run({"--probe-only", "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Report("r.json")["error"], "Truncated login asset at 4");

    // A login probe that finds no service fails the run without touching the game data.
    const realm::HeldLoopbackPort nobody(kLoginServicePort);
    run = Run({"--probe-login", nobody.address(), "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Report("r.json")["status"], "error");
    EXPECT_NE(Report("r.json")["error"], "");
    EXPECT_EQ(Report("r.json")["login_scene"], false);
    EXPECT_EQ(Report("r.json")["login_greeting_received"], false);

    fs::remove(folder_ / "data" / "world" / "login3.wld"); // the login scene cannot load
    run = Run({"--frames", "2", "--report", (folder_ / "r.json").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Report("r.json")["status"], "error");
    const std::vector<std::string> lines = SessionLogFrom("--frames 2");
    std::string missing;
    EXPECT_TRUE(InOrder(
        lines,
        {"shutdown: assets released, writing report", "RunClient end: status error, result 1, error: "},
        missing))
        << missing;
    for (const std::string& line : lines)
    {
        EXPECT_EQ(line.find("shutdown: client released"), std::string::npos);
        EXPECT_EQ(line.find("shutdown: main loop ended"), std::string::npos);
    }
}

TEST_F(GameFolder, OpcodeTraceOnlyWithTheLogListenerAndLevel255)
{
    const struct
    {
        std::string ini;
        bool trace;
    } cases[] = {
        {"[gsCommon]\nLogDefaultListener=1\nLogLevel=255\n", true},
        {"[gsCommon]\nLogDefaultListener=1\nLogLevel=254\n", false},
        {"[gsCommon]\nLogDefaultListener=0\nLogLevel=255\n", false}, // LogLevel is not read
    };
    for (const auto& c : cases)
    {
        fs::remove(folder_ / "trace-opcodes.log");
        GameBinaryWriteFile(folder_ / "game.ini", c.ini);
        EXPECT_EQ(Run({"--frames", "1", "--warp"}).exitCode, 0);
        EXPECT_EQ(fs::exists(folder_ / "trace-opcodes.log"), c.trace) << c.ini;
    }
}

TEST_F(GameFolder, PerfCsvHeaderIsWrittenAndTheRecorderClosedAtShutdown)
{
    GameRun run = Run({"--frames", "2", "--warp", "--perf-csv", (folder_ / "p.csv").string(), "--perf-warmup",
                       "0", "--perf-duration", "5"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Login frames are not world frames: the file holds only its column line.
    EXPECT_EQ(GameBinaryReadFile(folder_ / "p.csv").find('\n'), GameBinaryReadFile(folder_ / "p.csv").size() - 1);
    const std::string summary = GameBinaryReadFile(folder_ / "p.csv.txt");
    EXPECT_TRUE(summary.starts_with("KorvanD3D12 --perf-csv benchmark (world frames only)\nadapter llvmpipe"))
        << summary;
    EXPECT_NE(summary.find("\ndriver "), std::string::npos) << summary;
    EXPECT_NE(summary.find("\nstart_resolution 1280x720\nvsync 1\nallow_tearing 0\ntearing_supported 0\n"
                           "frame_limit 144\nbackground_frame_limit 30\nremote_frame_limit 60\n"
                           "remote_session 0\nmax_frame_latency 2\nanisotropy 1\ntexture_sharpness 0\n"
                           "msaa 1\nrender_scale_percent 100\nwarmup_seconds 0\nduration_seconds 5\n"
                           "benchmark_present_interval_0 0\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Captured no world frames"), std::string::npos) << summary;

    // An existing file is never overwritten: the run fails before its loop.
    run = Run({"--frames", "2", "--warp", "--perf-csv", (folder_ / "p.csv").string()});
    EXPECT_EQ(run.exitCode, 1);
}

TEST_F(GameFolder, RuntimeContractAnswersBeforeAnythingElse)
{
    GameRun run = Run({"--runtime-contract", (folder_ / "contract.txt").string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(GameBinaryReadFile(folder_ / "contract.txt"), "client.runtime@1.0\n");
    EXPECT_EQ(run.out, "");
    for (const std::string& line : SessionLogFrom("startup: "))
    {
        EXPECT_EQ(line.find("RunClient end"), std::string::npos) << line;
    }
}

// Another process holding the game's name: here the test itself, through the same lock file
// in the runtime folder that the child game is given.
TEST_F(GameFolder, SecondLiveClientIsRefusedUnlessMultiClient)
{
    // A login address where nothing listens, so that an admitted live run ends quickly.
    std::string image = GameBinaryReadFile(game_);
    const std::optional<ElfSymbol> field = FindDynamicSymbol(image, "KorvanLoginIPv4");
    ASSERT_TRUE(field.has_value());
    image.replace(field->fileOffset, 16, std::string("127.0.0.3\0\0\0\0\0\0\0", 16));
    fs::remove(game_);
    GameBinaryWriteFile(game_, image);
    fs::permissions(game_, fs::perms::owner_all);
    const std::vector<std::string> account{"KORVAN_TEST_USER=tester", "KORVAN_TEST_PASSWORD=made-up"};
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    std::optional<platform::NamedMutex> running = platform::CreateNamedMutex("Global\\QuillmereGame");
    previous ? setenv("XDG_RUNTIME_DIR", previous->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(running->lastError(), platform::kErrorSuccess);

    GameRun run = Run({"--auto-login"}, account);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Quillmere is already running on this PC.\n");
    // A bounded run is not live and takes no lock.
    EXPECT_EQ(Run({"--frames", "1", "--warp"}).exitCode, 0);

    for (const bool multiClient : {true, false})
    {
        if (!multiClient)
        {
            running.reset(); // the other client has ended
        }
        // On the software driver: the test machines have no graphics card, and a run without one
        // ends at the device ("No D3D12 hardware adapter") whenever its renderer takes the device
        // before the refused login has ended the run.
        std::vector<std::string> arguments{"--warp", "--auto-login", "--report",
                                           (folder_ / "r.json").string()};
        if (multiClient)
        {
            arguments.push_back("--multi-client");
        }
        run = Run(arguments, account);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out.find("already running"), std::string::npos);
        EXPECT_EQ(Report("r.json")["status"], "login-server-unavailable");
        EXPECT_EQ(Report("r.json")["auto_login"], true);
        // The refused connection's notice is message 10059 under the caption of 10060 (this
        // folder's data carries no message table, so each reads its look-up failure).
        EXPECT_EQ(Report("r.json")["ui_message"], "GetMsg Error 10059");
        EXPECT_EQ(Report("r.json")["ui_caption"], "GetMsg Error 10060");
    }
}

// The picture of a character-selection world through the whole game: the writers' world, the
// game's scene build, and its renderer on the software adapter, compared with a small reference
// made by this build. KORVAN_UPDATE_REFERENCES=1 rewrites the reference instead of comparing.
TEST_F(GameFolder, SelectionWorldPictureMatchesItsReference)
{
    WriteData(fixtures::SampleSceneAssets(fixtures::ShowcaseSelectWorld(), u"world\\select_A.wld",
                                          fixtures::ShowcaseQmodModel(), fixtures::ShowcaseDungeonGeometry()));
    const GameRun run = Run({"--warp", "--asset", "world\\select_A.wld", "--frames", "2", "--verify-preview",
                             "--capture", (folder_ / "select.bmp").string(), "--report", (folder_ / "r.json").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = Report("r.json");
    EXPECT_EQ(json["status"], "success") << json["error"];
    EXPECT_EQ(json["debug_error_count"], 0);

    ExpectMatchesReference(folder_ / "select.bmp",
                           fs::path(KORVAN_APP_TEST_SOURCE_DIR) / "game_select_scene_reference.ppm", 16);
}

} // namespace
} // namespace native
