#pragma once
// The bodies the test site answers the launcher's account routes and the page's proxied
// routes with, for the site itself and for the fuzz seeds of the launcher's answer readers;
// and a raw SMBIOS table writer for the device identity's firmware reader.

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
// The signed-in account as /api/launcher/me tells it; the page needs display_name.
std::string ProfileAnswer(std::string_view name, std::string_view displayName, bool staff, bool multiClient);

// The page's proxied routes. now: seconds since 1970, so that samples, schedules and events
// lie around the time of the request.
// /api/launcher/roster: two heroes, the first (named heroName) with an original-format model
// under /assets/game/model/.
std::string RosterAnswer(std::string_view heroName);
// /api/launcher/feed: realm status, rates, the next battle, news, patch notes, activity and
// the community's chat invite.
std::string FeedAnswer(std::int64_t now);
// /api/chat: public lines of several channels in "lines".
std::string ChatAnswer(std::int64_t now);
// /events.ics: a calendar with a timed event, an all-day event and a battle in the next days.
std::string CalendarAnswer(std::int64_t now);
// The model files the roster names: a skinned pyramid (.3dc) and a 2x2 texture (.dds).
std::string ModelMeshFile();
std::string ModelTextureFile();

// Every answer above with the status it comes with.
std::vector<std::pair<std::uint32_t, std::string>> SampleAccountAnswers();

// A raw table as the firmware-table call returns it: the 8-byte header, a system structure
// (type 1) with the UUID, a baseboard structure (type 2) naming serial as its string 3, the
// end-of-table structure.
std::string WriteRawSmbiosTable(const std::array<std::uint8_t, 16>& uuid, std::string_view serial);

} // namespace test_site
