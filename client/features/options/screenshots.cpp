/*
 * Saves a frame's pixels as a numbered JPEG in the first folder that accepts it. The save gathers
 * candidate folders, lists each one once, picks the lowest number whose name is absent and passes
 * that path to the writer, which creates the file exclusively. A false from the writer moves on to
 * the next number, while an exception gives up the folder and moves on to the next. Pixel
 * conversion and the managed folder lookup are separate entry points: the save takes pixels and
 * folders as arguments.
 */
#include "client/features/options/screenshots.h"

#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/fs_beneath.h"
#include "platform/image.h"

#include <set>
#include <stdexcept>
#include <system_error>

namespace native
{
namespace
{

// Changes A to Z only, so the result does not depend on the locale and other bytes pass through
// untouched.
std::string LowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string NarrowName(const std::u16string& name)
{
    return std::string(name.begin(), name.end()); // the names are ASCII
}

// The folder's entries, lower-cased: one listing answers for every number.
std::set<std::string> LowerCaseNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    // An error also ends the loop, so the check after it tells a full listing from a broken one. A
    // partial set would make taken names look free.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(LowerAscii(it->path().filename().string()));
    if (error)
        throw std::runtime_error("List screenshot folder failed");
    return names;
}

bool IsRealFolder(const std::filesystem::path& path)
{
    // symlink_status does not follow links, so a link to a folder is refused, as is a missing
    // path.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    return !error && std::filesystem::is_directory(status);
}

} // namespace

std::vector<std::uint8_t> ConvertReadbackToBgr(const std::uint8_t* source, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t rowPitch)
{
    // Compared in 64 bits because width * 4 can wrap: a width of 0x40000000 would give 0 and let
    // every pitch pass.
    if (source == nullptr || std::uint64_t{rowPitch} < std::uint64_t{width} * 4)
        throw std::runtime_error("Invalid screenshot readback layout");
    std::vector<std::uint8_t> out(std::size_t{width} * height * 3);
    std::uint8_t* o = out.data();
    for (std::uint32_t y = 0; y < height; ++y)
    {
        // Each row starts from the pitch, which skips padding: with width 2 and pitch 256, row 1
        // starts at byte 256, not 8.
        const std::uint8_t* p = source + std::size_t{y} * rowPitch;
        for (std::uint32_t x = 0; x < width; ++x, p += 4, o += 3)
        {
            // Red and blue swap and alpha is dropped: 10, 20, 30, 255 becomes 30, 20, 10.
            o[0] = p[2];
            o[1] = p[1];
            o[2] = p[0];
        }
    }
    return out;
}

std::u16string ScreenshotFileName(std::uint32_t number, bool lowerCase)
{
    // 7 becomes "0007", while 12345 keeps its five digits.
    std::string digits = std::to_string(number);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    const std::string name = "Korvan" + digits + (lowerCase ? ".jpg" : ".JPG");
    return std::u16string(name.begin(), name.end());
}

std::filesystem::path ScreenshotFolder(const std::filesystem::path& base)
{
    const std::filesystem::path folder = base / "SCREENSHOT";
    if (IsRealFolder(folder))
        return folder;
    std::error_code error;
    // True only when the folder was made here. A link or plain file already using the name leads
    // to base instead.
    if (std::filesystem::create_directory(folder, error) && !error)
        return folder;
    return base;
}

std::filesystem::path ManagedScreenshotFolder()
{
    const std::optional<std::filesystem::path> pictures = platform::KnownFolderPath(platform::KnownFolder::Pictures, true);
    if (!pictures)
        return {};
    std::filesystem::path folder = *pictures;
    // Goes one level at a time so that each is checked for being a link before the next is added.
    for (const char* level : {"Quillmere", "Screenshots"})
    {
        folder /= level;
        if (!IsRealFolder(folder) && !platform::CreateFolder(folder))
            return {};
        if (!IsRealFolder(folder))
            return {};
    }
    return folder;
}

bool WriteJpegScreenshot(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                         const std::vector<std::uint8_t>& bgr)
{
    // 1431655765 * 3 is 4294967295, so the byte count of an accepted image fits in 32 bits.
    if (width == 0 || height == 0 || std::uint64_t{width} * height > 1431655765u ||
        bgr.size() != std::size_t{width} * height * 3)
        throw std::runtime_error("Invalid original screenshot image");
    // CreateNew checks and creates in one step, so a file that appeared after the folder was
    // listed is not overwritten.
    platform::File file = platform::OpenNoFollow(path, platform::File::Access::Write,
                                                 platform::File::Disposition::CreateNew);
    if (!file.valid())
    {
        // Read before the entry query below, which could replace the error code.
        const std::uint32_t error = platform::GetLastError();
        if (error == platform::kErrorFileExists || error == platform::kErrorAlreadyExists ||
            platform::QueryEntryKind(path) != platform::EntryKind::None)
            return false;
        throw std::runtime_error("Create new screenshot file failed");
    }
    try
    {
        const std::vector<std::uint8_t> jpeg =
            platform::EncodeJpegBgr(bgr, width, height, kScreenshotJpegQuality);
        if (!file.write(jpeg.data(), jpeg.size()))
            throw std::runtime_error("Commit screenshot stream failed");
        file.close();
    }
    catch (...)
    {
        // Closed before removal because some systems refuse to delete an open file. A failed
        // removal is ignored so that the first exception is the one rethrown.
        file.close();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw;
    }
    return true;
}

std::u16string SaveNumberedScreenshot(bool managedInstall, const std::filesystem::path& exeFolder,
                                      const std::filesystem::path& picturesFolder,
                                      const std::filesystem::path& localServiceFolder, std::uint32_t width,
                                      std::uint32_t height, const std::vector<std::uint8_t>& bgr,
                                      std::filesystem::path* writtenPath)
{
    std::vector<std::filesystem::path> candidates;
    // A managed install without a pictures folder does not fall back to the exe folder; only the
    // local service folder is left.
    if (managedInstall)
    {
        if (!picturesFolder.empty())
            candidates.push_back(picturesFolder);
    }
    else if (!exeFolder.empty())
        candidates.push_back(ScreenshotFolder(exeFolder));
    if (!localServiceFolder.empty())
        candidates.push_back(ScreenshotFolder(localServiceFolder));
    for (const std::filesystem::path& folder : candidates)
    {
        // An invalid image throws in here too, so it fails in every candidate and ends as an empty
        // name.
        try
        {
            const std::set<std::string> taken = LowerCaseNames(folder);
            std::uint32_t number = 0;
            while (true)
            {
                const std::u16string name = ScreenshotFileName(number);
                if (taken.count(LowerAscii(NarrowName(name))) == 0)
                {
                    const std::filesystem::path path = folder / NarrowName(name);
                    if (WriteJpegScreenshot(path, width, height, bgr))
                    {
                        if (writtenPath)
                            *writtenPath = path;
                        return name;
                    }
                }
                // Stops before the increment would wrap to 0 and start the numbers again.
                if (number == 0xFFFFFFFFu)
                    break;
                ++number;
            }
        }
        catch (const std::exception&)
        {
        }
    }
    return {};
}

} // namespace native
