// The demo folder's message table against the message ids the client can ask for. A missing id
// shows the player "GetMsg Error <id>" in place of a text, so the demo table must carry them all.
// The ids are collected two ways: the functions that choose an id are called over their whole
// input range, and the client's sources are read for the ids written at the places that look a
// text up (the lookups' id arguments, the message constants and tables, the message id fields of
// the records that carry one to a lookup).

#include "client/features/character/stat_window.h"
#include "client/features/chat/chat_box.h"
#include "client/features/items/item_kinds.h"
#include "client/features/items/varudez_cube.h"
#include "client/features/shop/point_shop.h"
#include "client/features/skills_party/skill_state.h"
#include "client/features/trade/auction_board.h"
#include "client/features/trade/npc_requests.h"
#include "client/net/skill_packets.h"
#include "client/render/front_end_text_layer.h"
#include "client/ui/front_end_flow.h"
#include "client/ui/hud/guild_services.h"
#include "client/ui/map_titles.h"
#include "client/ui/message_texts.h"
#include "client/world/attack_presentation.h"
#include "client/world/hit_feedback.h"
#include "client/world/message_table.h"
#include "client/world/npc_services.h"
#include "client/world/sky_assets.h"
#include "client/world/world_travel.h"
#include "tools/fixtures/demo_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace native
{
namespace
{

namespace fs = std::filesystem;

// Where each id was found, for the failure's text.
using IdSources = std::map<std::uint32_t, std::string>;

void Note(IdSources& ids, std::uint64_t id, const std::string& where)
{
    if (id != 0 && id < 100000)
        ids.emplace(static_cast<std::uint32_t>(id), where);
}

template <typename T> void Note(IdSources& ids, const std::optional<T>& id, const std::string& where)
{
    if (id)
        Note(ids, static_cast<std::uint64_t>(*id), where);
}

// An id a chooser gives for one input; an input the chooser refuses (it throws) gives none.
template <typename F> void Chosen(IdSources& ids, const std::string& where, F&& choose)
{
    try
    {
        Note(ids, choose(), where);
    }
    catch (const std::exception&)
    {
    }
}

IdSources IdsFromChoosers()
{
    IdSources ids;
    for (int n = 0; n < 256; ++n)
    {
        const auto b = static_cast<std::uint8_t>(n);
        Chosen(ids, "AttackSpeedMessageId", [&] { return AttackSpeedMessageId(b); });
        Chosen(ids, "MoveSpeedMessageId", [&] { return MoveSpeedMessageId(b); });
        Chosen(ids, "SkillLearnMessageId", [&] { return SkillLearnMessageId(b); });
        Chosen(ids, "LoginStatusMessageId", [&] { return LoginStatusMessageId(b); });
        Chosen(ids, "PortalAnswerMessage", [&] { return PortalAnswerMessage(b); });
        Chosen(ids, "TeleportAnswerMessage", [&] { return TeleportAnswerMessage(b); });
        Chosen(ids, "StatResetStageMessage", [&] { return StatResetStageMessage(b); });
        Chosen(ids, "SellConfirmMessage", [&] { return SellConfirmMessage(b); });
        Chosen(ids, "OwnAttackMessageId", [&] { return OwnAttackMessageId(b); });
        Chosen(ids, "VarudezCombineMessage", [&] { return VarudezCombineMessage(b); });
        Chosen(ids, "RequirementNameMessageId",
               [&] { return RequirementNameMessageId(static_cast<std::uint8_t>(n % 4)); });
        Chosen(ids, "ShopReplyMessageId", [&] { return ShopReplyMessageId(true, b); });
        Chosen(ids, "ShopReplyMessageId", [&] { return ShopReplyMessageId(false, b); });
        for (const bool g2 : {false, true})
            for (const bool g1 : {false, true})
                Chosen(ids, "SkillFailureMessage", [&] { return SkillFailureMessage(b, g2, g1); });
        if (const auto combat = CombatMessageIds(b))
            for (const std::int32_t id : *combat)
                Note(ids, static_cast<std::uint64_t>(id), "CombatMessageIds");
        Chosen(ids, "LoginResultMessageId",
               [&] { return LoginResultMessageId(static_cast<std::uint32_t>(n)); });
        Chosen(ids, "ItemRefusalMessageId", [&] { return ItemRefusalMessageId(n); });
        Chosen(ids, "RequirementMessageNumber", [&] { return RequirementMessageNumber(n); });
        Chosen(ids, "AuctionSubcategoryMessageId", [&] { return AuctionSubcategoryMessageId(n); });
        Chosen(ids, "ChatTabTitleMessage", [&] { return ChatTabTitleMessage(n); });
        Chosen(ids, "ServiceNameMessage", [&] { return ServiceNameMessage(static_cast<std::size_t>(n)); });
        Chosen(ids, "LeaveCountdownMessageId", [&] { return LeaveCountdownMessageId(n); });

        Chosen(ids, "ClassNameMessageId",
               [&] { return ClassNameMessageId(false, static_cast<std::uint32_t>(n)); });
        Chosen(ids, "ClassNameMessageId",
               [&] { return ClassNameMessageId(true, static_cast<std::uint32_t>(n)); });
    }
    // The character screen's boxes: each kind's own message when the box carries none.
    for (std::int32_t kind = 0; kind <= 32; ++kind)
        Chosen(ids, "CharacterDialogMessageText",
               [&]
               {
                   std::uint32_t asked = 0;
                   CharacterDialogMessageText(kind, u"", 0,
                                              [&](std::uint32_t id)
                                              {
                                                  asked = id;
                                                  return std::u16string();
                                              });
                   return asked;
               });
    // A map without a name message shows its number; the demo names the maps it carries.
    for (const std::uint16_t map : {3, 7, 51})
    {
        Chosen(ids, "MapTitleMessageId", [&] { return MapTitleMessageId(map); });
        Chosen(ids, "MapNameMessageId", [&] { return MapNameMessageId(map); });
    }
    // The item tooltip and the GM item report name an attack speed of 0 to 9 from a base id, a
    // faster one by 5201.
    for (std::uint32_t speed = 0; speed <= 9; ++speed)
        Note(ids, 5192 + speed, "attack speed label");
    Note(ids, 5201, "attack speed label");
    // The main menu's blessing tooltip names effects 1 to 27 from a base id.
    for (std::uint32_t n = 1; n <= 27; ++n)
        Note(ids, 5126 + n, "main menu blessing effect");
    return ids;
}

// The source with its comments and the contents of its string literals taken out, so that
// numbers in prose and in texts are not read as ids.
std::string CodeOnly(const std::string& source)
{
    std::string out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
    {
        const char c = source[i];
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/')
        {
            while (i < source.size() && source[i] != '\n')
                ++i;
            out += '\n';
        }
        else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*')
        {
            const std::size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? source.size() : end + 1;
        }
        else if (c == '"' ||
                 (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1])))))
        {
            out += c;
            for (++i; i < source.size() && source[i] != c; ++i)
                if (source[i] == '\\')
                    ++i;
            out += c;
        }
        else
            out += c;
    }
    return out;
}

// The top-level pieces of the bracketed list that begins at `at` (just after its opening bracket).
std::vector<std::string> ListPieces(const std::string& code, std::size_t at)
{
    std::vector<std::string> pieces;
    int depth = 0;
    std::size_t start = at;
    for (std::size_t i = at; i < code.size(); ++i)
    {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '}')
        {
            if (depth == 0)
            {
                pieces.push_back(code.substr(start, i - start));
                return pieces;
            }
            --depth;
        }
        else if (c == ',' && depth == 0)
        {
            pieces.push_back(code.substr(start, i - start));
            start = i + 1;
        }
        else if (c == ';' && depth == 0)
            break;
    }
    pieces.push_back(code.substr(start));
    return pieces;
}

// The initialiser that begins at `at`: up to the end of the statement or of the enclosing list.
std::string Initialiser(const std::string& code, std::size_t at)
{
    int depth = 0;
    for (std::size_t i = at; i < code.size(); ++i)
    {
        const char c = code[i];
        if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if (c == ')' || c == ']' || c == '}')
        {
            if (--depth < 0)
                return code.substr(at, i - at);
        }
        else if ((c == ';' || c == ',') && depth <= 0)
            return code.substr(at, i - at);
    }
    return code.substr(at);
}

void NoteNumbers(IdSources& ids, const std::string& piece, const std::string& where)
{
    // A number compared with is a condition's (a map, a count), not an id.
    static const std::regex compared(R"((==|!=|<=|>=|<|>)\s*\d+u?)");
    static const std::regex number(R"((^|[^\w.])(\d+)u?(?![\w.]))");
    const std::string text = std::regex_replace(piece, compared, " ");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
        Note(ids, std::stoull((*it)[2].str()), where);
}

IdSources IdsFromSources(const fs::path& clientFolder)
{
    // The lookups and the argument that holds the id.
    static const std::map<std::string, std::size_t> kLookups = {
        {"messageText", 0},
        {"messageWide", 0},
        {"FindMessageText", 1},
        {"MessageMapText", 1},
        {"LookupMessageText", 1},
        {"StartsWithMessageText", 2},
        {"AddChatMessageText", 2},
        {"AddChatMessageWithSubstitutions", 2},
        {"chatMessage", 1},
        {"chatNamedMessage", 1},
        {"chatNamedLine", 1},
        {"addChatLine", 1},
        {"reportChat", 1},
        {"msg", 0},
        {"label", 0},
        {"message", 0},
        {"priceLine", 0},
    };
    static const std::regex lookup(
        R"(\b(messageText|messageWide|FindMessageText|MessageMapText|LookupMessageText|)"
        R"(StartsWithMessageText|AddChatMessageText|AddChatMessageWithSubstitutions|)"
        R"(chatMessage|chatNamedMessage|chatNamedLine|addChatLine|reportChat|msg|label|message|priceLine)\s*\()");
    // A message constant or table: kSomethingMessage(s) = ..., kMessages{...}.
    static const std::regex constant(R"(\b(k\w*(?:Message|Msg)\w*)\b(\s*\[[^\]]*\])?\s*(=\s*\{|\{|=))");
    static const std::regex sizeLike("Size|Limit|Bytes|Box|Max|Channel|Kind|Count");
    // The NPC dialog's option rows carry their text's id as `option`.
    static const std::regex field(R"(\b(messageId|messageNumber|messageIds|out\.option)\s*=\s*)");

    IdSources ids;
    for (const char* folder : {"app", "features", "ui", "world", "settings"})
        for (const auto& entry : fs::recursive_directory_iterator(clientFolder / folder))
        {
            const std::string name = entry.path().filename().string();
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h") ||
                name.find("_test") != std::string::npos || name.find("_bench") != std::string::npos)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string code = CodeOnly(text.str());
            const std::string where = fs::relative(entry.path(), clientFolder).string();

            for (auto it = std::sregex_iterator(code.begin(), code.end(), lookup);
                 it != std::sregex_iterator(); ++it)
            {
                const std::size_t argument = kLookups.at((*it)[1].str());
                const auto pieces = ListPieces(code, static_cast<std::size_t>(it->position() + it->length()));
                // A number added to or taken from something is the base of a computed id (the
                // choosers above cover those), not an id.
                if (argument < pieces.size() && pieces[argument].find_first_of("+-") == std::string::npos)
                    NoteNumbers(ids, pieces[argument], where);
            }
            for (auto it = std::sregex_iterator(code.begin(), code.end(), constant);
                 it != std::sregex_iterator(); ++it)
            {
                if (std::regex_search((*it)[1].str(), sizeLike))
                    continue;
                const auto after = static_cast<std::size_t>(it->position() + it->length());
                if ((*it)[3].str() == "=")
                    NoteNumbers(ids, Initialiser(code, after), where);
                else
                    for (const std::string& piece : ListPieces(code, after))
                        NoteNumbers(ids, piece, where);
            }
            for (auto it = std::sregex_iterator(code.begin(), code.end(), field);
                 it != std::sregex_iterator(); ++it)
                NoteNumbers(ids, Initialiser(code, static_cast<std::size_t>(it->position() + it->length())),
                            where);
        }
    return ids;
}

TEST(DemoMessageTable, CarriesEveryMessageIdTheClientAsksFor)
{
    const auto files = fixtures::DemoTableFiles();
    const MessageTable table = ParseMessageTableText(files.at(u"sysmsg-uni.txt"));
    std::set<std::uint32_t> present;
    for (const auto& [id, text] : table)
        present.insert(id);

    const IdSources fromChoosers = IdsFromChoosers();
    const IdSources fromSources = IdsFromSources(fs::path(KORVAN_APP_TEST_SOURCE_DIR).parent_path());
    // The walk must find the lookups at all: a rename of the lookup functions would otherwise
    // leave it checking nothing.
    EXPECT_GT(fromSources.size(), 150u);
    EXPECT_TRUE(fromSources.contains(8040)) << "the travel answers' table was not read";
    EXPECT_TRUE(fromSources.contains(208)) << "the confirm prompt's refusals were not read";

    std::string missing;
    for (const IdSources* found : {&fromChoosers, &fromSources})
        for (const auto& [id, where] : *found)
            if (!present.contains(id))
                missing += " " + std::to_string(id) + " (" + where + ")";
    EXPECT_EQ(missing, "") << "message ids the demo table lacks";
}

} // namespace
} // namespace native
