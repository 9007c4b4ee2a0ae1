#pragma once
// The renderer's side of the shoulder companions, apart from the GPU: one state per drawn owner
// (its flight, the template its model copy was made from, the cached perch placement, the clip
// it plays), the events the draws produce for the companion controller, the points and
// found-monster markers the own companion's reports ask for, and the sweep that lets go of the
// owners not drawn this frame. The frame recorder asks drawOwner for every drawn character and
// draws what it answers with the owner's model copy; main thread only.

#include "client/world/companion_behaviour.h"

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace native
{

struct CompanionBox
{
    CompanionVec3 min{};
    CompanionVec3 max{};
};

// The motion of one clip slot of a companion model.
struct CompanionClip
{
    std::int32_t id = 0;
    float lastFrame = 0.0f;
};

// What the draw needs of a companion model (one per monster template id).
struct CompanionModelInfo
{
    CompanionBox rest;          // pose bounds at time 0 of clip 6
    CompanionBox tight;         // pose bounds at the tight frame of clip 6
    float tightFrameTime = 0.0f;
    std::uint8_t kind = 0;      // 0 and 255 do not limit the opacity
    std::map<std::uint32_t, CompanionClip> clips; // by clip slot 0..8
};

struct CompanionOwnerSettings
{
    std::int16_t companion = 0;
    std::uint8_t hideCompanion = 0;
    std::uint8_t mounted = 0;
    std::uint8_t concealed = 0;
    float opacity = 1.0f;
};

struct CompanionOwnerModel
{
    std::uint8_t race = 0;
    std::uint8_t sex = 0;
    std::uint64_t serial = 0;
    bool perchesOk = false;
    std::array<ShoulderPerch, 2> perches{};
    std::span<const Matrix4> bones;
    Matrix4 world = kIdentityMatrix4;
};

// What the frame's snapshot supplies.
struct CompanionFrame
{
    std::uint32_t ownId = 0;
    std::int32_t mapId = 0;
    const CompanionTemplateTable* templates = nullptr;
    std::span<const CompanionFlightReport> flights;
    std::span<const CompanionMarks> marks;
    std::span<const std::uint32_t> groundItemIds; // sorted
    double time = 0.0;                            // the renderer clock, seconds
};

// One companion to draw this frame with the owner's model copy.
struct CompanionDraw
{
    Matrix4 transform = kIdentityMatrix4;
    std::uint16_t templateId = 0;
    std::int32_t clipId = 0;
    float clipTime = 0.0f; // frames
    float opacity = 0.0f;
};

struct CompanionEventRecord
{
    std::uint32_t owner = 0;
    std::uint32_t reportId = 0;
    std::uint8_t code = 0;
    bool operator==(const CompanionEventRecord&) const = default;
};

struct CompanionMarker
{
    std::int32_t reportId = 0;
    std::int32_t mapId = 0;
    std::vector<std::uint32_t> ids;
    double start = 0.0;
    double end = 0.0;
    std::uint8_t active = 0;
};

struct CompanionDrawState
{
    CompanionFlight flight;
    std::uint16_t copiedTemplateId = 0; // 0: no model copy
    std::optional<std::uint64_t> cachedSerial;
    std::optional<CompanionTemplate> cachedTemplate;
    CompanionPlacement placement;
    std::int32_t clipId = -1;
    float clipTime = 0.0f;
    float scale = 1.0f;
    std::uint8_t drawn = 0;
};

// A marked monster's sprite: its centre in viewport pixels, size, and colour alpha factors.
struct CompanionMarkerSprite
{
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
    float alpha = 0.0f;
    float pulse = 0.0f;
    std::int32_t reportId = 0;
    std::uint32_t monsterId = 0;
};

// A world point on the viewport: its pixel and its depth in front of the eye.
struct CompanionScreenPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float depth = 0.0f;
};

// The point moved by the view matrix and projected to the viewport; none when its view depth is
// not above 0.5 (behind or too near the eye).
std::optional<CompanionScreenPoint> ProjectCompanionPoint(const CompanionVec3& point, const Matrix4& view,
                                                          const Matrix4& projection, float width, float height);

// A monster the marker pass may mark: its placement and name height, when it is placed and in view.
struct CompanionMarkedMonster
{
    CompanionVec3 position{};
    float heightOffset = 0.0f;
};

inline constexpr std::size_t kMaxCompanionMarkers = 8;
inline constexpr double kCompanionMarkerDelay = 6.0;

// 1 at or above 1, else the integer part of x x 255 (masked to a byte) over 255.
float QuantizeAlpha(float x);
// The template a companion without a row of its own is stepped with.
const CompanionTemplate& DefaultCompanionDrawTemplate();

class CompanionScene
{
  public:
    using ModelLookup = std::function<const CompanionModelInfo*(std::uint16_t templateId)>;
    using MonsterLookup = std::function<std::optional<CompanionMarkedMonster>(std::uint32_t id)>;

    std::optional<CompanionDraw> drawOwner(std::uint32_t ownerId, const CompanionOwnerSettings& settings,
                                           const CompanionOwnerModel& owner, const CompanionFrame& frame,
                                           const ModelLookup& models, float timeStep);
    // After all draws of a frame: drawn owners whose flight is in use stay; the others are let go
    // (retire gets each owner whose model copy must go).
    void sweep(const std::function<void(std::uint32_t owner)>& retire);
    // A new model for the template id: the states copied from it copy it again.
    void modelReplaced(std::uint16_t templateId);

    std::vector<CompanionEventRecord> takeEvents();
    std::vector<CompanionVec3> takePointMarkers();
    // Drops the markers that have ended and answers the sprites of the active ones on the marker
    // map, for the viewport.
    std::vector<CompanionMarkerSprite> markerSprites(double time, const MonsterLookup& monsters, const Matrix4& view,
                                                     const Matrix4& projection, float width, float height);

    const std::map<std::uint32_t, CompanionDrawState>& states() const { return states_; }
    const std::vector<CompanionMarker>& markers() const { return markers_; }
    std::int32_t markerMapId() const { return markerMapId_; }

  private:
    std::map<std::uint32_t, CompanionDrawState> states_;
    std::vector<CompanionEventRecord> events_;
    std::vector<CompanionVec3> pointMarkers_;
    std::vector<CompanionMarker> markers_;
    std::int32_t markerMapId_ = 0;
};

} // namespace native
