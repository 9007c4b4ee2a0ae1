#pragma once
// The final frame of a scripted run as a picture. The command line keeps --auto-login apart
// from --verify-preview and --capture (a launcher start is a player's start, not a check);
// test and demo scripts that drive the whole sign-in still need to see where it ended. They
// name a new bitmap in KORVAN_TEST_CAPTURE, beside the account in KORVAN_TEST_USER and
// KORVAN_TEST_PASSWORD. The launcher removes every inherited KORVAN_TEST_ variable before it
// starts the game, so a player's start never carries it.

namespace native
{

struct LaunchOptions;

// For a run with --auto-login: reads and removes KORVAN_TEST_CAPTURE; when it names a file,
// the run verifies and captures its final frame as --verify-preview --capture would (the file
// must not exist). Throws std::runtime_error for a value that is too long.
void TakeScriptedCapture(LaunchOptions& options);

enum class ScriptedScreen
{
    Roster,
    Creation,
    Options,
    Servers,
    Loading,
};

// For a run with --auto-login: reads and removes KORVAN_TEST_SCREEN. With --auto-roster, which
// stops on the character screen, "creation" has the scripted sign-in open character creation
// there and "options" the Character Options, so that the capture shows them, and "servers" has it
// stop before, on the server list; a run that enters the world stops on its loading screen with
// "loading". Any other value is refused (std::runtime_error).
ScriptedScreen TakeScriptedScreen();

// For a run with --auto-login: reads and removes KORVAN_TEST_SETTLE_SECONDS; a positive number
// ends the run that many seconds after the sign-in got where it goes (the world, or with
// --auto-roster the character screen and what it opened there), so that its final frame shows
// the same moment however long the sign-in took. Anything else is refused (std::runtime_error).
void TakeScriptedSettleSeconds(LaunchOptions& options);

} // namespace native
