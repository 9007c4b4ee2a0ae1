#include "client/data/tables/character_name_words.h"

#include "client/data/tables/original_tables_test_support.h"
#include "client/data/tables/tables_test_support.h"
#include "tools/fixtures/table_text_writers.h"

#include <gtest/gtest.h>

#include <fstream>

namespace native
{
namespace
{

using tables_test::Bytes;
using tables_test::ThrownText;
using Words = std::vector<std::string>;

TEST(CharacterNameWordList, TextFormKeepsTheWordsAfterTheFirstMarker)
{
    struct Case
    {
        const char* name;
        std::string text;
        Words words;
    };
    const std::string korean = "\xB1\xDD";
    const Case cases[] = {
        {"the writer's list, sections in order",
         fixtures::WriteCharacterNameWordList({{"<ban", {"admin", "gamemaster"}}, {"<char", {"moderator"}}}),
         {"admin", "gamemaster", "moderator"}},
        {"lines before any marker, '<' lines and blank lines are no words",
         "early\n\n<filter>\n<other\n  \r\nlate\n",
         {"late"}},
        {"comments cut, blanks removed wherever they stand, ASCII letters lowered",
         "<ban // the list\n Game Master // staff\r\n\tA\tB c\nx//\n",
         {"gamemaster", "abc", "x"}},
        {"a marker anywhere in a line counts; Korean markers in code page 949", "word<char\none\n", {"one"}},
        {"Korean marker", "\x3C\xC4\xB3\xB8\xAF\xC5\xCD\n" + korean + "Q\n", {korean + "q"}},
        {"duplicates kept, no final newline", "<ban\nsame\nsame", {"same", "same"}},
        {"no marker at all", "admin\nroot\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCharacterNameWordList(Bytes(c.text)), c.words) << c.name;

    const Words longWord = ReadCharacterNameWordList(Bytes("<ban\n" + std::string(1500, 'a') + "\n"));
    ASSERT_EQ(longWord.size(), 1u);
    EXPECT_EQ(longWord[0].size(), 1023u);
}

TEST(CharacterNameWordList, CookedFormReadsStringsAndCp949Words)
{
    const std::string korean = "\xC4\xB3";
    EXPECT_EQ(ReadCharacterNameWordList(Bytes(fixtures::WriteCharacterNameWordList(
                  {{"<ban", {"Admin", korean}}, {"<char", {"mod"}}}, true))),
              (Words{"Admin", korean, "mod"}));
    EXPECT_EQ(ReadCharacterNameWordList(tables_test::CookedDocument(
                  "quillmere.wordfilter", {{"creationNames", {{"b", "second"}, {"a", "first"}}}})),
              (Words{"first", "second"}));

    const std::string missing = ThrownText(
        [] { ReadCharacterNameWordList(tables_test::CookedDocument("quillmere.wordfilter", {})); });
    EXPECT_NE(missing.find("creationNames"), std::string::npos) << missing;
    EXPECT_EQ(
        ThrownText(
            [] { ReadCharacterNameWordList(Bytes("  {\"format\": \"quillmere.other\", \"version\": 1}")); })
            .rfind("Cooked JSON ", 0),
        0u);
    EXPECT_NE(ThrownText(
                  []
                  {
                      ReadCharacterNameWordList(tables_test::CookedDocument(
                          "quillmere.wordfilter", {{"creationNames", {{{"cp949", "zz"}}}}}));
                  }),
              "(nothing thrown)");
    EXPECT_NE(ThrownText(
                  [] {
                      ReadCharacterNameWordList(
                          tables_test::CookedDocument("quillmere.wordfilter", {{"creationNames", 3}}));
                  }),
              "(nothing thrown)");
}

class CharacterNameFilterFile : public testing_support::OriginalTableFolder
{
};

TEST_F(CharacterNameFilterFile, FoundByBaseNameAndBoundedInSize)
{
    EXPECT_TRUE(LoadCharacterNameFilter(*data()).empty());

    put("text\\filter.txt", Bytes("<ban\nadmin\n"));
    EXPECT_EQ(LoadCharacterNameFilter(*data()), Words{"admin"});

    // Exactly the limit is read; one byte more is refused before the words are read.
    {
        std::ofstream file(folder.path() / "text" / "filter.txt", std::ios::binary | std::ios::trunc);
        const std::string head = "<ban\nadmin\n";
        file << head << std::string(kCharacterNameWordListLimit - head.size(), ' ');
    }
    EXPECT_EQ(LoadCharacterNameFilter(*data()), Words{"admin"});
    {
        std::ofstream file(folder.path() / "text" / "filter.txt", std::ios::binary | std::ios::app);
        file << ' ';
    }
    EXPECT_EQ(ThrownText([&] { LoadCharacterNameFilter(*data()); }),
              "Original character-name filter has an invalid extent");
}

} // namespace
} // namespace native
