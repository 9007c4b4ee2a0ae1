/*
 * Checks the settings code from single INI edits up to whole page requests, on real files in
 * temporary folders. The IniDocument tests load bytes, change one value and compare the text or
 * the saved bytes. The fixture tests build a folder that looks like an engine-port client and read
 * and write its settings; there a step starts from the file the step before left, so their order
 * matters. The option rules and the display mode list are checked without files.
 */
#include "launcher/engine_port_settings.h"

#include "shared/launcher_helpers.h"

#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace launcher
{
namespace
{

namespace fs = std::filesystem;

// Makes one edit on a fresh document and returns the resulting text, which is not saved. What
// value() hands back is the value from before the edit, and that goes into found.
std::string Edited(const std::string& text, std::string_view section, std::string_view key, std::string_view value,
                   std::string* found = nullptr)
{
    platform::TestTempFolder temp;
    EXPECT_TRUE(WriteFileBytes(temp / "a.ini", text));
    IniDocument document;
    EXPECT_TRUE(document.load(temp / "a.ini"));
    const std::string before = document.value(section, key, value);
    if (found != nullptr)
    {
        *found = before;
    }
    return document.text();
}

TEST(IniDocument, EditsOneValueAndKeepsEverythingElse)
{
    struct Case
    {
        const char* name;
        std::string text;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
        std::string found;
    };
    // An added line ends in CR LF if the text is empty or has a CR LF in it, while existing lines
    // keep their own ends. Finding a key ignores its case and the blanks around it, but the new
    // line is spelled as the caller gave it: k replaces both K lines and reads b, the last one.
    // The K under [T] stays, because removal does not go past the section.
    const Case cases[] = {
        {"empty text takes CR LF", "", "S", "K", "1", "[S]\r\nK=1\r\n", ""},
        {"LF only stays LF", "[A]\nx=1\n", "S", "K", "1", "[A]\nx=1\n[S]\nK=1\n", ""},
        {"one CR LF makes CR LF", "[A]\r\nx=1\n", "S", "K", "1", "[A]\r\nx=1\n[S]\r\nK=1\r\n", ""},
        {"last line without end", "[S]\nK=0", "S", "K", "1", "[S]\nK=1\n", "0"},
        {"end of section, not of file", "[S]\nK=0\nb=2\n\n[T]\nK=9\n", "S", "K", "1", "[S]\nb=2\n\nK=1\n[T]\nK=9\n",
         "0"},
        {"two lines: second read, both removed", "[S]\nK=a\nK = b\n[T]\n", "S", "k", "c", "[S]\nk=c\n[T]\n", "b"},
        {"header ignores case", "[quillmere.options]\nInvertY=1\n", "Quillmere.Options", "InvertY", "True",
         "[quillmere.options]\nInvertY=True\n", "1"},
        {"blanks inside brackets do not match", "[ S ]\nK=0\n", "S", "K", "1", "[ S ]\nK=0\n[S]\nK=1\n", ""},
        {"empty value removes only", "[S]\nK=0\nb=1\n", "S", "K", "", "[S]\nb=1\n", "0"},
        {"later occurrence of the section", "[S]\na=1\n[T]\n[S]\nK=0\n", "S", "K", "2", "[S]\na=1\n[T]\n[S]\nK=2\n",
         "0"},
    };
    for (const Case& c : cases)
    {
        std::string found;
        EXPECT_EQ(Edited(c.text, c.section, c.key, c.value, &found), c.expected) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
}

// One document is loaded again and again, so load() has to set the encoding anew: if the UTF-16
// state of wide.ini were kept, mark.ini would not be written back as UTF-8 with its mark.
TEST(IniDocument, KeepsTheEncodingAndRefusesFilesItCannotEdit)
{
    platform::TestTempFolder temp;
    IniDocument document;
    EXPECT_TRUE(document.load(temp / "missing.ini"));
    EXPECT_FALSE(document.exists());

    // UTF-16LE with its mark saves back the same way.
    const std::string utf16("\xFF\xFE[\0S\0]\0\n\0K\0=\0\xE9\0\n\0", 18);
    ASSERT_TRUE(WriteFileBytes(temp / "wide.ini", utf16));
    ASSERT_TRUE(document.load(temp / "wide.ini"));
    EXPECT_EQ(document.value("S", "K"), "\xC3\xA9");
    document.value("S", "K", "2");
    ASSERT_TRUE(document.save(temp / "wide.ini"));
    // The digit 2 is written as \x32 since a plain 2 after \0 would become part of that octal
    // escape.
    EXPECT_EQ(ReadFileBytes(temp / "wide.ini"), std::string("\xFF\xFE[\0S\0]\0\n\0K\0=\0\x32\0\n\0", 18));

    ASSERT_TRUE(WriteFileBytes(temp / "mark.ini", "\xEF\xBB\xBF[S]\nK=1\n"));
    ASSERT_TRUE(document.load(temp / "mark.ini"));
    document.value("S", "K", "2");
    ASSERT_TRUE(document.save(temp / "mark.ini"));
    EXPECT_EQ(ReadFileBytes(temp / "mark.ini"), "\xEF\xBB\xBF[S]\nK=2\n");

    // Lengths are given so that bytes after a NUL count too. The odd one has 5: the mark, one
    // whole character and half of another. 8388609 is 8 * 1024 * 1024 + 1.
    const std::pair<const char*, std::string> refused[] = {
        {"odd UTF-16", std::string("\xFF\xFE[\0S", 5)},
        {"NUL byte", std::string("[S]\0\n", 5)},
        {"big-endian UTF-16", std::string("\xFE\xFF\0[", 4)},
        {"over 8 MiB", std::string(8388609, 'a')},
    };
    for (const auto& [name, bytes] : refused)
    {
        ASSERT_TRUE(WriteFileBytes(temp / "bad.ini", bytes));
        EXPECT_FALSE(document.load(temp / "bad.ini")) << name;
    }
    ASSERT_TRUE(WriteFileBytes(temp / "bad.ini", std::string(8388608, 'a')));
    EXPECT_TRUE(document.load(temp / "bad.ini")) << "exactly 8 MiB";
}

TEST(ClientOptions, ValueRules)
{
    // An unknown key is reported as a failure, but the lambda still has to return a row, so it
    // gives the first.
    const auto option = [](std::string_view key) {
        for (const ClientOption& row : ClientOptions())
        {
            if (row.key == key)
            {
                return row;
            }
        }
        ADD_FAILURE() << key;
        return ClientOptions().front();
    };
    // A number must fill the whole text, without a plus sign or blanks; an exponent is fine, so
    // 1e-1 counts as 0.1. The frame cap is compared by number with fixed steps: 60.000000 passes,
    // while 75 fails although it lies between accepted caps. Switches take True or False in
    // exactly that spelling here; looser ones are accepted when a file is read.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"MusicVolume", "0.42", true},   {"MusicVolume", "2", false},        {"MusicVolume", "+0.5", false},
        {"MusicVolume", " 0.5", false},  {"MusicVolume", "0.5 ", false},     {"MusicVolume", "1e-1", true},
        {"Sensitivity", "3.5", false},   {"Sensitivity", "6", true},         {"NameScale", "151", false},
        {"NameScale", "150", true},      {"FrameRateLimit", "75", false},    {"FrameRateLimit", "60.000000", true},
        {"FrameRateLimit", "240", true}, {"InvertY", "true", false},         {"InvertY", "True", true},
        {"WarningMessages", "maybe", false}, {"MusicVolume", "nan", false},  {"MusicVolume", "", false},
    };
    for (const auto& [key, value, accepted] : cases)
    {
        EXPECT_EQ(option(key).accepts(value), accepted) << key << "=" << value;
    }
    EXPECT_EQ(ClientOptions().size(), 19u);
}

// Gives a test a folder that DetectClientKind sees as an engine port. That takes both files: the
// inner one marks the port, and the outer one is what FindGameExecutable returns; without it the
// search would end at "game".
class ClientSettings : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A development build of the engine-port client keeps its settings in its folder.
        fs::create_directories(game() / "QuillmereClient/Binaries/Win64");
        std::ofstream(game() / "QuillmereClient/Binaries/Win64/QuillmereClient.exe") << "x";
        std::ofstream(game() / "QuillmereClient.exe") << "x";
    }
    fs::path game() const { return temp_ / "game"; }
    fs::path file() const { return game() / "QuillmereClient/Saved/Config/Windows/GameUserSettings.ini"; }
    platform::TestTempFolder temp_;
};

TEST_F(ClientSettings, DefaultsUntilAFileExistsThenItsValues)
{
    std::string status;
    const std::string defaults = ReadClientConfiguration(game(), &status);
    EXPECT_EQ(status, "defaults");
    // Without a file the offered options come back with their defaults. NameScale and
    // FrameRateLimit depend on what the file holds and are left out, yet
    // DefaultClientConfiguration, which is given no folder, lists them.
    EXPECT_TRUE(defaults.starts_with("MusicVolume=0.6\nAmbientVolume=0.5\n"));
    EXPECT_TRUE(defaults.ends_with("RepairMessage=True\n"));
    EXPECT_EQ(defaults.find("NameScale"), std::string::npos);
    EXPECT_EQ(defaults.find("FrameRateLimit"), std::string::npos);
    EXPECT_TRUE(DefaultClientConfiguration().starts_with("graphicsApi=auto\nMusicVolume=0.6\n"));
    EXPECT_TRUE(DefaultClientConfiguration().ends_with("NameScale=100\nFrameRateLimit=0\n"));

    // A valid change creates the file with only the edited keys; a row not offered fails.
    EXPECT_FALSE(WriteUnrealClientSettings(game(), "NameScale=120", ""));
    EXPECT_FALSE(fs::exists(file()));
    // Choosing auto stores no preference, so the new file gets no graphics section.
    ASSERT_TRUE(ApplyClientSettings(game(), "MusicVolume=0.42\nInvertY=True", "auto", false));
    EXPECT_EQ(ReadFileBytes(file()), "[Quillmere.Options]\r\nMusicVolume=0.42\r\nInvertY=True\r\n");
    std::string text = ReadClientConfiguration(game(), &status);
    EXPECT_EQ(status, "ready");
    EXPECT_NE(text.find("MusicVolume=0.42\n"), std::string::npos);
    EXPECT_NE(text.find("InvertY=True\n"), std::string::npos);

    // One invalid line stores nothing, the lines before it included.
    const std::string kept = ReadFileBytes(file());
    // The refusals differ in cause: a volume out of range, a key in the wrong case (option names
    // match exactly, unlike keys in the INI text), an empty line between two valid ones, and an
    // interface other than auto or dx11.
    EXPECT_FALSE(ApplyClientSettings(game(), "InvertY=False\nMusicVolume=2", "", false));
    EXPECT_FALSE(ApplyClientSettings(game(), "invertY=False", "", false));
    EXPECT_FALSE(ApplyClientSettings(game(), "InvertY=False\n\nShowFps=True", "", false));
    EXPECT_FALSE(ApplyClientSettings(game(), "", "vulkan", false));
    EXPECT_FALSE(ApplyClientSettings(game(), "InvertY=False", "", true)) << "a game is running";
    EXPECT_EQ(ReadFileBytes(file()), kept);
    // The file holds no preference, so auto changes nothing and passes even while a game runs.
    EXPECT_TRUE(ApplyClientSettings(game(), "", "auto", true)) << "nothing to change";

    // Loose switch spellings read as True/False; a value out of range reads as the default.
    ASSERT_TRUE(WriteFileBytes(file(), "[Quillmere.Options]\nInvertY=1\nShowFps=true\nMusicVolume=2\n"));
    text = ReadClientConfiguration(game(), &status);
    EXPECT_NE(text.find("InvertY=True\n"), std::string::npos);
    EXPECT_NE(text.find("ShowFps=True\n"), std::string::npos);
    EXPECT_NE(text.find("MusicVolume=0.6\n"), std::string::npos);
}

TEST_F(ClientSettings, NameScaleFrameCapAndGraphicsInterface)
{
    fs::create_directories(file().parent_path());
    ASSERT_TRUE(WriteFileBytes(file(), "[Quillmere.Options]\r\nNameScale=100\r\nWarningMessages=True\r\n"
                                       "[/Script/Engine.GameUserSettings]\r\nVersion=5\r\nFrameRateLimit=0.000000\r\n"
                                       "[Quillmere.Graphics]\r\nRunning=D3D12\r\n"));
    std::string status;
    std::string text = ReadClientConfiguration(game(), &status);
    EXPECT_NE(text.find("NameScale=100\n"), std::string::npos);
    EXPECT_NE(text.find("FrameRateLimit=0.000000\n"), std::string::npos);
    // A cap reads back as the text just written, so the first round also shows 0 taking the place
    // of 0.000000.
    for (const char* cap : {"0", "30", "60", "90", "120", "144", "165", "240"})
    {
        EXPECT_TRUE(WriteUnrealClientSettings(game(), std::string("FrameRateLimit=") + cap, "")) << cap;
        EXPECT_NE(ReadClientConfiguration(game(), nullptr).find(std::string("FrameRateLimit=") + cap + "\n"),
                  std::string::npos);
    }
    EXPECT_FALSE(WriteUnrealClientSettings(game(), "FrameRateLimit=75", ""));
    ASSERT_TRUE(WriteUnrealClientSettings(game(), "NameScale=150\nWarningMessages=False\nRepairMessage=False", ""));
    const std::string saved = ReadFileBytes(file());
    EXPECT_NE(saved.find("NameScale=150\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("NameScale=100"), std::string::npos);
    // An edited key is taken out and added at the end of its section, so the keys stand in the
    // order of the request, directly before the next header.
    EXPECT_NE(saved.find("WarningMessages=False\r\nRepairMessage=False\r\n[/Script"), std::string::npos)
        << ::testing::PrintToString(saved);

    EXPECT_EQ(ReadUnrealGraphicsApi(game(), false), "auto");
    EXPECT_EQ(ReadUnrealGraphicsApi(game(), true), "D3D12");
    ASSERT_TRUE(ApplyClientSettings(game(), "", "dx11", false));
    EXPECT_TRUE(ReadFileBytes(file()).ends_with("[D3DRHIPreference]\r\nPreferredRHI=dx11\r\n"));
    EXPECT_EQ(ReadUnrealGraphicsApi(game(), false), "dx11");
    // Going back to auto removes the line instead of storing the word.
    ASSERT_TRUE(ApplyClientSettings(game(), "", "auto", false));
    EXPECT_EQ(ReadFileBytes(file()).find("PreferredRHI"), std::string::npos);

    // Without Version 5 the frame cap is neither shown nor set.
    ASSERT_TRUE(WriteFileBytes(file(), "[/Script/Engine.GameUserSettings]\nFrameRateLimit=60\n"));
    EXPECT_EQ(ReadClientConfiguration(game(), nullptr).find("FrameRateLimit"), std::string::npos);
    EXPECT_FALSE(WriteUnrealClientSettings(game(), "FrameRateLimit=60", ""));

    // Other kinds have no settings here.
    EXPECT_EQ(ReadClientConfiguration(temp_ / "nothing", &status), "");
    EXPECT_EQ(status, "unsupported");
}

TEST(DisplayModes, ThirtyTwoBitModesOfAtLeast800x600OnceEach)
{
    // 1920x1080 comes twice and is listed once, 640x480 is too small, and 1280x720 stays through
    // its 32-bit entry though the 16-bit one is dropped. Sizes are ordered as numbers: as text,
    // 1280 would come before 800.
    EXPECT_EQ(FormatDisplayModes({{1920, 1080, 32}, {1920, 1080, 32}, {640, 480, 32}, {1280, 720, 16}, {800, 600, 32},
                                  {1280, 1024, 32}, {1280, 720, 32}}),
              "800x600,1280x720,1280x1024,1920x1080");
    EXPECT_EQ(FormatDisplayModes({}), "");
}

} // namespace
} // namespace launcher
