#pragma once
// The character's own windows inside the running game: the stat window (the menu's button 1, its
// points and presets) and the battlefield window (button 9, its brackets and entry), with their
// part of the frame's interface snapshot and their presses.

#include "client/app/input_host.h"
#include "client/features/character/stat_window.h"

#include <optional>

namespace native
{

class ClientApplication;
struct UiFrameSnapshot;

class CharacterWindowsWiring
{
  public:
    // The application is borrowed for the life of the wiring.
    explicit CharacterWindowsWiring(ClientApplication& app) : app_(app) {}
    CharacterWindowsWiring(const CharacterWindowsWiring&) = delete;
    CharacterWindowsWiring& operator=(const CharacterWindowsWiring&) = delete;

    void toggleStatWindow();
    void closeStatWindow();
    // The held plus or minus, the battlefield's drag and results, and both windows' views.
    void fill(UiFrameSnapshot& snapshot);
    // The battlefield window's press and the stat window's presses and releases.
    bool input(InputCall which, const InputArgs& args);

  private:
    std::optional<StatCharacterRecord> ownStatRecord() const;

    ClientApplication& app_;
};

} // namespace native
