#pragma once
// The game client's one diagnostic text log, the heartbeat, the opcode rings with the
// send-burst detector, and the opcode trace file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace native
{

struct FrameTimeStats
{
    double total = 0.0;   // milliseconds
    double maximum = 0.0; // milliseconds
    std::uint32_t count = 0;
};

// Opens the day's log once; without a folder the fallback chain is tried. True when the
// log is open afterwards.
bool OpenSessionLog(const std::optional<std::filesystem::path>& folder);
bool OpenSessionLogFile(const std::filesystem::path& folder);
bool IsSessionLogOpen();

void SessionLogWriteLine(const char* text, char* lineBuffer, std::size_t bufferSize);
void SessionLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SessionLogTryPrintf(const char* text);
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogHeartbeat(const char* text);
const char* LastHeartbeatText();
void LogProcessExit();

void LogSendBurst(bool sent, std::uint16_t opcode);
std::string DescribeRecentOpcodes(bool sent, std::uint64_t count);
// Test seam: forgets the opcodes earlier tests of the same process sent and received.
void ClearRecentOpcodesForTesting();

void FormatFrameStats(const FrameTimeStats& stats, char* buffer, std::size_t size);
double RatePerSecond(std::uint64_t count, double seconds);

// Folder helpers shared by the log and the crash reporter. Each returns nullopt on failure.
std::optional<std::filesystem::path> ExecutableFolder();
std::optional<std::filesystem::path> EnsureUserDataFolder(bool roaming, const std::u16string& subfolder);
std::optional<std::filesystem::path> LocalServiceFolder();
std::optional<std::filesystem::path> TempFolderPath();

bool OpenOpcodeTrace();
void TraceOpcode(bool sent, std::uint16_t opcode, std::size_t payloadLength);

// The process-wide trace-on flag, set by start-up once the trace file is open.
void SetOpcodeTraceEnabled(bool enabled);
bool IsOpcodeTraceEnabled();

// The frame-event listener start-up installs: traces the frame when the trace is on, then
// feeds the opcode rings and the send-burst detector.
void ForwardLogToOpcodeTrace(bool sent, std::uint16_t opcode, std::size_t payloadLength);

} // namespace native
