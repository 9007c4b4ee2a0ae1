#pragma once
// The world's windows as the window procedure's routing calls them (world_window_calls.cpp):
// every routed call a world window, the world's keys or the window manager answers, the world's
// dialog answers (the display keep-or-revert prompt first), the world click and the options menu
// with the leave countdown; the application answers the rest (the front end and the display).

#include "client/app/world_keys.h"

#include <optional>

namespace native
{

class WorldWindowsWiring;

class WorldWindowCalls : public WorldInputParts
{
  public:
    WorldWindowCalls(WorldInputLinks links, WorldKeys& keys, WorldWindowsWiring& worldWindows);

    // The call's answer; none for a call no world window takes.
    std::optional<bool> call(InputCall which, const InputArgs& args);

  private:
    std::optional<bool> answerDialog(const InputArgs& args);

    WorldKeys& keys_;
    WorldWindowsWiring& worldWindows_;
};

} // namespace native
