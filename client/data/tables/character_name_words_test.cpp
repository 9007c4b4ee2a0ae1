/*
 * Checks both readings of the word list and the matcher that uses the second one. Name-list cases
 * compare whole lists of words in file order, from text and from cooked JSON. A folder-based test
 * then covers finding the file and its size limit. The chat-filter cases run a list and a text
 * through parsing and matching together, so a failure there can come from either step. Cooked
 * documents with a broken member are expected to throw and not to give a partial result.
 */
#include "client/data/tables/character_name_words.h"

#include "client/data/tables/original_tables_test_support.h"
#include "client/data/tables/tables_test_support.h"
#include "tools/fixtures/table_text_writers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    // In the comment case the marker line is still recognised after its comment is cut. " Game
    // Master // staff" gives "gamemaster", the tabbed line gives "abc" and "x//" gives "x". In the
    // case before it "<filter>" opens a section, while "<other" matches no marker and is dropped
    // for its first character.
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

    // The word is cut, not dropped, and the bytes past the limit do not start a second word.
    // LoadFilterText treats the same 1500 bytes as two lines.
    const Words longWord = ReadCharacterNameWordList(Bytes("<ban\n" + std::string(1500, 'a') + "\n"));
    ASSERT_EQ(longWord.size(), 1u);
    EXPECT_EQ(longWord[0].size(), 1023u);
}

TEST(CharacterNameWordList, CookedFormReadsStringsAndCp949Words)
{
    const std::string korean = "\xC4\xB3";
    // The cooked form is not lowered: "Admin" keeps its capital letter, where the text form would
    // give "admin".
    EXPECT_EQ(ReadCharacterNameWordList(Bytes(fixtures::WriteCharacterNameWordList(
                  {{"<ban", {"Admin", korean}}, {"<char", {"mod"}}}, true))),
              (Words{"Admin", korean, "mod"}));
    // The object is written with "b" first, but nlohmann::json sorts its keys, so the value of "a"
    // comes out first.
    EXPECT_EQ(ReadCharacterNameWordList(tables_test::CookedDocument(
                  "quillmere.wordfilter", {{"creationNames", {{"b", "second"}, {"a", "first"}}}})),
              (Words{"first", "second"}));

    const std::string missing = ThrownText(
        [] { ReadCharacterNameWordList(tables_test::CookedDocument("quillmere.wordfilter", {})); });
    EXPECT_NE(missing.find("creationNames"), std::string::npos) << missing;
    // Searching backwards from position 0 gives 0 just when the text starts with the prefix. The
    // two leading spaces also show that blanks before the brace do not send the document to the
    // text reader.
    EXPECT_EQ(
        ThrownText(
            [] { ReadCharacterNameWordList(Bytes("  {\"format\": \"quillmere.other\", \"version\": 1}")); })
            .rfind("Cooked JSON ", 0),
        0u);
    // ThrownText gives this fixed text when no exception comes, so here and below some failure is
    // required but its wording is left open.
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
    // No file of that name gives an empty list, not an error.
    EXPECT_TRUE(LoadCharacterNameFilter(*data()).empty());

    put("text\\filter.txt", Bytes("<ban\nadmin\n"));
    EXPECT_EQ(LoadCharacterNameFilter(*data()), Words{"admin"});

    // Exactly the limit is read; one byte more is refused before the words are read.
    {
        // The filler is spaces, which read as one blank line, so the file reaches exactly the
        // limit without changing the expected words. The inner block closes the stream, so all
        // bytes are written out before the loader asks for the size.
        std::ofstream file(folder.path() / "text" / "filter.txt", std::ios::binary | std::ios::trunc);
        const std::string head = "<ban\nadmin\n";
        file << head << std::string(kCharacterNameWordListLimit - head.size(), ' ');
    }
    EXPECT_EQ(LoadCharacterNameFilter(*data()), Words{"admin"});
    {
        // Append mode keeps the content and adds the single byte that takes the file over the
        // limit.
        std::ofstream file(folder.path() / "text" / "filter.txt", std::ios::binary | std::ios::app);
        file << ' ';
    }
    EXPECT_EQ(ThrownText([&] { LoadCharacterNameFilter(*data()); }),
              "Original character-name filter has an invalid extent");
}

} // namespace
} // namespace native

namespace native
{
namespace
{

// The defaults stand for plain chat use: character-name words are not reported and filter words
// are replaced.
WordFilterResult FilterOf(const std::string& file, std::string_view text, bool names = false, bool replace = true)
{
    return ApplyWordFilter(LoadFilterText(tables_test::Bytes(file)), text, names, replace);
}

TEST(ChatWordFilter, TextFormMatchesLongestFirstAndStopsAtTheFirstHit)
{
    struct Case
    {
        const char* name;
        std::string file;
        std::string text;
        bool names;
        bool replace;
        std::string result;
        int kind;
    };
    // Once parsed, the longest words are "badword" and "evilone" with 7 bytes. "b" has no second
    // token and so an empty replacement, and "Evil One" is stored without its space, which is why
    // the text below spells it "EvilOne".
    const std::string list = fixtures::WriteCharacterNameWordList(
        {{"<filter", {"badword  ***", "ab x", "abc y", "b"}}, {"<ban", {"Evil One"}}, {"<char", {"mod"}}});
    // In the last case 60 bytes of text plus a replacement of 200 make 260, not below 259, so the
    // word is removed and the kind stays 0. With "zzap" nothing matches at the first "z", and the
    // scan moves on by one character and finds "zap". The 81-byte word never enters the filter, so
    // its longest stays 0 and the text comes back unchanged.
    const Case cases[] = {
        {"case-insensitive lookup, the second hit stays", list, "a BadWord here badword", false, true,
         "a *** here badword", 2},
        {"longest first", list, "abcd", false, true, "yd", 2},
        {"a filter word without replacement is deleted", "<filter\nb\n", "a  b", false, true, "a  ", 2},
        {"a ban reports the word alone", list, "the EvilOne came", false, true, "EvilOne", 1},
        {"name words only when asked for", list, "a mod", false, true, "a mod", 0},
        {"name words reported", list, "a mod", true, false, "mod", 4},
        {"filter words reported without replacing", list, "xx badword", true, false, "badword", 2},
        {"ban and filter bits: the ban decides", "<ban\nfoo\n<filter\nfoo bar\n", "a foo", false, true, "foo", 1},
        {"a Korean ban marker in code page 949", "\x3C\xB1\xDD\xC1\xF6\xBE\xEE\nzap\n", "zzap", false, true, "zap", 1},
        {"words before a marker and a Ctrl-Z tail are ignored", "early\n<ban\nlate\x1A\nmore\n", "early more late",
         false, true, "late", 1},
        {"an 81-byte word is dropped", "<ban\n" + std::string(81, 'q') + "\n", std::string(90, 'q'), false, true,
         std::string(90, 'q'), 0},
        {"a replacement reaching 259 bytes deletes the word", "<filter\nzz " + std::string(200, 'r') + "\n",
         std::string(60, 'a') + "zz", false, true, std::string(60, 'a'), 0},
    };
    for (const Case& c : cases)
    {
        const WordFilterResult result = FilterOf(c.file, c.text, c.names, c.replace);
        EXPECT_EQ(result.text, c.result) << c.name;
        EXPECT_EQ(result.kind, c.kind) << c.name;
    }
    // A line of 1500 bytes without LF is two lines.
    const WordFilter split = LoadFilterText(tables_test::Bytes("<ban\n" + std::string(1500, 'w')));
    // The run splits into pieces of 1023 and 477 bytes.
    EXPECT_TRUE(split.entries.empty()); // both pieces are over 80 bytes
    // With CR LF line ends the stored word must be "xy" without the carriage return, or the text
    // would not match.
    EXPECT_EQ(FilterOf("<ban\r\nxy\r\n", "axy").text, "xy");
    // No listed word occurs in the text, so the cut to 259 bytes must happen even without a hit.
    EXPECT_EQ(FilterOf(list, std::string(300, 'k')).text.size(), 259u);
}

TEST(ChatWordFilter, CookedFormAndItsFailures)
{
    const WordFilter cooked = LoadFilterText(tables_test::Bytes(fixtures::WriteCharacterNameWordList(
        {{"<filter", {"Darn heck"}}, {"<ban", {"evil"}}, {"<char", {"mod"}}}, true)));
    // The value comes from the document's own "longest", not from measuring the words while
    // reading. "darn" and "evil" have 4 bytes.
    EXPECT_EQ(cooked.longest, 4);
    EXPECT_EQ(ApplyWordFilter(cooked, "oh DARN", false, true).text, "oh heck");
    EXPECT_EQ(ApplyWordFilter(cooked, "so evil", false, true).kind, 1);
    EXPECT_EQ(ApplyWordFilter(cooked, "a mod", true, false).kind, 4);
    // The entry for "x" is present and would match, but with "longest" at 0 no candidate length is
    // tried.
    EXPECT_EQ(ApplyWordFilter(LoadFilterText(tables_test::CookedDocument(
                                  "quillmere.wordfilter", {{"chat", {{"longest", 0}, {"words", nlohmann::json::array(
                                                                                        {{{"word", "x"}, {"replacement", "y"}, {"flags", 2}}})}}}})),
                              "x", false, true)
                  .kind,
              0); // longest 0 filters nothing

    // Each entry breaks one thing in the "chat" member: something is left out or has the wrong
    // type. A number written as text must fail as well, so no conversion is made for it.
    const std::vector<std::pair<nlohmann::json, const char*>> broken = {
        {nlohmann::json::object(), "no chat"},
        {{{"chat", {{"words", nlohmann::json::array()}}}}, "no longest"},
        {{{"chat", {{"longest", "3"}, {"words", nlohmann::json::array()}}}}, "longest a text"},
        {{{"chat", {{"longest", 3}, {"words", 5}}}}, "words not a list"},
        {{{"chat", {{"longest", 3}, {"words", {{{"word", "a"}, {"flags", 1}}}}}}}, "no replacement"},
        {{{"chat", {{"longest", 3}, {"words", {{{"word", "a"}, {"replacement", ""}, {"flags", "1"}}}}}}}, "flags a text"},
    };
    for (const auto& [members, name] : broken)
    {
        nlohmann::json document = members;
        // The header members are added to each document so that the header check passes and the
        // failure comes from the broken member.
        document["format"] = "quillmere.wordfilter";
        document["version"] = 1;
        const std::string text = document.dump();
        EXPECT_THAT(ThrownText([&] { LoadFilterText(Bytes(text)); }), ::testing::StartsWith("Cooked JSON quillmere.wordfilter"))
            << name;
    }
}

} // namespace
} // namespace native
