/*
 * Checks the lookup of bundled page files from two sides: the listed files must come back with
 * their path, type and exact bytes, and near misses of a real name must find nothing. The expected
 * bytes are read from the source tree at run time, so that tree has to be present where the tests
 * run.
 */
#include "launcher/page_resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> ReadSourceFile(const std::string& relative) {
    // The page's files sit beside this test in the source tree (ctest names its root).
    const char* root = std::getenv("KORVAN_SOURCE_DIR");
    // Without the variable the folder comes from the path this file was compiled under.
    const std::filesystem::path folder =
        (root ? std::filesystem::path(root) / "launcher" : std::filesystem::path(__FILE__).parent_path()) / "page";
    std::ifstream in(folder / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PageResources, CarriesEveryPageFileByteForByteWithItsType) {
    struct Case {
        const char* path;
        const char* mime;
    };
    const Case cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"app.js", "text/javascript; charset=utf-8"},
        {"app.css", "text/css; charset=utf-8"},
        {"sigil-small.svg", "image/svg+xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto resource = launcher::FindPageResource(c.path);
        ASSERT_TRUE(resource.has_value());
        EXPECT_EQ(resource->path, c.path);
        EXPECT_EQ(resource->mimeType, c.mime);
        const std::vector<unsigned char> expected = ReadSourceFile(c.path);
        // ReadSourceFile gives an empty vector for a file it cannot open, so a wrong folder shows
        // up here and not as a byte mismatch.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(std::vector<unsigned char>(resource->bytes.begin(), resource->bytes.end()), expected);
    }
}

TEST(PageResources, MatchesOnlyExactNames) {
    for (const char* path : {"", "/index.html", "Index.html", "index.html?x=1", "./index.html", "../index.html",
                             "index.htm", "index.html/", "page/index.html"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(launcher::FindPageResource(path).has_value());
    }
}

}  // namespace
