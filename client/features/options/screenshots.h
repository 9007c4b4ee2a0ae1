#pragma once
// Screenshots: the presented frame's pixels turned into 24-bit BGR rows, a free numbered name
// (Korvan0000.JPG, Korvan0001.JPG, ...) in the first folder that takes one, and the JPEG of
// quality 90 written as a new file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace native
{

inline constexpr int kScreenshotJpegQuality = 90;

// Rows of R8G8B8A8 pixels (row pitch in bytes) to width * height * 3 bytes of B, G, R, top row
// first. Throws "Invalid screenshot readback layout" for a null source or a pitch below
// width * 4.
std::vector<std::uint8_t> ConvertReadbackToBgr(const std::uint8_t* source, std::uint32_t width,
                                               std::uint32_t height, std::uint32_t rowPitch);

// "Korvan" + the number, at least four digits, + ".JPG" (".jpg" with lowerCase).
std::u16string ScreenshotFileName(std::uint32_t number, bool lowerCase = false);

// base/SCREENSHOT when it is (or can be made) a real folder, else base itself.
std::filesystem::path ScreenshotFolder(const std::filesystem::path& base);

// Pictures/Quillmere/Screenshots of a managed install, each level made when missing; empty
// when any step fails.
std::filesystem::path ManagedScreenshotFolder();

// Writes the JPEG as a new file (no link followed). False when the name is taken; throws
// "Invalid original screenshot image" for a bad size and "Create new screenshot file failed"
// or "Commit screenshot stream failed" for other failures (a half-written file is removed).
bool WriteJpegScreenshot(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                         const std::vector<std::uint8_t>& bgr);

// The first candidate folder that takes a file: the pictures folder (managed install) or the
// exe folder's screenshot folder, then the local service folder's. A number whose name is
// there in any letter case is skipped. Returns the file name written, or empty when every
// folder failed.
std::u16string SaveNumberedScreenshot(bool managedInstall, const std::filesystem::path& exeFolder,
                                      const std::filesystem::path& picturesFolder,
                                      const std::filesystem::path& localServiceFolder, std::uint32_t width,
                                      std::uint32_t height, const std::vector<std::uint8_t>& bgr,
                                      std::filesystem::path* writtenPath = nullptr);

} // namespace native
