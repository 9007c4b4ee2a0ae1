#pragma once
// The TOML side of the player settings files. Include only from .cpp files: it brings in
// the whole TOML library.

#include "client/settings/player_settings.h"

#include <toml++/toml.h>

namespace native
{

// Parsed document of a settings file; empty when the file is missing, unreadable or not
// TOML. Deciding whether the file exists may throw std::filesystem::filesystem_error.
toml::table LoadSettingsTable(const std::filesystem::path& file);

// The first key of the table that equals the name without regard to case.
std::optional<std::string> FindSettingsKey(const toml::table& table, std::u16string_view name);

} // namespace native
