/*
 * Checks the screenshot code from raw pixels to finished file: packing four-byte readback rows
 * into BGR, numbering the names, writing the JPEG and choosing the folder. The tests that write
 * pictures each work in a temporary folder of their own and take their pixels from Gradient, whose
 * colours follow from the position. One of them decodes the saved file again, so swapped channels
 * would show up as wrong colours.
 */
#include "client/features/options/screenshots.h"

#include "platform/fs.h"
#include "platform/image.h"
#include "platform/test_temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace native
{
namespace
{

// Three bytes a pixel with no row padding. Blue grows with x and red with y, so an exchange of
// channels or of axes changes the values; both wrap from 64 pixels on.
std::vector<std::uint8_t> Gradient(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> bgr(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
        {
            std::uint8_t* p = &bgr[(std::size_t{y} * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 4); // blue
            p[1] = 40;
            p[2] = static_cast<std::uint8_t>(y * 4); // red
        }
    return bgr;
}

TEST(ScreenshotsTest, ReadbackRowsBecomeBgrAndBadLayoutsThrow)
{
    // Two rows of two pixels with four padding bytes per row.
    const std::uint8_t rows[] = {1, 2, 3, 255, 4, 5, 6, 255, 9, 9, 9, 9, 7, 8, 9, 255, 10, 11, 12, 255, 9, 9, 9, 9};
    EXPECT_EQ(ConvertReadbackToBgr(rows, 2, 2, 12),
              (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    // A pitch of 8 is exactly two pixels of four bytes, so rows without padding are accepted too.
    EXPECT_EQ(ConvertReadbackToBgr(rows, 1920 / 960, 1, 8).size(), 6u);
    // A null source, and a pitch of 7 where two pixels need 8 bytes. The unary plus turns both
    // lambdas into the same function pointer type, which the list needs.
    for (auto call : {+[] { ConvertReadbackToBgr(nullptr, 1, 1, 4); },
                      +[] { static const std::uint8_t p[4]{}; ConvertReadbackToBgr(p, 2, 1, 7); }})
    {
        try
        {
            call();
            ADD_FAILURE() << "no throw";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "Invalid screenshot readback layout");
        }
    }
}

TEST(ScreenshotsTest, NamesHaveAtLeastFourDigits)
{
    EXPECT_EQ(ScreenshotFileName(0), u"Korvan0000.JPG");
    EXPECT_EQ(ScreenshotFileName(7, true), u"Korvan0007.jpg");
    // Four digits is a minimum width: a fifth is added, not cut off.
    EXPECT_EQ(ScreenshotFileName(10000), u"Korvan10000.JPG");
}

TEST(ScreenshotsTest, NumbersTakenInAnyCaseAreSkippedAndTheJpegDecodes)
{
    platform::TestTempFolder temp;
    const std::filesystem::path shots = temp.path() / "exe" / "SCREENSHOT";
    ASSERT_TRUE(platform::CreateFolders(shots));
    ASSERT_TRUE(platform::WriteFileAtomically(shots / "Korvan0000.JPG", std::string_view("x")));
    // Differs in case from the name that would be tried, yet has to count as number 1 being taken,
    // so the next free one is 2.
    ASSERT_TRUE(platform::WriteFileAtomically(shots / "korvan0001.jpg", std::string_view("x")));
    std::filesystem::path written;
    const std::vector<std::uint8_t> bgr = Gradient(48, 30);
    EXPECT_EQ(SaveNumberedScreenshot(false, temp.path() / "exe", {}, temp.path() / "service", 48, 30, bgr, &written),
              u"Korvan0002.JPG");
    EXPECT_EQ(written, shots / "Korvan0002.JPG");
    const auto bytes = platform::ReadWholeFile(written);
    ASSERT_TRUE(bytes);
    const platform::DecodedPicture picture = platform::DecodeJpeg(*bytes, {4096, 4096, 1u << 26});
    EXPECT_EQ(picture.width, 48u);
    EXPECT_EQ(picture.height, 30u);
    // B, G, R in, R, G, B out: the lower right pixel is red 116, blue 188.
    const std::uint8_t* last = &picture.rgba[(29 * 48 + 47) * 4];
    // JPEG is lossy, hence the tolerance; swapped channels would be off by 72.
    EXPECT_NEAR(last[0], 116, 12);
    EXPECT_NEAR(last[2], 188, 12);
    // The name is never written over.
    EXPECT_FALSE(WriteJpegScreenshot(written, 48, 30, bgr));
    // One row short: 4176 bytes where 4320 are needed. That throws, while a name already taken
    // just returns false.
    EXPECT_THROW(WriteJpegScreenshot(shots / "bad.JPG", 48, 30, Gradient(48, 29)), std::runtime_error);
}

TEST(ScreenshotsTest, FoldersFallBackInOrder)
{
    platform::TestTempFolder temp;
    const std::filesystem::path exe = temp.path() / "exe";
    ASSERT_TRUE(platform::CreateFolders(exe));
    // A file named SCREENSHOT: the shots go into the exe folder itself.
    ASSERT_TRUE(platform::WriteFileAtomically(exe / "SCREENSHOT", std::string_view("file")));
    EXPECT_EQ(ScreenshotFolder(exe), exe);
    std::filesystem::path written;
    EXPECT_EQ(SaveNumberedScreenshot(false, exe, {}, {}, 4, 2, Gradient(4, 2), &written), u"Korvan0000.JPG");
    EXPECT_EQ(written, exe / "Korvan0000.JPG");
    // A managed install writes into the pictures folder, numbered on its own.
    const std::filesystem::path pictures = temp.path() / "pictures";
    ASSERT_TRUE(platform::CreateFolders(pictures));
    // The exe folder already holds number 0, but the count here starts from what the pictures
    // folder holds.
    EXPECT_EQ(SaveNumberedScreenshot(true, exe, pictures, {}, 4, 2, Gradient(4, 2), &written), u"Korvan0000.JPG");
    EXPECT_EQ(written, pictures / "Korvan0000.JPG");
    // An exe folder that takes nothing: the local service folder's SCREENSHOT folder.
    const std::filesystem::path locked = temp.path() / "locked";
    ASSERT_TRUE(platform::CreateFolders(locked));
    ::chmod(locked.c_str(), 0500);
    if (::access((locked / ".").c_str(), W_OK) != 0) // root writes anyway
    {
        const std::filesystem::path service = temp.path() / "service";
        ASSERT_TRUE(platform::CreateFolders(service));
        EXPECT_EQ(SaveNumberedScreenshot(false, locked, {}, service, 4, 2, Gradient(4, 2), &written),
                  u"Korvan0000.JPG");
        EXPECT_EQ(written, service / "SCREENSHOT" / "Korvan0000.JPG");
        // With no service folder to fall back on, the empty name reports that nothing was saved.
        EXPECT_EQ(SaveNumberedScreenshot(false, locked, {}, {}, 4, 2, Gradient(4, 2)), u"");
    }
    ::chmod(locked.c_str(), 0700);
}

} // namespace
} // namespace native
