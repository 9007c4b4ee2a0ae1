/*
 * Answers the options window's questions from plain fields that a test sets beforehand, and counts
 * or stores its requests so the test can check them afterwards. Requests are otherwise not carried
 * out, except that a display change becomes the current display and is seen by later reads.
 * Anything OptionsHost offers that is not overridden here keeps its inherited behaviour.
 */
#pragma once
// A host that records what the options window asks of the game.

#include "client/features/options/options_window.h"

#include <array>
#include <string>
#include <vector>

namespace native::testing
{

struct RecordingOptionsHost : OptionsHost
{
    bool world = true;
    bool admin = false;
    bool modal = false;
    bool tearing = false;
    // Upper bound for supportedSampleCount: with 8, a request for 16 gives 8 and a request for 4
    // stays 4.
    std::int32_t maxSamples = 8;
    std::vector<std::string> errors;
    std::vector<std::u16string> messages;
    std::vector<std::int32_t> leaveRequests;
    std::vector<std::int32_t> latencies;
    std::vector<DisplayModeSettings> displayRequests;
    DisplayModeSettings display;
    std::vector<DisplayModeChoice> modes;
    std::int32_t clicks = 0;
    std::int32_t gameOptionApplies = 0;
    std::int32_t resolutionApplies = 0;
    std::int32_t interfaceResets = 0;
    // A zero size tells the graphics page that no client size is known, so OK there counts the
    // resolution as chosen.
    std::array<std::int32_t, 2> client{0, 0};

    bool inWorld() const override { return world; }
    bool administrator() const override { return admin; }
    bool modalUp() const override { return modal; }
    std::int32_t viewportWidth() const override { return 1280; }
    std::int32_t viewportHeight() const override { return 720; }
    void playClick() override { ++clicks; }
    void requestLeaveWorld(std::int32_t code) override { leaveRequests.push_back(code); }
    void showOptionsError(std::string_view prefix, const std::string& text) override
    {
        errors.push_back(std::string(prefix) + text);
    }
    void showClientMessage(const std::u16string& text) override { messages.push_back(text); }
    // Other ids give empty text, which captureHotkey reports as an error instead of showing a
    // message.
    std::u16string messageText(std::uint16_t id) override { return id == 367 ? u"in use" : id == 368 ? u"reserved" : u""; }
    void resetInterfacePositions() override { ++interfaceResets; }
    std::int32_t supportedSampleCount(std::int32_t request) const override { return std::min(request, maxSamples); }
    bool tearingSupported() const override { return tearing; }
    void applyClientResolution(const GraphicOptionValues&) override { ++resolutionApplies; }
    std::array<std::int32_t, 2> clientSize() const override { return client; }
    std::vector<MonitorChoice> listMonitors() override
    {
        return {{u"\\\\.\\DISPLAY1", u"Display 1 (primary)"}, {u"\\\\.\\DISPLAY2", u"Display 2"}};
    }
    // Must equal a deviceName from listMonitors; otherwise rebuildDisplayLists finds no match and
    // never asks for modes.
    std::u16string monitorUnderWindow() override { return u"\\\\.\\DISPLAY1"; }
    std::vector<DisplayModeChoice> listModes(const std::u16string&) override { return modes; }
    std::vector<WindowSizeChoice> windowSizeChoices() override { return {{1024, 768}, {1280, 720}, {1280, 1024}}; }
    DisplayModeSettings currentDisplay() const override { return display; }
    void setMaximumFrameLatency(std::int32_t latency) override { latencies.push_back(latency); }
    void applyGameOptions(const GameOptionValues&, const GameOptionValues&) override { ++gameOptionApplies; }
    // Grants each request unchanged, so currentDisplay afterwards equals what was asked for.
    DisplayModeSettings changeDisplay(const DisplayModeSettings& requested) override
    {
        displayRequests.push_back(requested);
        display = requested;
        return display;
    }
};

} // namespace native::testing
