/*
 * Reads and writes section-and-key values on top of the TOML settings files, with an optional
 * per-thread batch in between. A write is validated as a whole, then appended to the current batch
 * if the paths match, or else reduced to its last edits and saved. A read searches a matching
 * batch first and opens the file only when no edit there names the key. The batch's constructor
 * claims currentBatch, and its commit or destructor releases it.
 */
#include "client/settings/original_config.h"

#include <stdexcept>
#include <utility>

namespace native
{
namespace
{

// Points to a batch owned by its creator. A batch must be committed and destroyed on the thread
// that created it, because commit clears the calling thread's pointer.
thread_local OriginalConfigBatch* currentBatch = nullptr;

bool UsableConfigPath(const std::filesystem::path& configPath)
{
    return configPath.is_absolute() && configPath.has_filename();
}

bool HasAnyOf(std::u16string_view text, std::u16string_view forbidden)
{
    return text.find_first_of(forbidden) != std::u16string_view::npos;
}

// The lengths are given because the NUL is itself a forbidden character; without them the view
// would end before it.
const std::u16string_view kSectionForbidden{u"[]\r\n\0", 5};
const std::u16string_view kKeyForbidden{u"=[]\r\n\0", 6};
const std::u16string_view kValueForbidden{u"\r\n\0", 3};

void ValidateEdits(const std::vector<OriginalConfigEdit>& edits)
{
    for (std::size_t i = 0; i < edits.size(); ++i)
    {
        const OriginalConfigEdit& edit = edits[i];
        const bool sectionOk = !edit.section.empty() && !HasAnyOf(edit.section, kSectionForbidden);
        const bool keyOk = !edit.key.empty() && !HasAnyOf(edit.key, kKeyForbidden);
        // An edit without a value removes the key, so there is no text to check.
        const bool valueOk = !edit.value || (edit.value->size() <= kOriginalConfigValueLimit &&
                                             !HasAnyOf(*edit.value, kValueForbidden));
        if (!sectionOk || !keyOk || !valueOk)
        {
            throw std::runtime_error("Invalid original client configuration value");
        }
        for (std::size_t j = 0; j < i; ++j)
        {
            if (SettingsNameEquals(edits[j].section, edit.section) &&
                SettingsNameEquals(edits[j].key, edit.key))
            {
                throw std::runtime_error("Duplicate original client configuration value");
            }
        }
    }
}

} // namespace

std::optional<std::u16string> ReadOriginalConfigValue(const std::filesystem::path& configPath,
                                                      std::u16string_view section, std::u16string_view key)
{
    if (!UsableConfigPath(configPath))
    {
        throw std::runtime_error("Client configuration requires an absolute file path and profile keys");
    }
    if (currentBatch != nullptr && currentBatch->configPath == configPath)
    {
        const auto& edits = currentBatch->edits;
        // Newest first, because a batch may hold several edits of one key.
        for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        {
            if (SettingsNameEquals(it->section, section) && SettingsNameEquals(it->key, key))
            {
                // May be nothing, for a pending removal. Falling through to the file would bring
                // back the old value.
                return it->value;
            }
        }
    }
    std::optional<std::u16string> value =
        ReadTomlSettingText(SettingsFileForSection(configPath, section), section, key);
    // The write limit does not cover files edited by hand, so it is checked again here.
    if (value && value->size() > kOriginalConfigValueLimit)
    {
        throw std::runtime_error("Original client configuration value exceeds its supported size");
    }
    return value;
}

void WriteOriginalConfigValues(const std::filesystem::path& configPath,
                               const std::vector<OriginalConfigEdit>& edits)
{
    if (!UsableConfigPath(configPath))
    {
        throw std::runtime_error("Original client configuration requires an absolute file path");
    }
    ValidateEdits(edits);
    if (edits.empty())
    {
        return;
    }
    if (currentBatch != nullptr && currentBatch->configPath == configPath)
    {
        currentBatch->edits.insert(currentBatch->edits.end(), edits.begin(), edits.end());
        return;
    }
    CommitOriginalConfigEdits(configPath, edits);
}

void CommitOriginalConfigEdits(const std::filesystem::path& configPath,
                               const std::vector<OriginalConfigEdit>& edits)
{
    std::vector<OriginalConfigEdit> kept;
    kept.reserve(edits.size());
    for (std::size_t i = 0; i < edits.size(); ++i)
    {
        bool overridden = false;
        for (std::size_t j = i + 1; j < edits.size() && !overridden; ++j)
        {
            // SavePlayerSettings reads every edit back and compares it. With GAMMA=3 and a later
            // gamma=4 both kept, the check of 3 would find 4 and fail the save.
            overridden = SettingsNameEquals(edits[j].section, edits[i].section) &&
                         SettingsNameEquals(edits[j].key, edits[i].key);
        }
        if (!overridden)
        {
            kept.push_back(edits[i]);
        }
    }
    SavePlayerSettings(configPath, kept);
}

OriginalConfigBatch::OriginalConfigBatch(std::filesystem::path path) : configPath(std::move(path))
{
    if (currentBatch == nullptr)
    {
        currentBatch = this;
        isCurrent = true;
    }
}

OriginalConfigBatch::~OriginalConfigBatch()
{
    try
    {
        commit();
    }
    catch (...)
    {
        // A batch left without commit (often by an exception) must not throw from here.
    }
}

std::size_t OriginalConfigBatch::commit()
{
    if (!isCurrent)
    {
        return 0;
    }
    // Released before saving, so that a save that throws leaves no stale pointer, and the
    // destructor's second commit returns 0 instead of trying again.
    isCurrent = false;
    currentBatch = nullptr;
    std::vector<OriginalConfigEdit> gathered = std::move(edits);
    edits.clear();
    // Counted before overridden edits are dropped, so it can exceed the number of values written.
    const std::size_t count = gathered.size();
    CommitOriginalConfigEdits(configPath, gathered);
    return count;
}

} // namespace native
