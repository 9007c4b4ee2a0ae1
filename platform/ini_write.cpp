/*
 * Changes one key of a profile file by rewriting the whole file under a lock.
 * WritePrivateProfileString validates its arguments, takes a FolderLock, reads and decodes the
 * file, edits it as a list of lines, and encodes the result for an atomic replacement. The lock
 * has to be taken before the read and last until the replacement, or another writer's change could
 * be overwritten. SectionName and IsKeyLine recognise lines with the reader's own trimming and
 * name comparison.
 */
#include "platform/ini_write.h"

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/fs.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{
namespace
{

bool HasLineBreak(std::u16string_view text)
{
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// Holds an exclusive flock on the folder for the whole read-change-replace, so two writers
// never lose each other's change. Each holder opens its own descriptor, so threads of one
// process exclude each other too.
class FolderLock
{
  public:
    // A failure leaves held() false with the last error set. Both calls are retried when a signal
    // interrupts them, and flock waits as long as another holder has the folder.
    explicit FolderLock(const std::filesystem::path& folder)
    {
        do
        {
            fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0)
        {
            SetLastErrorFromErrno(errno);
            return;
        }
        int result;
        do
        {
            result = ::flock(fd_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0)
        {
            SetLastErrorFromErrno(errno);
            ::close(fd_);
            // Marks the lock as not held and keeps the destructor from closing the descriptor
            // again.
            fd_ = -1;
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
        {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// There is no ANSI member: text decoded from ANSI bytes is written back as UTF-8.
enum class Encoding
{
    Utf8,
    Utf8Bom,
    Utf16Bom,
};

std::vector<std::uint8_t> Encode(const std::u16string& text, Encoding encoding)
{
    std::vector<std::uint8_t> out;
    if (encoding == Encoding::Utf16Bom)
    {
        out.reserve(2 + text.size() * 2);
        out.push_back(0xFF);
        out.push_back(0xFE);
        for (const char16_t unit : text)
        {
            out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            out.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return out;
    }
    if (encoding == Encoding::Utf8Bom)
    {
        out = {0xEF, 0xBB, 0xBF};
    }
    const std::string bytes = Utf16ToUtf8(text);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// The section name of a header line, or nullopt for any other line.
std::optional<std::u16string_view> SectionName(std::u16string_view line)
{
    // Headers must be taken apart as LoadProfile does it, or a change could land in a section the
    // reader does not look in. The result points into the caller's line.
    line = TrimProfileBlanks(line);
    if (line.empty() || line.front() != u'[')
    {
        return std::nullopt;
    }
    std::u16string_view name = line.substr(1);
    const std::size_t close = name.find(u']');
    if (close != std::u16string_view::npos)
    {
        name = name.substr(0, close);
    }
    return TrimProfileBlanks(name);
}

// key must already be trimmed; only the line's side is trimmed here.
bool IsKeyLine(std::u16string_view line, std::u16string_view key)
{
    line = TrimProfileBlanks(line);
    if (line.empty() || line.front() == u';')
    {
        return false;
    }
    const std::size_t equals = line.find(u'=');
    return equals != std::u16string_view::npos && ProfileNamesEqual(TrimProfileBlanks(line.substr(0, equals)), key);
}

} // namespace

bool WritePrivateProfileString(std::u16string_view section, std::u16string_view key,
                               std::optional<std::u16string_view> value, const std::filesystem::path& file)
{
    section = TrimProfileBlanks(section);
    key = TrimProfileBlanks(key);
    // A key starting with [ or ; would be read back as a header or a comment, so those are refused
    // too.
    if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key) ||
        section.find(u']') != std::u16string_view::npos || key.find(u'=') != std::u16string_view::npos ||
        key.front() == u'[' || key.front() == u';' || (value && HasLineBreak(*value)))
    {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    // The folder is locked rather than the file because the replacement puts a new file under the
    // name, and a lock on the old one would no longer keep others out. A bare file name means the
    // current folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    FolderLock lock(folder);
    if (!lock.held())
    {
        return false;
    }

    std::vector<std::uint8_t> raw;
    // A missing file counts as empty, but one that exists and cannot be read stops the write, so
    // its contents are not replaced by a single entry.
    if (QueryEntryKind(file) != EntryKind::None)
    {
        std::optional<std::vector<std::uint8_t>> read = ReadWholeFile(file);
        if (!read)
        {
            return false;
        }
        raw = std::move(*read);
    }
    Encoding encoding = Encoding::Utf8;
    if (raw.size() >= 2 && raw[0] == 0xFF && raw[1] == 0xFE)
    {
        encoding = Encoding::Utf16Bom;
    }
    else if (raw.size() >= 3 && raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF)
    {
        encoding = Encoding::Utf8Bom;
    }
    const std::u16string text = DecodeProfileBytes(raw);

    std::vector<std::u16string> lines;
    bool crlf = false;
    std::size_t pos = 0;
    while (pos < text.size())
    {
        std::size_t end = text.find(u'\n', pos);
        if (end == std::u16string::npos)
        {
            end = text.size();
        }
        std::u16string line = text.substr(pos, end - pos);
        // One CRLF is enough to set crlf, and then each line is written back with CRLF.
        if (!line.empty() && line.back() == u'\r')
        {
            line.pop_back();
            crlf = true;
        }
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    const std::u16string entry = value ? std::u16string(key) + u"=" + std::u16string(*value) : std::u16string();

    // The size of the list stands for no such section.
    std::size_t sectionLine = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const std::optional<std::u16string_view> name = SectionName(lines[i]);
        if (name && ProfileNamesEqual(*name, section))
        {
            sectionLine = i;
            break;
        }
    }
    if (sectionLine == lines.size())
    {
        // With nothing to remove, the call succeeds without touching the file.
        if (!value)
        {
            SetLastError(kErrorSuccess);
            return true;
        }
        lines.push_back(u"[" + std::u16string(section) + u"]");
        lines.push_back(entry);
    }
    else
    {
        std::size_t end = sectionLine + 1;
        while (end < lines.size() && !SectionName(lines[end]))
        {
            ++end;
        }
        std::size_t found = end;
        // Starting at the header puts the first key of an empty section right below it. With the
        // header at index 3, content up to 5, a blank at 6 and the next header at 7, a new key is
        // inserted at 6, before the blank.
        std::size_t lastContent = sectionLine;
        for (std::size_t i = sectionLine + 1; i < end; ++i)
        {
            if (!TrimProfileBlanks(lines[i]).empty())
            {
                lastContent = i;
            }
            if (found == end && IsKeyLine(lines[i], key))
            {
                found = i;
            }
        }
        if (found != end)
        {
            if (value)
            {
                // The whole line is replaced, so the key takes the caller's spelling and old
                // blanks around the '=' go.
                lines[found] = entry;
            }
            else
            {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found));
            }
        }
        else if (value)
        {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastContent + 1), entry);
        }
        else
        {
            SetLastError(kErrorSuccess);
            return true;
        }
    }

    std::u16string out;
    const std::u16string_view lineEnd = crlf ? u"\r\n" : u"\n";
    for (const std::u16string& line : lines)
    {
        out += line;
        out += lineEnd;
    }
    return WriteFileAtomically(file, Encode(out, encoding));
}

} // namespace platform
