/*
 * Installs signed launchers from throwaway source folders into a temporary launcher root, first by
 * calling InstallLauncherSlot and then through the supervisor's command entry. The fixture writes
 * the image, list and signature, and the tests judge an install by its result line, the slots
 * record, the slot's file and the journal. The root keeps its state between installs of one test,
 * so an install is accepted only with a generation above those already recorded, and a refused one
 * has to leave the record and journal as they were.
 */
#include "updater/launcher_install.h"

#include "updater/supervisor_command.h"
#include "updater/supervisor_output.h"

#include "platform/fs.h"
#include "platform/ipc.h"
#include "platform/test_temp_folder.h"
#include "shared/launcher_helpers.h"
#include "shared/launcher_slots.h"
#include "tools/fixtures/test_signing_key.h"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <unistd.h>

namespace
{

class LauncherInstall : public ::testing::Test
{
  protected:
    // A source folder with a launcher image and a list of the generation that names it.
    std::filesystem::path source(int generation, std::string_view image,
                                 std::string_view name = "LumarisLauncher",
                                 const fixtures::TestSigningKey* signer = nullptr)
    {
        // The counter gives each call a folder of its own, so several sources can wait side by
        // side in one table of cases.
        const std::filesystem::path folder = temp_ / ("source" + std::to_string(++sources_));
        std::filesystem::create_directories(folder);
        // The list names LumarisLauncher even when the image is stored under the legacy name. For
        // source(3, "first") the launcher line carries the hash of "first" and the size 5.
        const std::string body = "LUMARIS-PATCH 1\nversion\t" + std::to_string(generation) +
                                 "\nchunk\t4194304\nlauncher\t" + launcher::Sha256HexOfText(image) + "\t" +
                                 std::to_string(image.size()) + "\tLumarisLauncher\n";
        // A different signer gives a well-formed signature that does not match the key install()
        // passes.
        const std::string signature =
            (signer ? *signer : key_)
                .signBodyHex(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
        launcher::WriteFileBytes(folder / std::string(name), image);
        launcher::WriteFileBytes(folder / "manifest.txt", body);
        launcher::WriteFileBytes(folder / "manifest.sig", signature);
        return folder;
    }

    std::string install(const std::filesystem::path& folder)
    {
        return updater::InstallLauncherSlot(root_, folder, key_.publicKeyHex());
    }

    // An install that unexpectedly succeeds yields "no failure", which matches none of the
    // expected sentences, so the case fails instead of passing unnoticed.
    std::string failure(const std::filesystem::path& folder)
    {
        try
        {
            install(folder);
        }
        catch (const std::exception& error)
        {
            return error.what();
        }
        return "no failure";
    }

    std::string journal() { return launcher::ReadFileBytes(root_ / "State" / "journal.log"); }

    platform::TestTempFolder temp_;
    // Members are initialised in declaration order, so temp_ has to stand before root_. The folder
    // is not created here: the first install must meet a root without a slots file.
    std::filesystem::path root_ = temp_ / "Launcher";
    fixtures::TestSigningKey key_;
    int sources_ = 0;
};

TEST_F(LauncherInstall, FreshRootGetsKnownGoodThenCandidatesAlternate)
{
    EXPECT_EQ(install(source(3, "first", "QuillmereLauncher")), "installed A generation 3\n");
    launcher::LauncherSlots slots = launcher::ReadLauncherSlots(root_);
    EXPECT_EQ(slots.active, 'A');
    EXPECT_EQ(slots.generation, 3u);
    EXPECT_EQ(slots.activeSha256, launcher::Sha256HexOfText("first"));
    // The image came in under the legacy name, but the slot holds it under the current one.
    EXPECT_EQ(launcher::ReadFileBytes(root_ / "A" / "LumarisLauncher"), "first");

    EXPECT_EQ(install(source(4, "second")), "candidate B generation 4\n");
    slots = launcher::ReadLauncherSlots(root_);
    EXPECT_EQ(slots.candidate, 'B');
    EXPECT_EQ(slots.candidateGeneration, 4u);
    EXPECT_EQ(slots.candidateSha256, launcher::Sha256HexOfText("second"));
    EXPECT_EQ(slots.active, 'A');

    // A newer one replaces the waiting candidate in the same slot.
    EXPECT_EQ(install(source(5, "third")), "candidate B generation 5\n");
    EXPECT_EQ(launcher::ReadFileBytes(root_ / "B" / "LumarisLauncher"), "third");
    // Withdrawing the waiting candidate before generation 5 is written rewrites the slots record
    // but adds no journal line, so each install leaves exactly two.
    EXPECT_EQ(journal(), "stage launcher A generation 3\ninstalled known-good A\n"
                         "stage launcher B generation 4\ncandidate B\n"
                         "stage launcher B generation 5\ncandidate B\n");

    // With B known-good the next launcher goes to A.
    slots = launcher::ReadLauncherSlots(root_);
    // The record is edited by hand to the state after a promotion: B active at generation 5 and no
    // candidate. The next install then picks A, the slot that is not active.
    slots.active = 'B';
    slots.activeSha256 = slots.candidateSha256;
    slots.generation = 5;
    slots.candidate = '-';
    slots.candidateSha256.clear();
    slots.candidateGeneration = 0;
    launcher::WriteLauncherSlots(root_, slots);
    EXPECT_EQ(install(source(6, "fourth")), "candidate A generation 6\n");
}

TEST_F(LauncherInstall, RefusalsChangeNothing)
{
    // Active generation 3 and waiting generation 5 let the cases below reach both halves of the
    // generation check.
    ASSERT_EQ(install(source(3, "first")), "installed A generation 3\n");
    ASSERT_EQ(install(source(5, "waiting")), "candidate B generation 5\n");
    const std::string before = journal();
    fixtures::TestSigningKey stranger;
    const std::filesystem::path altered = source(9, "good");
    // Both images are four bytes long, so the size still fits the signed list and only the hash
    // differs.
    launcher::WriteFileBytes(altered / "LumarisLauncher", "evil");
    // A launcher reached through a link is not read.
    const std::filesystem::path linked = source(9, "linked");
    // The signed bytes stay intact behind the link, so a refusal can only come from the link
    // itself.
    std::filesystem::rename(linked / "LumarisLauncher", temp_ / "elsewhere");
    std::filesystem::create_symlink(temp_ / "elsewhere", linked / "LumarisLauncher");
    // Nor one with a second name, one of another user's, or a list too large to be one.
    const std::filesystem::path twoNames = source(9, "two names");
    std::filesystem::create_hard_link(twoNames / "manifest.txt", temp_ / "second");
    const std::filesystem::path foreign = source(9, "given away");
    if (platform::CurrentUserId() == 0)
    {
        ASSERT_EQ(chown((foreign / "LumarisLauncher").c_str(), 65534, 65534), 0);
    }
    const std::filesystem::path huge = source(9, "huge");
    {
        platform::File list = platform::File::open(huge / "manifest.txt", platform::File::Access::Write,
                                                   platform::File::Disposition::OpenExisting);
        // The list is stretched to 16 GiB without writing data, far past the 16 MiB limit, so it
        // is refused by size before being read.
        ASSERT_TRUE(list.truncate(std::uint64_t{1} << 34));
    }
    // Generation 3 equals the active one; 5 passes that check but equals the candidate's. The
    // signature cases use 9, which is new enough, so their refusal cannot come from the
    // generation.
    const struct
    {
        std::filesystem::path folder;
        std::string message;
    } cases[] = {
        {twoNames, "The launcher is not signed by Lumaris."},
        {huge, "The launcher is not signed by Lumaris."},
        {source(3, "same"), "Refused an older launcher list generation."},
        {source(5, "not newer than the candidate"), "Refused an older launcher list generation."},
        {source(9, "foreign", "LumarisLauncher", &stranger), "The launcher is not signed by Lumaris."},
        {altered, "The launcher is not signed by Lumaris."},
        {linked, "The launcher is not signed by Lumaris."},
        {temp_ / "nothing", "The launcher is not signed by Lumaris."},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(failure(c.folder), c.message) << c.folder;
    }
    // Kept out of the table because without root the owner was not changed, and this folder would
    // be a valid generation 9 source.
    if (platform::CurrentUserId() == 0)
    {
        EXPECT_EQ(failure(foreign), "The launcher is not signed by Lumaris.");
    }
    // Refusals are thrown before the "stage launcher" line is written, so not even that line may
    // appear.
    EXPECT_EQ(journal(), before);
    EXPECT_EQ(launcher::ReadLauncherSlots(root_).candidateGeneration, 5u);
}

} // namespace

namespace
{

class SupervisorLauncherInstall : public LauncherInstall
{
  protected:
    int run(const std::filesystem::path& folder, std::string& out)
    {
        // The sink refers to the caller's string and is replaced after the call, before that
        // string can go out of scope.
        updater::SetOutputForTests([&out](std::string_view text) { out += text; });
        updater::SupervisorOptions options;
        options.launcherKeys = key_.publicKeyHex();
        const int code = updater::UpdaterMain({"LumarisSupervisor", root_.string(), "install-launcher", folder.string()},
                                              options);
        updater::SetOutputForTests({});
        return code;
    }
};

TEST_F(SupervisorLauncherInstall, TheSupervisorVerbPlacesTheLauncherWithoutAStoreOrLock)
{
    std::string out;
    EXPECT_EQ(run(source(3, "launcher three"), out), 0);
    EXPECT_EQ(out, "installed A generation 3\n");
    // The verb gets a launcher root where other verbs get a store or install, and must not lay out
    // a store's folders in it.
    EXPECT_FALSE(std::filesystem::exists(root_ / "Objects"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "Staging"));
    // The sink appends, so the string is emptied before the next exact comparison.
    out.clear();
    EXPECT_EQ(run(source(4, "launcher four"), out), 0);
    EXPECT_EQ(out, "candidate B generation 4\n");
    out.clear();
    fixtures::TestSigningKey other;
    // Generation 5 is newer than the waiting 4, so the foreign signature is the only ground for
    // refusal.
    EXPECT_EQ(run(source(5, "launcher five", "LumarisLauncher", &other), out), 1);
    EXPECT_EQ(out, "error: The launcher is not signed by Lumaris.\n");
}

} // namespace
