// lumaris-test-site: the launcher's test site on 127.0.0.1, for trying the launcher by hand.
//   lumaris-test-site [--lifetime <ms>] [--request-log] [--game-codes <file>]
//                     [--user <name>:<password>[:<code>[:staff[:<display name>]]]] ...
//                     [--patch-folder <game folder>]
// Prints "site <base address>" and "patch-list-key <hex>" (the public key of the patch list it
// serves; a launcher built with it in LUMARIS_PATCH_LIST_KEYS checks its game folder against
// the list, which names every file of --patch-folder, or none), and serves until its lifetime
// is over; with --request-log it prints "request <method> <path>" for each request as it
// arrives. With --game-codes, Play is
// answered with a one-time code for our own game in place of a grant, each code listed in the
// file for the test realm (korvan-test-realm --one-time-codes).

#include "tools/test_site/demo_patch_list.h"
#include "tools/test_site/test_site.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* kUsage =
    "usage: lumaris-test-site [--lifetime <ms>] [--request-log] [--game-codes <file>]\n"
    "                         [--user <name>:<password>[:<code>[:staff[:<display name>]]]] ...\n"
    "                         [--patch-folder <game folder>]\n"
    "Serves the launcher's test site on 127.0.0.1 and prints \"site <base address>\" and\n"
    "\"patch-list-key <hex>\"; it serves until its lifetime (default 600000 ms) is over.\n"
    "  --lifetime <ms>       how long it serves\n"
    "  --request-log         prints \"request <method> <path>\" for each request\n"
    "  --game-codes <file>   answers Play with one-time codes for the game, listed in the file\n"
    "  --user <spec>         an account it signs in (repeatable)\n"
    "  --patch-folder <dir>  publishes a signed patch list naming every file of the folder\n";
}

int main(int argc, char** argv)
{
    std::uint32_t lifetime = 600000;
    std::vector<std::pair<std::string, test_site::Account>> users;
    bool requestLog = false;
    std::string gameCodes;
    std::string patchFolder;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--lifetime" && i + 1 < argc)
        {
            lifetime = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        }
        else if (argument == "--request-log")
        {
            requestLog = true;
        }
        else if (argument == "--game-codes" && i + 1 < argc)
        {
            gameCodes = argv[++i];
        }
        else if (argument == "--patch-folder" && i + 1 < argc)
        {
            patchFolder = argv[++i];
        }
        else if (argument == "--user" && i + 1 < argc)
        {
            std::string spec = argv[++i];
            std::vector<std::string> parts;
            for (std::size_t at = 0;;)
            {
                // The display name, the fifth part, may hold colons of its own.
                const std::size_t colon = parts.size() == 4 ? std::string::npos : spec.find(':', at);
                parts.push_back(spec.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
                if (colon == std::string::npos)
                {
                    break;
                }
                at = colon + 1;
            }
            if (parts.size() < 2)
            {
                std::fprintf(stderr, "error: --user takes <name>:<password>[:<code>[:staff[:<display name>]]]\n");
                return 2;
            }
            test_site::Account account;
            account.password = parts[1];
            account.code = parts.size() > 2 ? parts[2] : std::string();
            account.staff = parts.size() > 3 && parts[3] == "staff";
            account.displayName = parts.size() > 4 ? parts[4] : std::string();
            users.emplace_back(parts[0], account);
        }
        else
        {
            std::fprintf(stderr, "error: unknown argument %s\n%s", argument.c_str(), kUsage);
            return 2;
        }
    }
    test_site::TestSite site(lifetime);
    for (auto& [name, account] : users)
    {
        site.addAccount(name, account);
    }
    if (!gameCodes.empty())
    {
        site.issueGameCodesTo(gameCodes);
    }
    if (!patchFolder.empty())
    {
        site.publishPatchListOf(patchFolder);
    }
    std::printf("site %s\n", site.baseUrl().c_str());
    std::printf("patch-list-key %s\n", test_site::DemoPatchListPublicKey().c_str());
    std::fflush(stdout);
    if (requestLog)
    {
        site.logRequestsTo(stdout);
    }
    site.wait();
    return 0;
}
