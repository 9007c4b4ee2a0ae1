#pragma once
// The bodies the test site answers the launcher's account routes with, for the site itself
// and for the fuzz seeds of the launcher's answer readers; and a raw SMBIOS table writer
// for the device identity's firmware reader.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_site
{

std::string SessionAnswer(std::string_view token);
std::string TwoFactorAnswer(std::string_view challenge);
std::string BannedAnswer();
std::string CredentialsAnswer();
std::string WrongCodeAnswer();
std::string ExpiredChallengeAnswer();
std::string ProfileAnswer(std::string_view name, bool staff);

// Every answer above with the status it comes with.
std::vector<std::pair<std::uint32_t, std::string>> SampleAccountAnswers();

// A raw table as the firmware-table call returns it: the 8-byte header, a system structure
// (type 1) with the UUID, a baseboard structure (type 2) naming serial as its string 3, the
// end-of-table structure.
std::string WriteRawSmbiosTable(const std::array<std::uint8_t, 16>& uuid, std::string_view serial);

} // namespace test_site
