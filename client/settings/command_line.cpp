/*
 * Turns a list of UTF-16 arguments into a LaunchOptions value, or throws on the first thing it
 * cannot accept. ParseCommandLine walks the list from left to right; a switch with a value moves
 * the loop index through NextOptionValue, so the loop does not read that value as a switch. Small
 * conversion functions turn text into numbers, and ForSwitch puts the switch's name in front of
 * their errors. Combinations are judged by ApplyRules after the walk, when every switch has been
 * seen, so the order in which two conflicting switches were given does not matter. Nothing is kept
 * between calls.
 */
#include "client/settings/command_line.h"

#include "client/foundation/game_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace native
{
namespace
{

// ApplyRules uses this name twice: as the value when no asset was given, and as one of the three
// names it accepts.
constexpr std::u16string_view kDefaultAsset = u"world\\login3.wld";
constexpr std::u16string_view kSelectA = u"world\\select_A.wld";
constexpr std::u16string_view kSelectB = u"world\\select_B.wld";

// Adjacent literals join into one string with static storage, so a view of it stays valid for the
// whole run. The tests look for the switch names in this text and refuse carriage returns, so a
// new switch needs its line here as well as its branch in ParseCommandLine. The two forms marked
// "(alone)" have no branch in the parser, which refuses them as unknown options.
constexpr std::u16string_view kHelpText =
    u"Korvan, the game client for Quillmere (Linux x64, drawn with Vulkan).\n"
    u"\n"
    u"Play starts from the launcher (LumarisLauncher), which signs in and starts the game with\n"
    u"--auto-login; a plain start without it only says so. The game reads game.ini, client.toml and\n"
    u"the game data (data.kvh and data.kvf, or the data folder) beside the program.\n"
    u"\n"
    u"Runs for the launcher:\n"
    u"--auto-login [SLOT]      Sign in through the game's own screens: pick the server, character\n"
    u"                         SLOT 1-5 (else the first live one) and Enter World; the account and\n"
    u"                         password come only from KORVAN_TEST_USER / KORVAN_TEST_PASSWORD\n"
    u"                         (removed after reading, never logged or reported)\n"
    u"--auto-server ID         With --auto-login: the server to pick (0-255; else the first available)\n"
    u"--auto-roster            With --auto-login: stop on the character screen\n"
    u"--auto-walk              With --auto-login: walk a few steps after entering the world\n"
    u"--multi-client           Start beside a running game (launcher.ini MultiClient=1)\n"
    u"\n"
    u"Bounded and offline runs:\n"
    u"--frames N / --seconds S End the run after N frames or S seconds\n"
    u"--warp                   Draw on the software Vulkan driver (lavapipe), not the graphics card\n"
    u"--debug                  Require the Vulkan validation layers (vulkan-validationlayers)\n"
    u"--benchmark              Present without waiting for the display's refresh\n"
    u"--floor-frames N         With --benchmark: then draw the last measured world frame's GPU work\n"
    u"                         N times more, as recorded, and report its time (1-10000)\n"
    u"--report PATH            Write the run's report as JSON\n"
    u"--verify-preview         Check that the drawn scene covers the picture\n"
    u"--capture NEW.bmp        With --verify-preview: save the last frame (never overwrites)\n"
    u"--login-scene            Draw the login world behind the login screen (the default)\n"
    u"--asset world\\select_A.wld / world\\select_B.wld  Show a faction's character-screen world offline\n"
    u"--server-preview         Show the server list offline (no sign-in)\n"
    u"--loading-preview N      Show map N's loading screen offline (no network)\n"
    u"--probe-only             Read the login world's files without opening a window\n"
    u"--probe-login IPV4       Check the login service's greeting on port 30800; sends nothing\n"
    u"--max-asset-bytes N      Largest single game-data file to read (default 16 MiB, at most 256 MiB)\n"
    u"--perf-csv NEW.csv [--perf-warmup S] [--perf-duration S]  World frame timings (20 s warm-up, 60 s)\n"
    u"--release-asset-check OUT NAME  (alone) Check one file of the installed release, record in OUT\n"
    u"--runtime-contract OUT   (alone) Write the runtime contract the launcher checks to OUT\n"
    u"--version                Print the program's version and build id\n"
    u"--help, -h               Print this text\n"
    u"\n"
    u"On the login screen: click User ID or Password to type, Tab switches fields, Enter or OK signs\n"
    u"in to [Network] LoginAddress in client.toml (port 30800), Escape or Cancel quits.\n"
    u"Renderer settings: the renderer page of the Options window; on the character screen Alt+Space\n"
    u"(the window menu's entry) opens it too.\n"
    u"Only use a trusted server address.";

// Case-insensitive for ASCII letters, which is all these names hold.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b)
{
    // Equal lengths also keep b[i] in range below, because the loop counts by a's length.
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        char16_t x = a[i];
        char16_t y = b[i];
        // Moves a capital to the same place in the small letters: 'L' is 11 above 'A', and 11
        // above 'a' is 'l'. The arithmetic is done in int, hence the cast back.
        if (x >= u'A' && x <= u'Z')
        {
            x = static_cast<char16_t>(x - u'A' + u'a');
        }
        if (y >= u'A' && y <= u'Z')
        {
            y = static_cast<char16_t>(y - u'A' + u'a');
        }
        if (x != y)
        {
            return false;
        }
    }
    return true;
}

// Base-10 digits into 64 bits with the overflow text of the standard conversion.
std::uint64_t DecimalToUnsigned(std::u16string_view digits)
{
    // The caller must have checked the text with IsDecimalDigits, because a character that is not
    // a digit would be added in as a wrong value without any error. Leading zeros change nothing.
    std::uint64_t value = 0;
    for (char16_t c : digits)
    {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - u'0');
        // Tests before multiplying, since unsigned arithmetic would wrap silently. For
        // 18446744073709551616 the value before the last digit is 1844674407370955161, and (max -
        // 6) / 10 is 1844674407370955160, so it throws. With a last digit of 5 the limit is
        // 1844674407370955161, which is not exceeded, and the result is exactly the maximum.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
        {
            throw std::out_of_range("stoull argument out of range");
        }
        value = value * 10 + digit;
    }
    return value;
}

bool AnyArgumentEquals(const std::vector<std::u16string>& arguments, std::u16string_view text)
{
    // Compares exactly, with case, over the raw list. The values of switches are in that list too,
    // so "--report --perf-duration" counts as containing --perf-duration.
    for (const auto& argument : arguments)
    {
        if (argument == text)
        {
            return true;
        }
    }
    return false;
}

// A value's conversion refused with the switch it was given to in front ("--frames: Integer must
// be greater than zero"): on a long command line the bare text does not say which value was
// wrong. The exception keeps its type.
template <typename Convert> auto ForSwitch(std::u16string_view name, Convert convert)
{
    // The first two types derive from std::logic_error and the third does not, so no handler hides
    // another and their order is free. An exception of a type not caught here passes through
    // without the switch's name.
    try
    {
        return convert();
    }
    catch (const std::out_of_range& error)
    {
        throw std::out_of_range(WideToUtf8(name) + ": " + error.what());
    }
    catch (const std::invalid_argument& error)
    {
        throw std::invalid_argument(WideToUtf8(name) + ": " + error.what());
    }
    catch (const std::runtime_error& error)
    {
        throw std::runtime_error(WideToUtf8(name) + ": " + error.what());
    }
}

// Shared by the two timing switches, which differ only in whether zero is a value: a warm-up of 0
// starts measuring at once, a duration of 0 is refused.
double ParseSeconds(std::u16string_view name, std::u16string_view text, bool allowZero)
{
    const std::optional<double> value = ForSwitch(name, [&] { return ParseFiniteNumber(text); });
    // Infinity, NaN and trailing characters have already become an empty optional, so only the
    // sign and zero are left to test. Text with no number in it never gets here, as ForSwitch has
    // thrown.
    if (!value || *value < 0.0 || (!allowZero && *value == 0.0))
    {
        throw std::runtime_error(WideToUtf8(name) + " must be finite seconds (duration above zero)");
    }
    return *value;
}

void ApplyRules(LaunchOptions& options, const std::vector<std::u16string>& arguments)
{
    // Must come first: the checks below compare assetPath with the accepted names, and an empty
    // path would be refused as an unsupported asset.
    if (options.assetPath.empty())
    {
        options.assetPath = kDefaultAsset;
    }
    // Derived from the path rather than set by a switch of its own, and needed by the later rules
    // that keep previews apart from other modes. Case is ignored, so WORLD\SELECT_B.WLD counts as
    // a preview.
    options.selectPreview =
        EqualsIgnoringCase(options.assetPath, kSelectA) || EqualsIgnoringCase(options.assetPath, kSelectB);
    if (!EqualsIgnoringCase(options.assetPath, kDefaultAsset) && !options.selectPreview)
    {
        throw std::runtime_error("--asset supports login3.wld and the two original select_A/select_B.wld "
                                 "background previews only");
    }
    const bool probeHost = !options.probeLoginHost.empty();
    if (options.verifyPreview && options.probeOnly)
    {
        throw std::runtime_error("--verify-preview requires a rendered login scene, not --probe-only");
    }
    if (options.serverPreview && (options.selectPreview || options.probeOnly || probeHost))
    {
        throw std::runtime_error("--server-preview is an offline login-scene diagnostic only");
    }
    if (options.loadingPreviewMap &&
        (options.selectPreview || options.serverPreview || options.probeOnly || probeHost))
    {
        throw std::runtime_error("--loading-preview is an offline login-scene diagnostic only");
    }
    // The ceiling itself is allowed: 256 * 1024 * 1024 is 268435456, and one byte more is refused.
    // Zero was already refused while parsing.
    if (options.maxAssetBytes > 268435456)
    {
        throw std::runtime_error("Asset bound exceeds hard ceiling of 256 MiB");
    }
    if (options.perfCsvPath.empty())
    {
        // The options cannot tell whether these switches were given, since both times have
        // defaults and "--perf-warmup 20" leaves the same value as no switch. That is why the raw
        // arguments are searched.
        if (AnyArgumentEquals(arguments, u"--perf-warmup") ||
            AnyArgumentEquals(arguments, u"--perf-duration"))
        {
            throw std::runtime_error("--perf-warmup and --perf-duration require --perf-csv");
        }
    }
    else if (options.probeOnly || probeHost)
    {
        throw std::runtime_error("--perf-csv measures rendered frames; it cannot combine with probes");
    }
    // Zero means the switch was not given, which works because ParsePositiveInteger refuses a
    // typed 0.
    if (options.floorFrames != 0 && !options.benchmark)
    {
        throw std::runtime_error("--floor-frames requires --benchmark");
    }
    if (!options.capturePath.empty() && !options.verifyPreview)
    {
        throw std::runtime_error("--capture requires --verify-preview; destination must not exist");
    }
    // The previews are missing from this list because the rules above have already refused
    // --server-preview and --loading-preview together with a probe host.
    if (probeHost && (options.probeOnly || options.verifyPreview || options.frameLimit != 0 ||
                      options.secondsLimit != 0.0 || options.warp || options.benchmark))
    {
        throw std::runtime_error(
            "--probe-login is a receive-only network diagnostic; cannot combine with asset/render modes");
    }
    if (options.autoLogin)
    {
        // Tests whether a slot is present, not its number: slot 1 is stored as 0 and still
        // conflicts with --auto-roster.
        if (options.autoRoster && (options.autoLoginSlot || options.autoWalk))
        {
            throw std::runtime_error(
                "--auto-roster stops on character selection; it cannot take a slot or --auto-walk");
        }
    }
    else if (options.autoServer || options.autoRoster || options.autoWalk)
    {
        throw std::runtime_error("--auto-server, --auto-walk and --auto-roster require --auto-login");
    }
    // Comes after the rules for the previews and probes, so when a command line breaks several
    // rules at once, the earlier rule supplies the message.
    if (options.autoLogin &&
        (options.probeOnly || probeHost || options.serverPreview || options.selectPreview ||
         options.loadingPreviewMap || options.verifyPreview))
    {
        throw std::runtime_error("--auto-login drives the live login screen; it cannot combine with probes, "
                                 "offline previews or --verify-preview");
    }
}

} // namespace

const std::u16string& NextOptionValue(const std::vector<std::u16string>& arguments, std::size_t& index)
{
    // Checked before index moves, so arguments[index] in the message is still the switch that
    // lacks its value. The returned reference points into the caller's vector and lasts only as
    // long as that element does.
    if (index + 1 >= arguments.size())
    {
        throw std::runtime_error("Missing value for " + WideToUtf8(arguments[index]));
    }
    ++index;
    return arguments[index];
}

bool IsDecimalDigits(std::u16string_view text)
{
    if (text.empty())
    {
        // Without this the loop would have nothing to reject and an empty text would pass as a
        // number.
        return false;
    }
    for (char16_t c : text)
    {
        if (c < u'0' || c > u'9')
        {
            return false;
        }
    }
    return true;
}

std::uint64_t ParsePositiveInteger(std::u16string_view text)
{
    // Gives DecimalToUnsigned the digits it relies on, and also refuses signs and spaces: "+5"
    // fails here.
    if (!IsDecimalDigits(text))
    {
        throw std::runtime_error("Expected a positive decimal integer");
    }
    const std::uint64_t value = DecimalToUnsigned(text);
    // Catches every spelling of zero, such as "0" and "000".
    if (value == 0)
    {
        throw std::runtime_error("Integer must be greater than zero");
    }
    return value;
}

std::optional<double> ParseFiniteNumber(std::u16string_view text)
{
    // The C conversion reads narrow text here; a character outside ASCII can never be part
    // of a number, so it becomes a byte that stops the conversion where it stands.
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text)
    {
        // A NUL is replaced as well, so that it does not end the C string early but stops the
        // conversion like any other foreign character.
        narrow.push_back(c < 0x80 && c != 0 ? static_cast<char>(c) : '\x7f');
    }
    const char* begin = narrow.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's result.
    errno = 0;
    const double value = std::strtod(begin, &end);
    // No character was used, as with "abc" or an empty text. This differs from "5s", where a
    // number was read and something follows it.
    if (end == begin)
    {
        throw std::invalid_argument("invalid stod argument");
    }
    // Underflow also reports ERANGE; only a magnitude beyond the largest double is out of
    // range, zero and denormal results are values.
    if (errno == ERANGE && std::isinf(value))
    {
        throw std::out_of_range("stod argument out of range");
    }
    // For "5s" strtod stops after one character while the text has two, so there is no value. The
    // word "inf" is read in full without ERANGE and is turned away by the isfinite test.
    if (static_cast<std::size_t>(end - begin) != narrow.size() || !std::isfinite(value))
    {
        return std::nullopt;
    }
    return value;
}

LaunchOptions ParseCommandLine(const std::vector<std::u16string>& arguments)
{
    // Starts from the defaults of LaunchOptions; a switch that is absent leaves its member alone,
    // and a repeated one overwrites the earlier value.
    LaunchOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        // Bound to the element, not to i, so it still names the switch after NextOptionValue has
        // moved i on to the value.
        const std::u16string& argument = arguments[i];
        if (argument == u"--warp")
        {
            options.warp = true;
        }
        else if (argument == u"--benchmark")
        {
            options.benchmark = true;
        }
        else if (argument == u"--debug")
        {
            options.debugLayer = true;
        }
        else if (argument == u"--help" || argument == u"-h")
        {
            // Only sets a flag. The remaining arguments are still parsed and the rules still run,
            // so a wrong value after --help throws as usual.
            options.help = true;
        }
        else if (argument == u"--version")
        {
            options.version = true;
        }
        else if (argument == u"--floor-frames")
        {
            const std::u16string& value = NextOptionValue(arguments, i);
            options.floorFrames = ForSwitch(argument, [&] { return ParsePositiveInteger(value); });
            // Only the upper limit is left to check, as the conversion has refused 0.
            if (options.floorFrames > 10000)
            {
                throw std::runtime_error("--floor-frames must be 1 to 10000");
            }
        }
        else if (argument == u"--frames")
        {
            const std::u16string& value = NextOptionValue(arguments, i);
            options.frameLimit = ForSwitch(argument, [&] { return ParsePositiveInteger(value); });
        }
        else if (argument == u"--seconds")
        {
            const std::u16string& text = NextOptionValue(arguments, i);
            const std::optional<double> value = ForSwitch(argument, [&] { return ParseFiniteNumber(text); });
            if (!value || !(*value > 0.0))
            {
                throw std::runtime_error("--seconds must be finite and positive");
            }
            options.secondsLimit = *value;
        }
        else if (argument == u"--report")
        {
            options.reportPath = NextOptionValue(arguments, i);
        }
        else if (argument == u"--capture")
        {
            options.capturePath = NextOptionValue(arguments, i);
        }
        else if (argument == u"--asset")
        {
            options.assetPath = NextOptionValue(arguments, i);
        }
        else if (argument == u"--probe-only")
        {
            options.probeOnly = true;
        }
        else if (argument == u"--probe-login")
        {
            options.probeLoginHost = WideToUtf8(NextOptionValue(arguments, i));
        }
        else if (argument == u"--verify-preview")
        {
            options.verifyPreview = true;
        }
        else if (argument == u"--login-scene")
        {
            options.liveLoginScene = true;
        }
        else if (argument == u"--server-preview")
        {
            options.serverPreview = true;
        }
        else if (argument == u"--loading-preview")
        {
            const std::u16string& value = NextOptionValue(arguments, i);
            // Map 0 is valid, so ParsePositiveInteger cannot be used; the digit check and the
            // conversion are called separately instead.
            if (!IsDecimalDigits(value))
            {
                throw std::runtime_error("--loading-preview requires a decimal map ID");
            }
            const std::uint64_t map = ForSwitch(argument, [&] { return DecimalToUnsigned(value); });
            // Must precede the cast to 16 bits, which would turn 65536 into map 0.
            if (map > 65535)
            {
                throw std::runtime_error("--loading-preview map ID exceeds 65535");
            }
            options.loadingPreviewMap = static_cast<std::uint16_t>(map);
        }
        else if (argument == u"--perf-csv")
        {
            options.perfCsvPath = NextOptionValue(arguments, i);
        }
        else if (argument == u"--perf-warmup")
        {
            options.perfWarmupSeconds = ParseSeconds(argument, NextOptionValue(arguments, i), true);
        }
        else if (argument == u"--perf-duration")
        {
            options.perfDurationSeconds = ParseSeconds(argument, NextOptionValue(arguments, i), false);
        }
        else if (argument == u"--max-asset-bytes")
        {
            const std::u16string& value = NextOptionValue(arguments, i);
            options.maxAssetBytes = ForSwitch(argument, [&] { return ParsePositiveInteger(value); });
        }
        else if (argument == u"--auto-login")
        {
            options.autoLogin = true;
            // The slot is optional, so the next argument is taken only if it does not begin with
            // two dashes. Anything else is treated as a slot, including an empty text or "-h", and
            // is refused below if it is not one.
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with(u"--"))
            {
                const std::u16string& slot = arguments[++i];
                if (slot.size() != 1 || slot[0] < u'1' || slot[0] > u'5')
                {
                    throw std::runtime_error("--auto-login slot must be 1 to 5");
                }
                // Stored counting from zero: "1" becomes 0 and "5" becomes 4.
                options.autoLoginSlot = static_cast<std::int32_t>(slot[0] - u'1');
            }
        }
        else if (argument == u"--auto-server")
        {
            const std::u16string& value = NextOptionValue(arguments, i);
            // The length test runs before the conversion, so at most 999 is converted and a long
            // number gets this message rather than an overflow error. "007" is server 7, while
            // "0001" is refused for its length.
            if (!IsDecimalDigits(value) || value.size() > 3 || DecimalToUnsigned(value) > 255)
            {
                throw std::runtime_error("--auto-server requires a server ID from 0 to 255");
            }
            options.autoServer = static_cast<std::uint8_t>(DecimalToUnsigned(value));
        }
        else if (argument == u"--auto-roster")
        {
            options.autoRoster = true;
        }
        else if (argument == u"--auto-walk")
        {
            options.autoWalk = true;
        }
        else if (argument == u"--multi-client")
        {
            options.multiClient = true;
        }
        else if (AnyArgumentEquals(arguments, u"--auto-login"))
        {
            // A launcher start carries the account in its environment and its arguments
            // stay out of every message.
            throw std::runtime_error("Unknown option (not shown: --auto-login runs never echo arguments)");
        }
        else
        {
            // Reached only if --auto-login stands nowhere in the list, before or after this
            // argument; otherwise the branch above has thrown without showing it.
            throw std::runtime_error("Unknown option: " + WideToUtf8(argument));
        }
    }
    // Needs the complete options, since a switch may be given before the one it requires, as in
    // "--capture x.bmp --verify-preview".
    ApplyRules(options, arguments);
    return options;
}

std::u16string_view CommandLineHelpText()
{
    return kHelpText;
}

} // namespace native
