// Fuzz targets for the signed release record of a managed install and for what the character
// and world services send.
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/fuzz_world_frames.h"

#include "client/data/release_registry.h"
#include "client/net/character_requests.h"
#include "client/net/character_roster.h"
#include "client/net/inventory_updates.h"
#include "client/net/player_status.h"
#include "client/net/skill_social.h"
#include "client/net/world_packets.h"
#include "tools/fixtures/install_writer.h"
#include "tools/fixtures/test_signing_key.h"

#include <functional>

namespace fuzz
{
namespace
{

const fixtures::TestSigningKey& ReleaseKey()
{
    static const fixtures::TestSigningKey key;
    return key;
}

} // namespace

// The object every fuzzed install holds, so rows that name it reach the size and digest checks.
const char* const kReleaseObjectText = "fuzz release object";

// Input: a flag byte, then the release body (bit 0 clear) or the install state text (bit 0 set,
// with a fixed valid body). The body is signed here, so the reader gets past the signature.
void FuzzReleaseRecord(std::span<const std::uint8_t> input)
{
    if (input.empty())
    {
        return;
    }
    const bool stateOnly = (input[0] & 1) != 0;
    const std::string_view text = AsText(input.subspan(1));
    const std::filesystem::path root = ScratchFolder() / "install";
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::create_directories(root);
    const std::string_view object(kReleaseObjectText);
    fixtures::StoreInstallObject(
        root,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(object.data()), object.size()));
    if (stateOnly)
    {
        fixtures::WriteReleaseRecord(root, fixtures::ReleaseBodyText({}), ReleaseKey());
        std::filesystem::create_directories(root / "State");
        WriteScratchFile("state", input.subspan(1));
        std::filesystem::rename(ScratchFolder() / "state", root / "State" / "state");
        TryReader([&] { (void)native::release_assets::ReadActiveReleaseId(root); });
    }
    else
    {
        TryReader([&] { (void)native::release_assets::ParseReleaseRequirements(text); });
        TryReader([&] { (void)native::release_assets::ReadReleaseString(text, "format", 0); });
        TryReader([&] { (void)native::release_assets::ReadReleaseNumber(text, "layoutEpoch", 0); });
        fixtures::WriteInstallState(root, fixtures::WriteReleaseRecord(root, text, ReleaseKey()));
    }
    const native::release_assets::ActiveRelease release =
        native::release_assets::VerifyRelease(root, ReleaseKey().publicKeyHex(), 1);
    TryReader([&] { (void)native::release_assets::ComposeClientPackList(release); });
    TryReader([&] { (void)native::release_assets::MountReleaseObjects(u"base.kvpak", release); });
    for (const auto& asset : release.assets)
    {
        (void)native::release_assets::FindReleaseAsset(
            release, std::u16string(asset.alias.begin(), asset.alias.end()));
    }
}

// Input: packets, each a little-endian opcode, a little-endian u16 payload length and the
// payload (cut short at the end of the input). Every packet goes to every character and world
// reply reader, the way a session hands over whatever arrives.
void FuzzWorldReplies(std::span<const std::uint8_t> input)
{
    // The layout test's conclusion is process-wide; every input starts from the first one.
    static const std::uint8_t initialLayout = native::ExtendedProtocolFlag();
    native::SetExtendedProtocolFlag(initialLayout);
    native::CharacterRoster roster;
    native::PlayerStatus status = native::BuildPlayerStatus(7, native::CharacterSummary{});
    native::AuthoritativeInventory inventory;
    native::WorldPacket packet;
    while (NextWorldFrame(input, packet))
    {

        TryReader([&] { (void)native::BuildSlotSummary(native::ParseCharacterSlot(packet.payload)); });
        TryReader([&] { (void)roster.apply(packet); });
        TryReader([&] { (void)native::ParseNameAvailability(packet); });
        TryReader([&] { (void)native::ParseCreateStatus(packet); });
        TryReader([&] { (void)native::ParseMutationReply(packet); });
        TryReader([&] { native::ApplyPlayerStateLayoutTest(packet.payload); });
        TryReader([&] { (void)native::ParsePlayerState(packet, 1); });
        TryReader([&] { (void)native::ApplyPlayerStatusPacket(status, packet, native::ExtendedProtocolFlag()); });
        TryReader([&] { (void)native::ParseActorSpeedPacket(packet, 7); });
        TryReader([&] { (void)native::ParseBurstList010A(packet); });
        TryReader([&] { (void)native::ParseBurstList0108(packet); });
        TryReader([&] { (void)native::ParseBurstList010B(packet); });
        TryReader(
            [&]
            {
                const native::SocialRequest request = native::ParseSocialRequest(packet);
                (void)native::SocialAutoRefusal(request, {true, true, true}, 7, true);
            });
        TryReader([&] { (void)native::ApplyInventoryUpdate(inventory, packet); });
        TryReader([&] { native::ApplyBagLevelPacket(inventory, packet); });
    }
    (void)roster.hasLiveCharacter();
    (void)inventory.bagLevel;
}

} // namespace fuzz
