// The verified-object cache, stored releases, package lists and the store's clean-up.
#include "updater/fetch_test_site.h"

#include "updater/store_records.h"

#include "platform/fs.h"
#include "platform/test_temp_folder.h"
#include "tools/update_server/release_writer.h"
#include "updater/install_state.h"
#include "updater/store_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A well-formed id made of one repeated character. It is not the hash of the contents stored under
// it, which these tests do not need.
std::string Id(char digit)
{
    return std::string(64, digit);
}

// Covers both filters of the cache: the reader drops lines it cannot parse, and the writer drops
// entries whose file is missing or has changed.
TEST(VerifiedCache, SkipsDamagedLinesAndDropsTouchedFiles)
{
    platform::TestTempFolder root;
    updater::PrepareRoot(root.path());
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / Id('a'), "aaaa"));
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / Id('b'), "bb"));
    const auto a = updater::QueryObjectFacts(root / "Objects" / Id('a'));
    const auto b = updater::QueryObjectFacts(root / "Objects" / Id('b'));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size, 4u);

    const std::string line = " 1 2 3\n";
    // Of these five lines one entry survives. The first id is uppercase, the second is one digit
    // short and the line for c lacks its third number. The id d is well formed twice, so its later
    // values 4, 5, 6 replace 1, 2, 3.
    ASSERT_TRUE(platform::WriteFileAtomically(
        root / "State" / "verified",
        std::string(64, 'A') + line + std::string(63, 'a') + line + Id('c') + " 1 2\n" + Id('d') + line + Id('d') +
            " 4 5 6\n"));
    updater::VerifiedCache cache = updater::ReadVerifiedCache(root.path());
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache[Id('d')], (updater::VerifiedCacheEntry{4, 5, 6}));

    cache[Id('a')] = *a;
    cache[Id('b')] = *b;
    // The replacement has the same name, size and contents, so its times are all that can give it
    // away. The pause lets them differ from those taken in b.
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Objects" / Id('b'), "bb")); // a new file, new times
    updater::WriteVerifiedCache(root.path(), cache);
    cache = updater::ReadVerifiedCache(root.path());
    ASSERT_EQ(cache.size(), 1u); // d has no file, b was replaced
    EXPECT_EQ(cache.begin()->first, Id('a'));
}

// Checks the stored record first in its intact form, then absent, then with a bad signature, and
// afterwards reads package lists from the same body.
TEST(StoredRelease, VerifiesAndListsPackageObjectsOnce)
{
    update_server::SitePublisher site;
    update_server::ReleaseSpec spec;
    // Object 2 belongs to both packages, which gives four listings but three distinct objects.
    spec.packages = {{"base", {{Id('1'), 10}, {Id('2'), 20}}}, {"extra", {{Id('2'), 20}, {Id('3'), 30}}}};
    const std::string body = update_server::WriteReleaseBody(spec);
    const std::string id = site.publishRelease(body);
    platform::TestTempFolder root;
    site.writeTo(root.path());
    // The site is written with a lowercase folder name, while ReadStoredRelease looks under
    // Releases.
    fs::rename(root / "releases", root / "Releases");
    updater::RecordKeys keys;
    keys.release = site.releaseKeyHex();
    EXPECT_EQ(updater::ReadStoredRelease(root.path(), id, keys), body);
    // A well-formed id with no folder, so this fails on the missing body and not on the id check.
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadStoredRelease(root.path(), Id('9'), keys); }),
              "The stored release " + Id('9') + " does not verify.");
    // The body is untouched and still hashes to its id, so this failure can come from the
    // signature alone.
    ASSERT_TRUE(platform::WriteFileAtomically(root / "Releases" / id / "release.sig",
                                              update_server::FlipSignature(site.signWithReleaseKey(body))));
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::ReadStoredRelease(root.path(), id, keys); }),
              "The stored release " + id + " does not verify.");

    const auto all = updater::PackageObjects(body, "");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], (updater::Object{Id('3'), 30}));
    const auto extra = updater::PackageObjects(body, "extra");
    // Object 2 is listed here again, because duplicates are dropped within one call and not across
    // packages.
    ASSERT_EQ(extra.size(), 2u);
    EXPECT_EQ(extra[0], (updater::Object{Id('2'), 20}));
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::PackageObjects(body, "none"); }), "The release does not compose package none.");
    // The package name does occur in this text, but behind "parent" and so outside the packages
    // list. A search without that bound would find it.
    const std::string late = R"({"packages":[],"parent":null,"x":[{"name":"late","objects":[]}]})";
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::PackageObjects(late, "late"); }), "The release does not compose package late.");
    EXPECT_EQ(fetch_test::ErrorOf([&] { updater::PackageObjects("{}", ""); }), "A signed record has no packages.");
}

// The kept object is a and the kept release is b, so a mix-up of the two arguments, or one sparing
// the other's folder, would show.
TEST(PruneStore, KeepsWhatTheReleaseNeedsAndTheQuarantine)
{
    platform::TestTempFolder store;
    updater::PrepareRoot(store.path());
    for (const char digit : {'a', 'b'})
    {
        ASSERT_TRUE(platform::WriteFileAtomically(store / "Objects" / Id(digit), "x"));
        ASSERT_TRUE(platform::WriteFileAtomically(store / "Staging" / (Id(digit) + ".partial"), "y"));
        fs::create_directories(store / "Releases" / Id(digit));
    }
    fs::create_directories(store / "Staging" / "Quarantine");
    // The nested folder makes sure that stray Staging entries are removed with their contents.
    fs::create_directories(store / "Staging" / "Probe" / "deep");
    // Differs from the kept folder in case only; the comparison is exact, so this one must go.
    ASSERT_TRUE(platform::WriteFileAtomically(store / "Staging" / "quarantine", ""));
    for (const char* name : {"state", "journal.log", "verified", "channel.body", "mirrors"})
    {
        ASSERT_TRUE(platform::WriteFileAtomically(store / "State" / name, ""));
    }
    updater::PruneStore(store.path(), {Id('a')}, Id('b'));
    EXPECT_TRUE(fs::exists(store / "Objects" / Id('a')));
    EXPECT_FALSE(fs::exists(store / "Objects" / Id('b')));
    EXPECT_TRUE(fs::exists(store / "Staging" / (Id('a') + ".partial")));
    EXPECT_FALSE(fs::exists(store / "Staging" / (Id('b') + ".partial")));
    EXPECT_TRUE(fs::exists(store / "Staging" / "Quarantine"));
    EXPECT_FALSE(fs::exists(store / "Staging" / "quarantine"));
    EXPECT_FALSE(fs::exists(store / "Staging" / "Probe"));
    EXPECT_FALSE(fs::exists(store / "Releases" / Id('a')));
    EXPECT_TRUE(fs::exists(store / "Releases" / Id('b')));
    EXPECT_FALSE(fs::exists(store / "State" / "state"));
    EXPECT_FALSE(fs::exists(store / "State" / "verified"));
    EXPECT_TRUE(fs::exists(store / "State" / "channel.body"));
    EXPECT_TRUE(fs::exists(store / "State" / "mirrors"));
}

// The files hold filler that does not hash to their ids, which shows that the count goes by size.
TEST(PruneStore, BytesStillNeededLooksAtSizesOnly)
{
    platform::TestTempFolder store;
    updater::PrepareRoot(store.path());
    ASSERT_TRUE(platform::WriteFileAtomically(store / "Objects" / Id('a'), std::string(100, 'x')));
    ASSERT_TRUE(platform::WriteFileAtomically(store / "Staging" / (Id('b') + ".partial"), std::string(40, 'x')));
    ASSERT_TRUE(platform::WriteFileAtomically(store / "Staging" / (Id('d') + ".partial"), std::string(400, 'x')));
    EXPECT_EQ(updater::BytesStillNeeded(store.path(), {{Id('a'), 100}}), 0u);
    EXPECT_EQ(updater::BytesStillNeeded(store.path(), {{Id('b'), 100}}), 60u);
    EXPECT_EQ(updater::BytesStillNeeded(store.path(), {{Id('c'), 100}}), 100u);
    // The partial of d is larger than its object, so all 100 bytes count; a has 100 of 150 bytes,
    // which adds 50.
    EXPECT_EQ(updater::BytesStillNeeded(store.path(), {{Id('d'), 100}, {Id('a'), 150}}), 150u);
}

} // namespace

namespace
{

// Uses one release for each case: active and previous keep their packages, runtimeFrom keeps its
// runtime file alone, and a release outside the state keeps nothing.
TEST(CollectUnneededContent, KeepsWhatTheKeptReleasesNeed)
{
    update_server::SitePublisher site;
    updater::RecordKeys keys;
    keys.release = site.releaseKeyHex();
    platform::TestTempFolder root;
    updater::PrepareRoot(root.path());
    // Stores a one-byte object for each digit, publishes a release that lists them and returns its
    // id. The record names just the first runtime digit.
    const auto release = [&](std::vector<char> packageDigits, std::vector<char> runtimeDigits) {
        update_server::ReleaseSpec spec;
        update_server::ReleasePackageSpec package{"base", {}};
        for (const char digit : packageDigits)
        {
            package.objects.push_back({Id(digit), 1});
        }
        spec.packages = {package};
        if (!runtimeDigits.empty())
        {
            spec.runtimeContract = "client.runtime@3.1";
            spec.runtimeFiles.push_back({"game.exe", Id(runtimeDigits[0]), 1});
        }
        for (const char digit : packageDigits)
        {
            platform::WriteFileAtomically(root / "Objects" / Id(digit), "x");
        }
        for (const char digit : runtimeDigits)
        {
            platform::WriteFileAtomically(root / "Objects" / Id(digit), "x");
        }
        return site.publishRelease(update_server::WriteReleaseBody(spec));
    };
    updater::InstallState state;
    state.active = release({'1', '2'}, {});
    state.previous = release({'3'}, {});
    state.runtimeFrom = release({'4'}, {'5'});
    // Published but never put into the state, so its package object 6 and its runtime file 7 are
    // both unneeded.
    const std::string fourth = release({'6'}, {'7'});
    site.writeTo(root / "site");
    fs::rename(root / "site" / "releases", root / "Releases");
    state.previousRuntimeFrom = std::string(64, 'f'); // no record: keeps nothing, its name stays

    EXPECT_EQ(updater::CollectUnneededContent(root.path(), state, keys), 3u); // 4, 6 and 7
    for (const char digit : {'1', '2', '3', '5'})
    {
        EXPECT_TRUE(fs::exists(root / "Objects" / Id(digit))) << digit;
    }
    for (const char digit : {'4', '6', '7'})
    {
        EXPECT_FALSE(fs::exists(root / "Objects" / Id(digit))) << digit;
    }
    // The record must stay although object 4 went, since a later run reads it again to learn that
    // 5 is needed.
    EXPECT_TRUE(fs::exists(root / "Releases" / state.runtimeFrom));
    EXPECT_FALSE(fs::exists(root / "Releases" / fourth));
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "journal.log"), "collected 3\n");
    // A second run finds nothing to remove and must not add a line to the journal.
    EXPECT_EQ(updater::CollectUnneededContent(root.path(), state, keys), 0u);
    EXPECT_EQ(platform::ReadWholeFileText(root / "State" / "journal.log"), "collected 3\n");
}

} // namespace
