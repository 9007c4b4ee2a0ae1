// korvan-test-realm: the login and character-service test realm as a program, for demos and
// manual checks.
//   korvan-test-realm [--address 127.0.0.1] [--port 30800] [--character-port 30810]
//                     [--lifetime-ms 30000] [--idle-ms 150000] [--key-file tools/realm/test_login_key.txt]
//                     [--account name:password[:status[:accountId[:level]]]]...
//                     [--one-time-codes FILE]
//                     [--server id:availability:name:a.b.c.d[:selectStatus]]...
//                     [--character slot:id:name[:family[:class[:map[:flags]]]]]...
//                     [--taken-name name]... [--faction N] [--max-mode N] [--admission-mode N]
//                     [--player-state basic|extended] [--slot-lists 8|17]
//                     [--fault greeting|login|servers|select|admission|roster|request|enter|world:
//                              silence|close|close-mid-frame|bad-length|wrong-opcode|interim|
//                              extra-frame|refuse|stall]...
//                     [--greeting-mode N] [--login-failure-status N] [--announce-servers N]
//                     [--world-burst N] [--world-chat-burst N] [--world-actors N] [--world-actor-hits MS]
//                     [--world-actors-near-spawn on|off]
//                     [--world-own-mount STATE]
//                     [--world-skill-frames on|off] [--world-effect-scene on|off] [--world-chat-showcase
//                     on|off]
//                     [--world-shooter on|off] [--world-hunter-casts on|off]
//                     [--world-companions on|off] [--world-inventory on|off]
//                     [--world-guild-scene on|off] [--world-guild-invitation on|off] [--world-guild-registrar
//                     on|off]
//                     [--world-party-scene on|off] [--world-party-standing on|off] [--world-party-stays
//                     on|off] [--world-union-scene on|off] [--world-union-stays on|off] [--world-duel-match
//                     on|off] [--world-chat-echo on|off] [--world-gm-console on|off]
//                     [--world-npc-shop on|off] [--world-npc-services-entry N] [--world-trade-scene
//                     on|off|after-sale]
//                     [--world-remake-items on|off] [--world-crafters on|off] [--world-market on|off]
//                     [--world-cape on|off]
//                     [--world-bank on|off] [--world-remaker-service on|off] [--world-guild-house on|off]
//                     [--world-neighbours on|off]
//                     [--world-gambling on|off] [--world-relics on|off]
//                     [--world-leave-replies on|off] [--world-leave-delay-ms N] [--world-rain-stops-ms N]
//                     [--world-own-death MS] [--world-monster-blows N]
//                     [--world-sit-replies on|off] [--world-own-speed LEVEL]
//                     [--world-attack-damage N] [--world-attack-pace N] [--world-drops on|off]
//                     [--world-item-mall on|off]
//                     [--world-blessing-full on|off]
//                     [--transfer-map N] [--transfer-delay-ms N] [--portal-answer N] [--friend-request NAME]
// The login key is the made-up test key kept in tools/realm/test_login_key.txt, unless
// --key-file names another; builds that sign in to the realm pin its digest. --one-time-codes
// names the file the launcher's test site writes its one-time game codes to
// (lumaris-test-site --game-codes): each admits its account once, beside the account's password.
// Prints "listening <address>:<port> character-port <port> key-sha256 <hex>" once ready and
// exits when its lifetime is over.

#include "platform/crypto.h"
#include "tools/realm/test_realm.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace
{

// Turns the text of a numeric switch into a number from 0 to max, or throws with the switch's name
// in the message. The callers in main narrow the result to 8, 16 or 32 bits, and each passes a max
// that fits its target type, so the cast there can't cut off bits. With max 65535, "65535" is
// returned while "65536" throws instead of wrapping to 0. When adding a switch, keep max within
// the field it is stored in.
unsigned long ParseNumber(std::string_view option, std::string_view text, unsigned long max)
{
    // Starts at 0 because std::from_chars leaves the value untouched when it fails. The type has
    // at least 32 bits on the usual platforms, which covers the largest max used in main, 3600000.
    unsigned long value = 0;
    // std::from_chars reads plain decimal here, takes no account of the locale and does not throw.
    // It skips no leading spaces and accepts no plus sign, and for an unsigned type no minus sign
    // either, so " 80", "+80" and "-1" all come back as errors. Leading zeros are fine: "007"
    // gives 7.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Three separate checks are needed. The error code catches empty text, text with no leading
    // digit and numbers too big for the type. The end pointer catches leftovers: "80x" parses as
    // 80 but stops at the x, and "0x10" parses as 0 and stops there too. The last test applies the
    // switch's own limit, which is inclusive.
    if (error != std::errc() || end != text.data() + text.size() || value > max)
    {
        // The views are copied into strings because std::string has no plain + for a string_view
        // before C++26. The handler at the end of main prints this message and ends the program
        // with exit code 1.
        throw std::invalid_argument("Invalid value for " + std::string(option) + ": " + std::string(text));
    }
    // Reached only when the whole text was digits and the number is at most max, so callers need
    // no range check of their own.
    return value;
}

} // namespace

// Works in three stages: switches fill a config, the config builds the realm, and main then waits
// for the realm to finish and prints what it recorded. Standard output carries the lines a driver
// script reads, told apart by their first word: "listening", "event" or "served". Errors go to
// standard error. The exit code is 0 after a full run or a help request and 1 when an exception
// was caught.
int main(int argc, char** argv)
{
    // The block covers the parsing as well as the building and running of the realm, so a bad
    // switch and a realm that throws while starting end the same way: one line on standard error
    // and exit code 1.
    try
    {
        // Fields that no switch touches keep whatever the config type gives them, apart from the
        // three set just below. The config is declared before the realm in the same scope, so it
        // also outlives the realm.
        realm::TestRealmConfig config;
        // The defaults must be set before the loop. Set after it, they would overwrite what
        // --port, --character-port and --key-file had put there.
        config.port = 30800;
        config.characterPort = 30810;
        // The macro supplies the path of the default key file, so it has to be defined for this
        // program to compile. A --key-file switch replaces the path whole; the two are not joined.
        config.keyFile = KORVAN_TEST_REALM_KEY_FILE;
        // Starts at 1 because argv[0] is the program's name. Each round uses up two arguments, one
        // through the increment that fetches the value and one through the loop's own.
        for (int i = 1; i < argc; ++i)
        {
            // A view is enough, with no copy: the argument strings stay in place for as long as
            // the program runs.
            std::string_view option = argv[i];
            // Tested before the check for a value because help is the one switch that takes none.
            // Arguments are handled from left to right, so "--port abc --help" fails on the port
            // before help is seen, and in "--address --help" the second word is taken as the
            // address.
            if (option == "--help" || option == "-h")
            {
                // The text is passed as printf's format string with no arguments after it, so a
                // percent sign added to it must be written twice.
                std::printf(
                    "usage: korvan-test-realm [--switch value]...\n"
                    "  the login and character-service test realm; every switch takes a value, and the\n"
                    "  switches (with what the realm's world plays, --world-*) are listed at the top of\n"
                    "  tools/realm/test_realm_main.cpp\n");
                // Leaves before the realm is built, so a help request opens no ports, whatever
                // switches came before it.
                return 0;
            }
            // Guards the read of the next argument. With a lone "--port", argc is 2 and i is 1, so
            // 2 >= 2 holds and the error is raised. This comes before the name is looked at, so a
            // misspelt switch in last place is reported as lacking a value, not as unknown.
            if (i + 1 >= argc)
            {
                throw std::invalid_argument("Missing value for " + std::string(option));
            }
            // Takes the next argument as the value even if it begins with dashes. For "--port
            // 30900", i goes from 1 to 2 here and the loop then moves it to 3, where the next
            // switch starts.
            std::string_view value = argv[++i];
            // Names are compared in full, so abbreviations and the "--port=30900" form are turned
            // down by the last branch. When a switch is repeated, the last value wins for a single
            // setting, while --account, --server, --fault, --character and --taken-name add to
            // their lists in command-line order. A new switch needs its own branch ahead of the
            // final else.
            if (option == "--address")
                config.address = value;
            else if (option == "--port")
                config.port = static_cast<std::uint16_t>(ParseNumber(option, value, 65535));
            else if (option == "--key-file")
                config.keyFile = value;
            else if (option == "--lifetime-ms")
                config.lifetimeMs = static_cast<std::uint32_t>(ParseNumber(option, value, 3600000));
            else if (option == "--idle-ms")
                config.idleMs = static_cast<std::uint32_t>(ParseNumber(option, value, 3600000));
            else if (option == "--account")
                config.accounts.push_back(realm::ParseRealmAccount(value));
            else if (option == "--one-time-codes")
                config.oneTimeCodesFile = value;
            else if (option == "--server")
                config.servers.push_back(realm::ParseRealmServer(value));
            else if (option == "--fault")
                config.faults.push_back(realm::ParseRealmFault(value));
            else if (option == "--greeting-mode")
                config.greetingMode = static_cast<std::uint8_t>(ParseNumber(option, value, 255));
            else if (option == "--announce-servers")
                config.announcedServerCount = static_cast<std::uint8_t>(ParseNumber(option, value, 255));
            else if (option == "--character-port")
                config.characterPort = static_cast<std::uint16_t>(ParseNumber(option, value, 65535));
            else if (option == "--character")
                config.characters.push_back(realm::ParseRealmCharacter(value));
            else if (option == "--taken-name")
                config.takenNames.emplace_back(value);
            else if (option == "--faction")
                config.faction = static_cast<std::uint8_t>(ParseNumber(option, value, 2));
            else if (option == "--max-mode")
                config.maxCreationMode = static_cast<std::uint8_t>(ParseNumber(option, value, 3));
            else if (option == "--admission-mode")
                config.admissionMode = static_cast<std::uint8_t>(ParseNumber(option, value, 255));
            else if (option == "--player-state")
            {
                // Checks the word before it is turned into a flag. Without this test a typing slip
                // such as "extend" would quietly count as basic, because the line below only asks
                // whether the word is "extended".
                if (value != "basic" && value != "extended")
                    throw std::invalid_argument("Invalid value for --player-state: " + std::string(value));
                config.extendedPlayerState = value == "extended";
            }
            else if (option == "--slot-lists")
            {
                // The value is compared as text and not parsed as a number, so only the exact
                // spellings "8" and "17" pass; "08" is refused.
                if (value != "8" && value != "17")
                    throw std::invalid_argument("Invalid value for --slot-lists: " + std::string(value));
                // The flag names the short form, so "8" sets it to true and "17" sets it to false.
                config.shortSlotLists = value == "8";
            }
            else if (option == "--world-burst")
                config.worldBurstCount = static_cast<std::uint32_t>(ParseNumber(option, value, 100000));
            else if (option == "--world-chat-burst")
                config.worldChatBurstCount = static_cast<std::uint32_t>(ParseNumber(option, value, 100000));
            else if (option == "--world-actors")
                config.worldActorCount = static_cast<std::uint32_t>(ParseNumber(option, value, 256));
            else if (option == "--world-actor-hits")
                config.worldActorHitIntervalMs = static_cast<std::uint32_t>(ParseNumber(option, value, 60000));
            else if (option == "--world-monster-blows")
                config.worldMonsterBlows = static_cast<std::uint32_t>(ParseNumber(option, value, 100));
            else if (option == "--world-stat-points")
                config.worldStatPoints = static_cast<std::uint16_t>(ParseNumber(option, value, 65535));
            else if (option == "--world-skill-points")
                config.worldSkillPoints = static_cast<std::uint16_t>(ParseNumber(option, value, 65535));
            else if (option == "--world-neighbours")
            {
                // The on/off switches from here on follow one pattern: refuse other words first,
                // then store the answer. The comparison is exact, so "On", "true" and "1" are
                // errors. Without the check they would all silently mean off.
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-neighbours: " + std::string(value));
                // Writes the flag for both words, so "off" clears a default of true or an "on"
                // given earlier on the same command line. The same holds for the other on/off
                // switches.
                config.worldNeighbours = value == "on";
            }
            else if (option == "--world-relics")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-relics: " + std::string(value));
                config.worldRelics = value == "on";
            }
            else if (option == "--world-battlefield")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-battlefield: " + std::string(value));
                config.worldBattlefield = value == "on";
            }
            else if (option == "--world-rewards")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-rewards: " + std::string(value));
                config.worldRewards = value == "on";
            }
            else if (option == "--world-skill-frames")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-skill-frames: " + std::string(value));
                config.worldSkillFrames = value == "on";
            }
            else if (option == "--world-guild-scene")
            {
                // Guild scene, registrar, invitation and guild house are separate switches with
                // separate flags. Turning one on here sets none of the others, so a run that wants
                // several must name each.
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-guild-scene: " + std::string(value));
                config.worldGuildScene = value == "on";
            }
            else if (option == "--world-chat-echo")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-chat-echo: " + std::string(value));
                config.worldChatEcho = value == "on";
            }
            else if (option == "--world-gm-console")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-gm-console: " + std::string(value));
                config.worldGmConsole = value == "on";
            }
            else if (option == "--world-guild-registrar")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-guild-registrar: " + std::string(value));
                config.worldGuildRegistrar = value == "on";
            }
            else if (option == "--world-guild-invitation")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-guild-invitation: " + std::string(value));
                config.worldGuildInvitation = value == "on";
            }
            else if (option == "--world-party-scene")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-party-scene: " + std::string(value));
                // Sets this flag alone. The standing and stays switches below have flags of their
                // own, and the parser neither requires nor rejects any combination of the three.
                config.worldPartyScene = value == "on";
            }
            else if (option == "--world-party-standing")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-party-standing: " + std::string(value));
                config.worldPartyStanding = value == "on";
            }
            else if (option == "--world-party-stays")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-party-stays: " + std::string(value));
                config.worldPartyStays = value == "on";
            }
            else if (option == "--world-duel-match")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-duel-match: " + std::string(value));
                config.worldDuelMatch = value == "on";
            }
            else if (option == "--world-union-scene")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-union-scene: " + std::string(value));
                config.worldUnionScene = value == "on";
            }
            else if (option == "--world-union-stays")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-union-stays: " + std::string(value));
                config.worldUnionStays = value == "on";
            }
            else if (option == "--world-chat-showcase")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-chat-showcase: " + std::string(value));
                config.worldChatShowcase = value == "on";
            }
            else if (option == "--world-effect-scene")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-effect-scene: " + std::string(value));
                config.worldEffectScene = value == "on";
            }
            else if (option == "--world-shooter")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-shooter: " + std::string(value));
                config.worldShooter = value == "on";
            }
            else if (option == "--world-hunter-casts")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-hunter-casts: " + std::string(value));
                config.worldHunterCasts = value == "on";
            }
            else if (option == "--world-companions")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-companions: " + std::string(value));
                config.worldCompanions = value == "on";
            }
            else if (option == "--world-dye")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-dye: " + std::string(value));
                config.worldDye = value == "on";
            }
            else if (option == "--world-item-panels")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-item-panels: " + std::string(value));
                config.worldItemPanels = value == "on";
            }
            else if (option == "--world-trade-scene")
            {
                // The one world switch here with three words. "after-sale" has to be listed in
                // this check as well as in the assignments below, or it would be refused before
                // reaching them.
                if (value != "on" && value != "off" && value != "after-sale")
                    throw std::invalid_argument("Invalid value for --world-trade-scene: " + std::string(value));
                // Tests for anything but "off" so that "after-sale" turns the scene on too. The
                // two flags come out as true and false for "on", false and false for "off", and
                // true and true for "after-sale".
                config.worldTradeScene = value != "off";
                // Assigned for each of the three words, not just for "after-sale", so a later
                // "--world-trade-scene on" takes back an earlier "after-sale". It also means the
                // parser can't leave this flag set while the scene itself is off.
                config.worldTradeAfterSale = value == "after-sale";
            }
            else if (option == "--world-remake-items")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-remake-items: " + std::string(value));
                config.worldRemakeItems = value == "on";
            }
            else if (option == "--world-market")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-market: " + std::string(value));
                config.worldMarket = value == "on";
            }
            else if (option == "--world-cape")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-cape: " + std::string(value));
                config.worldCape = value == "on";
            }
            else if (option == "--world-guild-house")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-guild-house: " + std::string(value));
                config.worldGuildHouse = value == "on";
            }
            else if (option == "--world-bank")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-bank: " + std::string(value));
                config.worldBank = value == "on";
            }
            else if (option == "--world-remaker-service")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-remaker-service: " + std::string(value));
                config.worldRemakerService = value == "on";
            }
            else if (option == "--world-gambling")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-gambling: " + std::string(value));
                config.worldGambling = value == "on";
            }
            else if (option == "--world-crafters")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-crafters: " + std::string(value));
                config.worldCrafters = value == "on";
            }
            else if (option == "--world-npc-shop")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-npc-shop: " + std::string(value));
                config.worldNpcShop = value == "on";
            }
            else if (option == "--world-npc-services-entry")
            {
                // Accepts 0 to 1000 inclusive; 1001 throws. The limit is far below what the 32-bit
                // field could hold, so it is a range rule and not a guard for the cast.
                config.worldNpcServicesEntry = static_cast<std::uint32_t>(ParseNumber(option, value, 1000));
            }
            else if (option == "--world-inventory")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-inventory: " + std::string(value));
                config.worldInventory = value == "on";
            }
            else if (option == "--world-actors-near-spawn")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-actors-near-spawn: " +
                                                std::string(value));
                config.worldActorsNearSpawn = value == "on";
            }
            else if (option == "--world-own-mount")
                config.worldOwnMount = static_cast<std::uint8_t>(ParseNumber(option, value, 255));
            else if (option == "--world-rain-stops-ms")
                config.worldRainStopsMs = static_cast<std::uint32_t>(ParseNumber(option, value, 600000));
            else if (option == "--world-own-death")
                config.worldOwnDeathMs = static_cast<std::uint32_t>(ParseNumber(option, value, 600000));
            else if (option == "--world-leave-delay-ms")
                config.worldLeaveDelayMs = static_cast<std::uint32_t>(ParseNumber(option, value, 60000));
            else if (option == "--world-leave-replies")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-leave-replies: " +
                                                std::string(value));
                config.worldLeaveReplies = value == "on";
            }
            else if (option == "--world-drops")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-drops: " + std::string(value));
                config.worldDrops = value == "on";
            }
            else if (option == "--world-item-mall")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-item-mall: " + std::string(value));
                config.worldItemMall = value == "on";
            }
            else if (option == "--world-blessing-full")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-blessing-full: " + std::string(value));
                config.worldBlessingFull = value == "on";
            }
            else if (option == "--world-attack-damage")
                config.worldAttackDamage = static_cast<std::uint32_t>(ParseNumber(option, value, 65535));
            else if (option == "--world-attack-pace")
                config.worldAttackPace = static_cast<std::uint32_t>(ParseNumber(option, value, 1000));
            else if (option == "--world-own-speed")
                config.worldOwnSpeed = static_cast<std::uint8_t>(ParseNumber(option, value, 255));
            else if (option == "--world-sit-replies")
            {
                if (value != "on" && value != "off")
                    throw std::invalid_argument("Invalid value for --world-sit-replies: " +
                                                std::string(value));
                config.worldSitReplies = value == "on";
            }
            else if (option == "--transfer-map")
                config.transferMap = static_cast<std::uint16_t>(ParseNumber(option, value, 65535));
            else if (option == "--transfer-delay-ms")
                config.transferDelayMs = static_cast<std::uint32_t>(ParseNumber(option, value, 3600000));
            else if (option == "--portal-answer")
                config.portalAnswerCode = static_cast<std::uint8_t>(ParseNumber(option, value, 255));
            else if (option == "--friend-request")
                config.friendRequestFrom = std::string(value);
            else if (option == "--login-failure-status")
                config.loginFailureStatus = static_cast<std::uint8_t>(ParseNumber(option, value, 255));
            else
                throw std::invalid_argument("Unknown option: " + std::string(option));
        }
        // The world's first write (its frame count), the climb, stop, portal, guild and party answer, union, fast-movement, chat, skill-use, quick-slot, trade, remake, stat point, battlefield, walk/run toggle, reward, gambling, item mall, cosmetic, travel, item source, enhance, link, extract, Varudez Cube and basic attack records as they arrive, for a driver that waits on them.
        config.eventEcho = [](const std::string& event)
        {
            // Picks which records are echoed while the realm runs; the rest are passed over here.
            // Most tests are prefixes. One ending in a space needs a complete first word, so
            // "attack " matches "attack 5" but not "attacked", while "enhance" or "link" takes any
            // longer word that starts that way. "blacksmith-value" must match exactly, and of the
            // move records only those starting with "move 84 " pass. A new kind of record needs a
            // line here before a driver can wait on it.
            if (event.starts_with("climb ") || event.starts_with("move 84 ") || event.starts_with("portal") ||
                event.starts_with("friend-answer") || event.starts_with("party-answer") ||
                event.starts_with("companion-request ") || event.starts_with("world-burst ") ||
                event.starts_with("inventory-") || event.starts_with("item-mark ") ||
                event.starts_with("npc-talk ") || event.starts_with("shop-") || event.starts_with("trade-") ||
                event.starts_with("remake ") || event.starts_with("quest-") ||
                event.starts_with("gatekeeper ") || event.starts_with("repair ") ||
                event == "blacksmith-value" || event.starts_with("stat-reset") ||
                event.starts_with("skill-reset") || event.starts_with("request 0D") ||
                event.starts_with("fast-move ") || event.starts_with("union-") ||
                event.starts_with("chat ") || event.starts_with("skill-use ") ||
                event.starts_with("skill-learn ") || event.starts_with("quick-slot-save ") ||
                event.starts_with("item-use ") || event.starts_with("state-item-use") ||
                event.starts_with("gm-request ") || event.starts_with("stat-point") ||
                event.starts_with("battlefield-enter") || event.starts_with("guild-rank ") ||
                event.starts_with("walk-run") || event.starts_with("wheel-") ||
                event.starts_with("prize-opened") || event.starts_with("gift-claim") ||
                event.starts_with("skin-preview") || event.starts_with("appearance-override ") ||
                event.starts_with("raraviv-") || event.starts_with("rotation-claim") ||
                event.starts_with("mall-") || event.starts_with("cosmetic ") ||
                event.starts_with("reward-claim ") || event.starts_with("ascension-query") ||
                event.starts_with("ascend ") || event.starts_with("warrior-") ||
                event.starts_with("gambling-") || event.starts_with("travel-") ||
                event.starts_with("cape-") || event.starts_with("flight-") ||
                event.starts_with("item-source-request") || event.starts_with("dye-") ||
                event.starts_with("chaotic-square ") || event.starts_with("enhance") ||
                event.starts_with("link") || event.starts_with("extract") ||
                event.starts_with("varudez-cube ") || event.starts_with("recreate ") ||
                event.starts_with("random-creation ") || event.starts_with("party-ping ") ||
                event.starts_with("player-card ") || event.starts_with("attack "))
            {
                std::printf("event %s\n", event.c_str());
                // Standard output is normally buffered in blocks when it goes to a pipe, so
                // without the flush a driver waiting for this line might not see it until much
                // later.
                std::fflush(stdout);
            }
        };
        // Built only after the whole command line has been accepted and the echo function is in
        // place, so the realm has that function from its start. If the constructor throws, no
        // "listening" line is printed.
        realm::TestRealm realm(config);
        // Prints what the realm itself reports and not the config's values, so a driver should
        // take the address, ports and key digest from this line. The digest is written as
        // lower-case hex. The temporary strings behind the c_str() calls last until printf has
        // returned.
        std::printf("listening %s:%u character-port %u key-sha256 %s\n", realm.address().c_str(),
                    realm.port(), realm.characterPort(), platform::HexLower(realm.modulusDigest()).c_str());
        // Flushed at once because a driver waits for this line before it connects, and the wait
        // that follows would otherwise hold it in the buffer.
        std::fflush(stdout);
        // Blocks main until the realm is done. Without it the program would go straight on to the
        // summary and destroy the realm on leaving the block.
        realm.wait();
        // Read after the wait so that the list covers the whole run. It goes through the realm's
        // own list and does not apply the echo filter above, so record kinds that were not echoed
        // can show up here.
        for (const std::string& event : realm.events())
        {
            // The "served" prefix keeps this closing list apart from the live "event" lines. No
            // flush is needed, since returning from main flushes standard output.
            std::printf("served %s\n", event.c_str());
        }
        return 0;
    }
    catch (const std::exception& error)
    {
        // Goes to standard error so that a driver reading standard output never has to tell a
        // failure message from a record. For "--port 70000" the line reads "korvan-test-realm:
        // Invalid value for --port: 70000".
        std::fprintf(stderr, "korvan-test-realm: %s\n", error.what());
        return 1;
    }
}
