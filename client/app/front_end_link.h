#pragma once
// The front end's and the scripted sign-in's view of the application and its window, and the
// creation preview's character as the application assembles it.

#include "client/app/auto_login.h"
#include "client/ui/front_end_flow.h"

#include <array>
#include <cstdint>
#include <memory>

namespace native
{

class ClientApplication;
struct CharacterScene;

// The creation preview: the character assembled from the chosen appearance (no equipment),
// told apart by the choices.
struct AssembledPreviewCharacter final : CreationPreviewCharacter
{
    std::shared_ptr<const CharacterScene> scene;
    std::array<std::uint8_t, 3> identity{}; // race, class, body
};

class ApplicationFrontEndLink : public FrontEndHost, public AutoLoginFrontEnd
{
  public:
    static std::unique_ptr<ApplicationFrontEndLink> create(ClientApplication& app);
};

} // namespace native
