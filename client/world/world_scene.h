#pragma once
// A world file loaded for drawing: the login scene, a faction scene (the character-selection
// background of a faction) or a world. The scene renderer builds every GPU resource of a scene
// from this record; the world parser fills it. Until that parser exists only the figures that
// start-up reports are read from the file, and tests build scenes in memory.

#include "client/data/cooked/animated_model_records.h"
#include "client/data/cooked/environment_records.h"
#include "client/data/cooked/world_asset_records.h"
#include "client/world/server_map.h"
#include "client/world/texture_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace native
{

class GameData;
struct WorldInterfaceArtwork;

struct StaticSceneVertex
{
    float x = 0, y = 0, z = 0;
    std::uint32_t colour = 0; // 0xAARRGGBB
    float u = 0, v = 0;
};
static_assert(sizeof(StaticSceneVertex) == 24);

// The renderer's vertex: position (y up), colour 0xAARRGGBB, texture coordinates.
using SceneVertex = StaticSceneVertex;

// One drawable or collision piece as the world readers assemble it: a terrain patch, a
// dungeon or model mesh, or a collision mesh.
struct ScenePart
{
    std::string textureName; // game code page; empty for terrain patches and collision
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> indices; // a triangle list, each below the vertex count
    std::vector<std::array<float, 3>> normals; // only while a part is assembled
    std::int32_t lightmapNumber = -1;
    std::vector<std::array<float, 2>> lightmapUv; // empty, or one per vertex
};

enum class SceneObjectKind : std::uint8_t
{
    Building = 0,
    Shape = 1,
    Tree = 2,
    Grass = 3,
    Object = 4,
};

// A placed model: where it stands, the sphere around its parts and the parts it added.
struct ScenePlacement
{
    SceneObjectKind kind = SceneObjectKind::Building;
    std::array<float, 3> position{};
    std::array<float, 4> sphere{}; // centre x, y, z and radius
    std::uint32_t firstPart = 0;
    std::uint32_t partCount = 0;
    bool hidden = false;
};

using CollisionTriangle = std::array<std::array<float, 3>, 3>;

// Stage 1 reading the world, 2 placing models, 3 preparing textures and GPU parts.
struct SceneLoadProgress
{
    std::uint32_t stage = 0;
    std::uint32_t done = 0;
    std::uint32_t total = 0;

    bool operator==(const SceneLoadProgress&) const = default;
};

// A bounding sphere as the culling code reads it.
struct BoundingSphere
{
    float x = 0, y = 0, z = 0, radius = 0;
};

// A part's vertices or indices: its own values, or a view of values that another owner keeps
// alive (the index list that every field patch draws with). Copies of a view share the owner;
// changing one copies the view into values of its own first.
template <typename T> class SceneArray
{
  public:
    using value_type = T;
    using iterator = const T*;
    using const_iterator = const T*;

    SceneArray() = default;
    SceneArray(std::vector<T> values) : owned_(std::move(values)) {}
    SceneArray(std::initializer_list<T> values) : owned_(values) {}
    // The view must stay valid for as long as `keeper` lives.
    SceneArray(std::shared_ptr<const void> keeper, std::span<const T> view)
        : keeper_(std::move(keeper)), view_(view)
    {
    }

    const T* data() const { return keeper_ ? view_.data() : owned_.data(); }
    std::size_t size() const { return keeper_ ? view_.size() : owned_.size(); }
    bool empty() const { return size() == 0; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T& operator[](std::size_t i) const { return data()[i]; }
    std::span<const T> span() const { return {data(), size()}; }
    // True while the values are another owner's.
    bool viewed() const { return keeper_ != nullptr; }

    std::vector<T>& edit()
    {
        if (keeper_)
        {
            owned_.assign(view_.begin(), view_.end());
            keeper_.reset();
            view_ = {};
        }
        return owned_;
    }
    void push_back(const T& value) { edit().push_back(value); }
    void reserve(std::size_t count) { edit().reserve(count); }
    void resize(std::size_t count) { edit().resize(count); }
    void clear() { *this = SceneArray(); }

    friend bool operator==(const SceneArray& a, const SceneArray& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    std::vector<T> owned_;
    std::shared_ptr<const void> keeper_;
    std::span<const T> view_;
};

// One static part as the scene hands it over.
struct StaticScenePart
{
    SceneArray<StaticSceneVertex> vertices;
    SceneArray<std::uint32_t> indices; // relative to the part's first vertex
    bool hasTexture = false;
    std::vector<std::array<float, 2>> lightmapUvs;
    // Set for a terrain block built as a field patch: the bounds of its cells, row by row.
    bool fieldBlock = false;
    std::vector<BoundingSphere> fieldCellSpheres;
};

struct StaticSceneLightmap
{
    std::uint32_t texture = 0;
    bool lightmapped = false;
};

struct StaticSceneExclusion
{
    std::uint8_t kind = 0;
    std::uint32_t firstPart = 0;
    std::uint32_t partCount = 0;
    bool flag = false;
};

// One texture layer of a terrain block.
struct SceneTerrainLayer
{
    std::uint32_t texture = 0; // heap slot of the layer's texture
    std::uint32_t mask = 0;    // heap slot of its mask
    float tilingSize = 1;
    std::uint32_t layerBit = 0; // 0..31
};

// One terrain block: the scene's first parts are its blocks, one per entry.
struct SceneTerrainBlock
{
    std::uint32_t firstPart = 0;
    std::uint32_t layerCount = 0;
};

// How the static scene pass draws a terrain block: its colour texture, its layers and, per tile
// (1024 of them), the bits of the layers that cover it.
struct SceneTerrainBlockLayers
{
    std::uint32_t colourTexture = 0;
    std::vector<SceneTerrainLayer> layers;
    std::vector<std::uint8_t> tileMasks;
};

// A small mesh of 24-byte vertices and 32-bit indices (sky dome, cloud planes, water plane,
// unit square, the scene's extra mesh).
struct SceneMesh
{
    std::vector<StaticSceneVertex> vertices;
    std::vector<std::uint32_t> indices;
};

// A lookup table the scene hands to the world drawing code unchanged.
using SceneLookupTable = std::vector<std::uint32_t>;

struct SceneTerrainField
{
    bool present = false;
    std::uint32_t size = 0; // samples per row and per column
    std::vector<std::uint16_t> heights;
    std::vector<std::uint8_t> layers; // the terrain layer of each sample, or none
};

struct SceneEnvironmentEntry
{
    std::uint32_t number = 0;
    float first = 0;
    float second = 0;
};

struct SceneEnvironment
{
    bool present = false;
    std::vector<SceneEnvironmentEntry> entries;
    bool hasSecondRecord = false;
};

// The artwork of the original status HUD; its users are the original-layout windows.
struct StatusHudAssets
{
    std::vector<std::uint32_t> textures;
    // The bottom-right corner image's texture, when the assets carry one.
    bool hasCornerImage = false;
    std::uint32_t cornerImage = 0;
};

// The modern terrain and world objects of a converted world (modern_terrain.h,
// compiled_assets.h), shared with their renderers.
struct ModernTerrain;
struct WorldObjects;

struct SkyParameters
{
    std::array<float, 4> values{};
};
struct SkyLayerRecord
{
    std::array<std::uint32_t, 4> textures{};
};
struct SkyEntry
{
    std::uint32_t texture = 0;
    float speed = 0;
};

// The texture indices of one original window's fixed picture set, in the window's order.
template <std::size_t Count>
struct InterfaceArtworkSet
{
    std::array<std::uint32_t, Count> textures{};
    bool loaded = false;
};
using SkillWindowArtwork = InterfaceArtworkSet<11>;
using ItemMallArtwork = InterfaceArtworkSet<18>;
using QuickSlotArtwork = InterfaceArtworkSet<13>;

// One placed vertex-animated model: its position in the model list and the placement's
// position and two direction vectors.
struct AnimatedModelInstance
{
    std::uint32_t model = 0;
    CookedVec3 position;
    CookedVec3 directionA;
    CookedVec3 directionB;
};

// An animated building: its building model and MANI record, and the row's three vectors.
struct AnimatedBuildingInstance
{
    std::uint32_t building = 0;
    std::uint32_t animation = 0;
    std::array<CookedVec3, 3> vectors{};
};

// One QMOD model converted on its own, in model space: an animated building's mesh.
struct StandaloneModel
{
    std::string name;
    std::vector<ScenePart> parts;
    // One per part, filled by the scene builder's texture pass; none for an untextured part.
    std::vector<std::optional<std::uint32_t>> partTextures;
    std::array<float, 3> sphereCentre{};
    float sphereRadius = 0;
    std::array<float, 6> box{}; // minimum x, y, z, maximum x, y, z
    std::vector<CollisionTriangle> collision;
};

// The animated world models of a world scene, shared with the renderer that poses them.
struct AnimatedWorldModels
{
    std::vector<VaniModel> vaniModels;
    // Model group 4, then model group 5.
    std::array<std::vector<AnimatedModelInstance>, 2> vaniInstances;
    std::vector<StandaloneModel> buildingModels;
    std::vector<ManiAnimation> maniAnimations;
    std::vector<AnimatedBuildingInstance> animatedBuildings;
    // The two colour triples of the world light.
    std::array<float, 6> lightColours{1, 1, 1, 1, 1, 1};
};

// A login screen's picture that the first frames do not draw: the server panel, the message
// box's panel and the loading picture. Its texture holds a transparent stand-in until the first
// frame that shows its screen reads and decodes it (LoadLaterLoginPicture).
struct LaterLoginPicture
{
    enum class Screen : std::uint8_t
    {
        ServerList,
        MessageBox,
        Loading,
    };
    std::uint32_t texture = 0; // its index in the scene's texture list
    std::u16string path;       // "interface\..."
    // The sprite size it is brought to; the loading picture (0 x 0) keeps its own.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Screen screen = Screen::ServerList;
};

struct WorldScene
{
    std::u16string path;
    std::string sourcePath; // the world file's path in UTF-8
    bool isField = false;   // a field world with terrain, else a dungeon
    bool worldMode = false; // built for the world, not the login and selection screens
    // The world's environment as its file describes it (the renderer's own summary is
    // `environment` below).
    std::optional<WorldEnvironment> worldEnvironment;
    // Smallest and largest x, y, z of all part vertices.
    std::array<float, 3> boundsMin{1000000.0f, 1000000.0f, 1000000.0f};
    std::array<float, 3> boundsMax{-1000000.0f, -1000000.0f, -1000000.0f};
    // World scenes only: the placed models of groups 0-3 and the environment objects, and
    // the collision triangles of solid objects (with the dungeon's), trees and dungeon nodes.
    std::vector<ScenePlacement> placements;
    std::vector<CollisionTriangle> objectCollision;
    std::vector<CollisionTriangle> treeCollision;
    std::vector<CollisionTriangle> dungeonCollision;
    // World scenes only: the areas of the world's server map, and the shadow picture
    // ("shadow.tga") when it loads.
    std::vector<ServerMapArea> serverMapAreas;
    std::optional<std::uint32_t> shadowTexture;
    std::uint64_t sourceParts = 0;
    std::uint64_t sourceTextures = 0;
    std::uint64_t unparsedWorldBytes = 0;
    std::vector<std::string> diagnostics;
    bool ostrelArtwork = false; // the login artwork generation (the original-artwork profile)

    // A texture's number is its position in these two parallel lists.
    std::vector<std::u16string> textureNames;
    std::vector<TextureImage> textures;

    std::vector<StaticScenePart> parts;
    std::vector<std::uint32_t> partTextures; // texture number per part
    std::vector<StaticSceneLightmap> lightmaps;
    std::vector<SceneTerrainBlock> terrainBlocks;
    std::vector<SceneTerrainBlockLayers> terrainBlockLayers; // one per terrain block
    std::vector<StaticSceneExclusion> exclusions;
    std::array<SceneLookupTable, 3> lookupTables;

    std::array<std::uint32_t, 6> loginArtwork{};
    std::array<std::uint32_t, 5> ostrelLoginArtwork{}; // read with the original-artwork profile
    std::array<std::uint32_t, 5> furtherArtwork{};

    bool factionScene = false;
    bool world = false;

    bool hasSkillWindowTextures = false;
    std::array<std::uint32_t, 11> skillWindowTextures{};
    bool modelPreview = false;
    bool hasQuickSlotTextures = false;
    std::array<std::uint32_t, 3> quickSlotTextures{};
    std::vector<std::uint32_t> furtherHudValues;

    bool hasMessageInterface = false;
    std::array<std::uint32_t, 3> messageInterface{};

    // The login screens' pictures read when their screen first shows, and what the login
    // texture budget leaves for the loading picture.
    std::vector<LaterLoginPicture> laterLoginPictures;
    std::uint64_t loadingPictureBytesLeft = 0;

    std::optional<StatusHudAssets> statusHud;
    SceneTerrainField terrainField;
    SceneEnvironment environment;
    std::shared_ptr<const ModernTerrain> modernTerrain;
    std::shared_ptr<const WorldObjects> modernObjects;

    bool unitMesh = false;
    std::array<float, 2> unitMeshScale{};
    bool hasExtraMesh = false;
    SceneMesh extraMesh;
    std::vector<std::uint32_t> extraMeshList;
    float extraMeshScale = 0;

    // Login-mode scenes: the front end's message texts by message number.
    std::map<std::uint32_t, std::u16string> messages;
    // Login-mode scenes: the whole message table those texts came from, when it loaded; the
    // application takes it over rather than reading and parsing the table a second time.
    std::shared_ptr<std::map<std::uint32_t, std::u16string>> loadedMessageTable;
    // World-mode scenes: the original interface's pictures and tables (interface_artwork.h).
    std::shared_ptr<WorldInterfaceArtwork> interfaceArtwork;
    std::vector<std::uint8_t> autoStatPresets;
    // The artwork sets of three original windows, loaded once after the scene is built.
    SkillWindowArtwork skillWindowArtwork;
    ItemMallArtwork itemMallArtwork;
    QuickSlotArtwork quickSlotArtwork;

    // World scenes: the day periods of the world's timeline with the textures of each period's
    // four sky names, the water sheet of a field naming a water file with its animation frames
    // (frame duration in 1/2000 s), and the animated world models.
    std::optional<EnvironmentTimeline> environmentTimeline;
    std::vector<std::array<std::optional<std::uint32_t>, 4>> timelineSkyTextures;
    std::optional<ScenePart> waterMesh;
    std::uint32_t waterFrameDuration = 0;
    std::vector<std::optional<std::uint32_t>> waterTextures;
    std::shared_ptr<const AnimatedWorldModels> animatedModels;

    bool hasSky = false;
    SceneMesh skyDome;
    SkyParameters skyParameters;
    SkyLayerRecord skyLayer;
    std::vector<SkyEntry> skyEntries;
};

using SceneLoadObserver = std::function<void(const SceneLoadProgress&)>;

// Reads the world file (its cooked form first) through the game data and builds its scene
// (BuildWorldScene). Throws what GameData::read throws for a missing world, the world readers'
// texts for a damaged one and the builder's refusals; nothing is left of a failed load, and the
// file's bytes are overwritten before they are released.
WorldScene LoadWorldScene(const GameData& data, std::u16string_view worldPath, bool worldMode = false,
                          const SceneLoadObserver& observer = {}, const std::array<float, 3>& position = {});

// The per-cell bounds of a terrain block's part; throws "Field block bounds require a
// BuildFieldGeometry patch" for a part that was not built as a field block.
std::vector<BoundingSphere> TerrainBlockCellSpheres(const StaticScenePart& part);

// One horizontal, translucent square from -10000 to 10000 at the height (colour 0x50FFFFFF), its
// texture repeated four times with v running from 4 at -z to 0 at +z; the sky's two cloud
// planes at 1000 and 1100.
SceneMesh MakeScenePlaneModel(float height);

} // namespace native
