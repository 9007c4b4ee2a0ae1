/*
 * Turns the bytes of effect meshes (3DE), effect libraries (EFT) and effect group sets (.Keff)
 * into records, from the original layout or from the cooked one tagged NVFX. The original readers
 * move a cursor through the bytes, so the order of their statements is the file layout. Loading a
 * library also loads its meshes: the library path gives a folder, each mesh name becomes a path,
 * and a mesh that fails leaves a null slot. The loader of group sets returns an empty set when its
 * file cannot be read, but lets decoding errors through.
 */
#include "client/world/effect_files.h"

#include "client/data/asset_name.h"
#include "client/data/cooked/cooked_asset.h"
#include "client/data/cooked/cooked_container.h"
#include "client/data/cooked/cooked_effects.h"
#include "client/data/game_data.h"
#include "platform/codepage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace native
{
namespace
{

// ---- 3DE --------------------------------------------------------------------------------

[[noreturn]] void Raise3de(const char* text)
{
    throw std::runtime_error(text);
}

// The strict part of a 3DE file (name, vertices, faces).
struct EffectMeshCursor
{
    std::span<const std::uint8_t> bytes;
    // Must not pass bytes.size(): left() subtracts unsigned numbers and would wrap to a huge
    // value, and the checks built on it would then pass. Code that moves the offset from outside
    // has to check the length first, as the name read does with strictCount.
    std::size_t offset = 0;

    std::size_t left() const { return bytes.size() - offset; }

    std::uint32_t strictU32()
    {
        if (left() < 4)
            Raise3de("Truncated 3DE field");
        std::uint32_t value = 0;
        // Copied because a field may be unaligned: after a name of 5 bytes the vertex count starts
        // at offset 9.
        std::memcpy(&value, bytes.data() + offset, 4);
        offset += 4;
        return value;
    }
    std::uint16_t strictU16()
    {
        if (left() < 2)
            Raise3de("Truncated 3DE field");
        std::uint16_t value = 0;
        std::memcpy(&value, bytes.data() + offset, 2);
        offset += 2;
        return value;
    }
    float strictF32() { return std::bit_cast<float>(strictU32()); }
    // A count whose items of `itemSize` bytes must fit in what is left after it.
    std::size_t strictCount(std::size_t itemSize)
    {
        // The count is read first, so left() below covers the items alone. Dividing avoids an
        // overflow in count * itemSize: with 100 bytes left and items of 24 bytes, 4 passes and 5
        // fails, before memory is taken for them. itemSize must not be 0.
        const auto count = static_cast<std::int32_t>(strictU32());
        if (count < 0 || static_cast<std::size_t>(count) > left() / itemSize)
            Raise3de("Invalid 3DE count");
        return static_cast<std::size_t>(count);
    }
    // The lenient tail: what is left up to four bytes, missing bytes as zeros.
    std::uint32_t lenientU32()
    {
        // With only the bytes 34 12 left, raw holds 34 12 00 00, which is 0x1234 on a
        // little-endian machine. At the end of the bytes the result is 0 and the offset stays put,
        // so further reads keep giving 0.
        std::uint8_t raw[4] = {};
        const std::size_t n = std::min<std::size_t>(4, left());
        // An empty span may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (n > 0)
            std::memcpy(raw, bytes.data() + offset, n);
        offset += n;
        std::uint32_t value = 0;
        std::memcpy(&value, raw, 4);
        return value;
    }
    float lenientF32() { return std::bit_cast<float>(lenientU32()); }
};

// Length-prefixed names of the effect files drop one trailing NUL (only one).
std::string DropOneTrailingNul(std::string text)
{
    // A name stored as abc with two NULs keeps one of them, so a result can still contain a NUL.
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Name, vertices and faces must be complete, while duration and frames may be cut short. The
// result has at least one frame, and each frame has as many vertices as the mesh, so a checked
// face index is valid in the frames as well.
EffectMesh ReadOriginalEffectMesh(std::span<const std::uint8_t> bytes)
{
    EffectMeshCursor in{bytes};
    EffectMesh mesh;
    const std::size_t nameLength = in.strictCount(1);
    mesh.name = DropOneTrailingNul(
        std::string(reinterpret_cast<const char*>(bytes.data() + in.offset), nameLength));
    in.offset += nameLength;

    // 24 bytes are the six 4-byte fields of a vertex; the 6 used for faces further down are three
    // 16-bit indices.
    const std::size_t vertexCount = in.strictCount(24);
    mesh.vertices.resize(vertexCount);
    for (EffectMeshVertex& vertex : mesh.vertices)
    {
        vertex.x = in.strictF32();
        vertex.y = in.strictF32();
        vertex.z = in.strictF32();
        vertex.packedValue = in.strictU32();
        vertex.u = in.strictF32();
        vertex.v = in.strictF32();
    }
    const std::size_t faceCount = in.strictCount(6);
    mesh.faces.resize(faceCount);
    for (auto& face : mesh.faces)
        for (std::uint16_t& index : face)
        {
            index = in.strictU16();
            // The vertex count is final by now, which is why faces can be checked while they are
            // read. Without vertices no index passes.
            if (index >= vertexCount)
                Raise3de("3DE face index outside the vertex list");
        }

    mesh.duration = static_cast<std::int32_t>(in.lenientU32());
    std::uint32_t frameCount = in.lenientU32();
    // Too many frames are not an error: the animation is dropped together with its duration, and
    // the still frame built below takes its place.
    if (frameCount > kMaxEffectMeshFrames)
    {
        frameCount = 0;
        mesh.duration = 0;
    }
    // Missing bytes read as zeros, so the announced frames are bounded by memory, not the file.
    if (static_cast<std::uint64_t>(frameCount) * vertexCount * 20 > kMaxEffectMeshFrameBytes)
        Raise3de("Invalid 3DE count");
    // The limit above counts 20 bytes, five floats, for each frame vertex, multiplied in 64 bits:
    // 100 frames of 1000 vertices make 2,000,000 bytes. It has to come before this resize and the
    // ones in the loop.
    mesh.frames.resize(frameCount);
    for (EffectMeshFrame& frame : mesh.frames)
    {
        frame.time = static_cast<std::int32_t>(in.lenientU32());
        // A frame stores no vertex count of its own; the mesh's count decides how many bytes it
        // takes.
        frame.vertices.resize(vertexCount);
        for (EffectMeshFrameVertex& vertex : frame.vertices)
        {
            vertex.x = in.lenientF32();
            vertex.y = in.lenientF32();
            vertex.z = in.lenientF32();
            vertex.u = in.lenientF32();
            vertex.v = in.lenientF32();
        }
    }
    // A mesh without animation gets one frame made from its base vertices, so frames is never
    // empty on return.
    if (mesh.frames.empty())
    {
        EffectMeshFrame still;
        still.vertices.reserve(vertexCount);
        for (const EffectMeshVertex& vertex : mesh.vertices)
            still.vertices.push_back({vertex.x, vertex.y, vertex.z, vertex.u, vertex.v});
        mesh.frames.push_back(std::move(still));
    }
    // Done last so that it covers the still frame as well as frames from the file. The float reads
    // only reinterpret bits, so NaN and infinity get this far.
    for (const EffectMeshFrame& frame : mesh.frames)
        for (const EffectMeshFrameVertex& vertex : frame.vertices)
            if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y) || !std::isfinite(vertex.z) ||
                !std::isfinite(vertex.u) || !std::isfinite(vertex.v))
                Raise3de("Non-finite 3DE frame value");
    return mesh;
}

// ---- EFT --------------------------------------------------------------------------------

[[noreturn]] void RaiseEft(const char* text)
{
    throw std::runtime_error(text);
}

// The other EFT fields come through this check, too; only the characters of a name are copied
// without it, after ReadEftCount has bounded their number.
std::uint32_t EftU32(EftCursor& cursor)
{
    if (cursor.bytes.size() - cursor.offset < 4)
        RaiseEft("Truncated EFT field");
    std::uint32_t value = 0;
    std::memcpy(&value, cursor.bytes.data() + cursor.offset, 4);
    cursor.offset += 4;
    return value;
}

std::int32_t EftI32(EftCursor& cursor)
{
    return static_cast<std::int32_t>(EftU32(cursor));
}

float EftF32(EftCursor& cursor)
{
    return std::bit_cast<float>(EftU32(cursor));
}

CookedVec3 EftVec3(EftCursor& cursor)
{
    // Separate statements fix the order x, y, z. Reads written as arguments of one function call
    // could run in another order.
    CookedVec3 value;
    value.x = EftF32(cursor);
    value.y = EftF32(cursor);
    value.z = EftF32(cursor);
    return value;
}

// The item size of 1 makes ReadEftCount confirm that the characters are present. A stored length
// of 4 holding abc and a NUL gives abc, while the cursor moves by the full 4 bytes.
std::string EftString(EftCursor& cursor)
{
    const auto length = static_cast<std::size_t>(ReadEftCount(cursor, 1));
    std::string text(reinterpret_cast<const char*>(cursor.bytes.data() + cursor.offset), length);
    cursor.offset += length;
    return DropOneTrailingNul(std::move(text));
}

// Each read moves the shared cursor, so swapping two fields of equal size would mix up their
// values without an error. withRenderFields is true for EF3 alone; with the wrong value, the key
// counts that follow would be read from the wrong place.
EmitterDefinition ReadEftEmitter(EftCursor& in, bool withRenderFields)
{
    EmitterDefinition emitter;
    emitter.name = EftString(in);
    for (std::int32_t& axis : emitter.randomizeVelocity)
        axis = EftI32(in);
    emitter.emitForever = EftI32(in);
    emitter.intParam1 = EftI32(in);
    emitter.motionMode = EftI32(in);
    emitter.intParam2 = EftI32(in);
    emitter.loop = EftI32(in);
    emitter.meshIndex = EftI32(in);
    emitter.meshEnabled = EftI32(in);
    emitter.textureFrameTime = EftF32(in);
    // The file has the end values of rate and lifetime before the start values, so this order must
    // not be tidied.
    emitter.emitRateEnd = EftF32(in);
    emitter.lifetimeEnd = EftF32(in);
    emitter.emitRateStart = EftF32(in);
    emitter.lifetimeStart = EftF32(in);
    emitter.emitDuration = EftF32(in);
    emitter.angularSpeed = EftF32(in);
    emitter.floatParam1 = EftF32(in);
    emitter.spawnExtent = EftVec3(in);
    emitter.acceleration = EftVec3(in);
    emitter.spawnOffset = EftVec3(in);
    emitter.velocityStart = EftVec3(in);
    emitter.velocityEnd = EftVec3(in);
    emitter.orientationMode = EftI32(in);
    emitter.accelerationEnabled = EftI32(in);
    emitter.attractorEnabled = EftI32(in);
    emitter.attractor = EftVec3(in);
    emitter.attractorStrength = EftF32(in);
    emitter.randomizeSpin = EftI32(in);
    emitter.spinEnabled = EftI32(in);
    emitter.spin = EftF32(in);
    emitter.spinAxis = EftI32(in);
    if (withRenderFields)
        for (std::int32_t& field : emitter.renderFields)
            field = EftI32(in);
    // The sizes given to ReadEftCount match the loops: 20 bytes are five floats, 8 are two, 12 are
    // three, and 4 is one texture id. A change to what a loop reads must change its size as well.
    emitter.colorKeys.resize(static_cast<std::size_t>(ReadEftCount(in, 20)));
    for (EffectColorKey& key : emitter.colorKeys)
    {
        key.r = EftF32(in);
        key.g = EftF32(in);
        key.b = EftF32(in);
        key.a = EftF32(in);
        key.time = EftF32(in);
    }
    emitter.velocityKeys.resize(static_cast<std::size_t>(ReadEftCount(in, 8)));
    for (EffectVelocityKey& key : emitter.velocityKeys)
    {
        key.factor = EftF32(in);
        key.time = EftF32(in);
    }
    emitter.sizeKeys.resize(static_cast<std::size_t>(ReadEftCount(in, 12)));
    for (EffectSizeKey& key : emitter.sizeKeys)
    {
        key.sizeStart = EftF32(in);
        key.sizeEnd = EftF32(in);
        key.time = EftF32(in);
    }
    emitter.intParam3 = EftI32(in);
    emitter.angleAxis = EftI32(in);
    emitter.angleMin = EftI32(in);
    emitter.angleMax = EftI32(in);
    emitter.textureIds.resize(static_cast<std::size_t>(ReadEftCount(in, 4)));
    for (std::int32_t& id : emitter.textureIds)
        id = EftI32(in);
    return emitter;
}

// Reads mesh names, texture names, emitters and sequences in that order. The last one has to end
// exactly at the end of the bytes, so a file whose fields were read out of step is refused even if
// no single read failed.
EffectLibrary ReadOriginalEft(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 3)
        RaiseEft("Truncated EFT field");
    EffectLibrary library;
    library.signature.assign(reinterpret_cast<const char*>(bytes.data()), 3);
    if (library.signature != "EFT" && library.signature != "EF2" && library.signature != "EF3")
        RaiseEft("Unknown EFT signature");
    const bool withRenderFields = library.signature == "EF3";
    EftCursor in{bytes, 3};
    // 4 bytes is the smallest stored name: an empty one, which is just its length.
    library.meshNames.resize(static_cast<std::size_t>(ReadEftCount(in, 4)));
    for (std::string& name : library.meshNames)
        name = EftString(in);
    library.textureNames.resize(static_cast<std::size_t>(ReadEftCount(in, 4)));
    for (std::string& name : library.textureNames)
        name = EftString(in);
    // This bounds the reserve below: with 2040 bytes left, at most 2040 / 204 = 10 emitters are
    // accepted. The emitter's own reads still check each field.
    const auto emitterCount = static_cast<std::size_t>(ReadEftCount(in, 204));
    library.emitters.reserve(emitterCount);
    for (std::size_t i = 0; i < emitterCount; ++i)
        library.emitters.push_back(ReadEftEmitter(in, withRenderFields));
    // 8 bytes are the smallest sequence, an empty name and no entries, each stored as a 4-byte
    // count.
    const auto sequenceCount = static_cast<std::size_t>(ReadEftCount(in, 8));
    library.sequences.reserve(sequenceCount);
    for (std::size_t i = 0; i < sequenceCount; ++i)
    {
        EffectSequence sequence;
        sequence.name = EftString(in);
        sequence.entries.resize(static_cast<std::size_t>(ReadEftCount(in, 8)));
        for (EffectSequenceEntry& entry : sequence.entries)
        {
            entry.emitterIndex = EftI32(in);
            entry.startDelay = EftF32(in);
        }
        library.sequences.push_back(std::move(sequence));
    }
    if (in.offset != bytes.size())
        RaiseEft("Trailing EFT bytes");
    return library;
}

bool IsEffectPathSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// C:mesh counts as absolute although no separator follows the colon. Only an ASCII letter makes a
// drive, so 1:mesh is relative.
bool IsAbsoluteEffectName(std::u16string_view name)
{
    if (!name.empty() && IsEffectPathSeparator(name.front()))
        return true;
    return name.size() >= 2 && name[1] == u':' &&
           ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
}

// ---- .Keff ------------------------------------------------------------------------------

[[noreturn]] void RaiseKeff(const char* text)
{
    throw std::runtime_error(text);
}

struct KeffCursor
{
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;

    // The .Keff reads all end up here. The check comes before the copy, so the offset stays within
    // the bytes, the subtraction cannot wrap, and a failed read changes neither out nor offset.
    void take(void* out, std::size_t n)
    {
        if (bytes.size() - offset < n)
            RaiseKeff("Truncated .Keff file");
        std::memcpy(out, bytes.data() + offset, n);
        offset += n;
    }
    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        take(&value, 4);
        return value;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return std::bit_cast<float>(u32()); }
    std::uint16_t u16()
    {
        std::uint16_t value = 0;
        take(&value, 2);
        return value;
    }
    std::uint8_t u8()
    {
        std::uint8_t value = 0;
        take(&value, 1);
        return value;
    }
};

// Later versions append fields: version 2 ends with floatD, version 5 also has floatE and floatF,
// and version 6 adds intE. An emitter carries no size of its own, so a wrong version would make
// the next one start at the wrong byte.
EffectGroupEmitter ReadKeffEmitter(KeffCursor& in, std::uint32_t version)
{
    EffectGroupEmitter emitter;
    emitter.kind = in.i32();
    emitter.floatA = in.f32();
    emitter.intA = in.i32();
    emitter.intB = in.i32();
    emitter.intC = in.i32();
    emitter.floatB = in.f32();
    const std::uint32_t length = in.u32();
    // The length counts 16-bit units, not bytes; 127 of them and a terminator make the 128 of the
    // message.
    if (length > 127)
        RaiseKeff("A .Keff texture name overruns its 128-character buffer");
    bool ended = false;
    for (std::uint32_t i = 0; i < length; ++i)
    {
        // Units behind the first zero are dropped but still read, because the colour bytes follow
        // them. A length of 5 with a, b, 0, c, d gives ab and moves the cursor by 10 bytes.
        const char16_t unit = in.u16();
        ended = ended || unit == 0;
        if (!ended)
            emitter.texture.push_back(unit);
    }
    for (std::uint8_t& channel : emitter.color)
        channel = in.u8();
    emitter.origin.x = in.f32();
    emitter.origin.y = in.f32();
    emitter.origin.z = in.f32();
    emitter.floatC = in.f32();
    emitter.intD = in.i32();
    emitter.flag = in.u8();
    emitter.floatD = in.f32();
    if (version >= 3)
        emitter.floatE = in.f32();
    if (version >= 4)
        emitter.floatF = in.f32();
    if (version >= 6)
        emitter.intE = in.i32();
    return emitter;
}

EffectGroupSet ReadOriginalKeff(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 4)
        RaiseKeff("Truncated .Keff file");
    KeffCursor in{bytes};
    EffectGroupSet set;
    set.version = in.u32();
    for (std::uint16_t& part : set.timestamp)
        part = in.u16();
    set.groupCount = in.i32();
    std::int32_t groupsRead = 0;
    // One number is read for each slot until enough groups are found: the slot's own index
    // announces a group, another value leaves the slot empty. With a groupCount of 1 and the
    // numbers -1, -1, 2, slots 0 and 1 stay empty and slot 2 is filled. Reading stops there, and
    // bytes behind it are ignored.
    for (std::size_t slot = 0; groupsRead < set.groupCount && slot < kEffectGroupSlotCount; ++slot)
    {
        if (in.i32() != static_cast<std::int32_t>(slot))
            continue;
        const std::int32_t count = in.i32();
        // A count of 0 or below passes and adds no emitters, yet the slot is still marked present
        // and counts as a group read.
        if (count > static_cast<std::int32_t>(kEffectGroupMaxEmitters))
            RaiseKeff("A .Keff group has more than 10 effects");
        EffectGroupSlot& group = set.slots[slot];
        for (std::int32_t i = 0; i < count; ++i)
            group.emitters.push_back(ReadKeffEmitter(in, set.version));
        group.groupNumber = static_cast<std::int32_t>(slot);
        group.present = true;
        ++groupsRead;
    }
    return set;
}

} // namespace

// ---- 3DE --------------------------------------------------------------------------------

EffectMesh ReadEffectMesh(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NVFX"))
        return ReadCookedEffectMesh(bytes);
    return ReadOriginalEffectMesh(bytes);
}

// Hands the tag and one reader for each form to the shared loader, so the original reader is named
// directly here instead of through ReadEffectMesh.
EffectMesh LoadEffectMesh(const GameData& data, std::u16string_view path)
{
    return LoadCookedOrOriginal(data, path, "NVFX", [](auto bytes) { return ReadCookedEffectMesh(bytes); },
                                [](auto bytes) { return ReadOriginalEffectMesh(bytes); });
}

// ---- EFT --------------------------------------------------------------------------------

std::int32_t ReadEftCount(EftCursor& cursor, std::size_t smallestItemSize)
{
    // Read before left is measured, so the count's own 4 bytes are not taken for item data.
    // smallestItemSize must not be 0, and a value above the true smallest size would refuse valid
    // files.
    const std::int32_t count = EftI32(cursor);
    const std::size_t left = cursor.bytes.size() - cursor.offset;
    if (count < 0 || static_cast<std::size_t>(count) > left / smallestItemSize)
        RaiseEft("Invalid EFT count");
    return count;
}

EffectLibrary ReadEftEffect(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NVFX"))
        return ReadCookedEffect(bytes);
    return ReadOriginalEft(bytes);
}

// Replaces the file name of the library path with the folder 3DE: Effect\a.eft gives Effect\3DE,
// a.eft gives 3DE, and C:\a.eft gives C:\3DE.
std::u16string EffectMeshFolder(std::u16string_view libraryPath)
{
    // The root (a leading separator or a drive) is never cut off.
    std::size_t root = 0;
    if (libraryPath.size() >= 2 && libraryPath[1] == u':')
        root = 2;
    while (root < libraryPath.size() && IsEffectPathSeparator(libraryPath[root]))
        ++root;
    // Ends up at the last separator behind the root, or stays at the root if there is none. For a
    // doubled separator it is the second one, so the loop further down strips the first from the
    // end of the folder.
    std::size_t cut = root;
    for (std::size_t i = root; i < libraryPath.size(); ++i)
        if (IsEffectPathSeparator(libraryPath[i]))
            cut = i;
    std::u16string folder(libraryPath.substr(0, cut));
    while (folder.size() > root && IsEffectPathSeparator(folder.back()))
        folder.pop_back();
    if (folder.empty())
        return u"3DE";
    if (!IsEffectPathSeparator(folder.back()))
        folder += u'\\';
    return folder + u"3DE";
}

std::u16string EffectMeshPath(std::u16string_view meshFolder, std::string_view meshName)
{
    // Names are bytes of the file system's code page.
    const std::u16string name = platform::MultiByteToWideChar(platform::kCpAcp, 0, meshName);
    // An empty folder has to leave here, since path.back() below needs at least one character.
    if (IsAbsoluteEffectName(name) || meshFolder.empty())
        return name;
    std::u16string path(meshFolder);
    if (path.back() != u'\\')
        path += u'\\';
    return path + name;
}

// Errors in the library itself reach the caller, while errors in its meshes do not: the try block
// sits inside the loop, so one bad mesh costs only its own slot.
EffectLibrary LoadEftEffect(const GameData& data, std::u16string_view path)
{
    EffectLibrary library = LoadCookedOrOriginal(
        data, path, "NVFX", [](auto bytes) { return ReadCookedEffect(bytes); },
        [](auto bytes) { return ReadOriginalEft(bytes); });
    const std::u16string folder = EffectMeshFolder(path);
    library.meshes.clear();
    library.meshes.reserve(library.meshNames.size());
    for (const std::string& name : library.meshNames)
    {
        std::shared_ptr<EffectMesh> mesh;
        try
        {
            const std::u16string meshPath = EffectMeshPath(folder, name);
            // A name that is absolute or climbs out of the game data is refused here, whatever
            // the source behind the game data would do with it.
            ValidateAssetPath(meshPath);
            mesh = std::make_shared<EffectMesh>(LoadEffectMesh(data, meshPath));
        }
        catch (const std::exception&)
        {
            mesh.reset();
        }
        // Pushed after a failure as well, as a null pointer, so that meshes[i] stays the mesh of
        // meshNames[i].
        library.meshes.push_back(std::move(mesh));
    }
    return library;
}

// ---- .Keff ------------------------------------------------------------------------------

EffectGroupSet ReadEffectGroups(std::span<const std::uint8_t> bytes)
{
    if (CookedBlob::hasTag(bytes, "NVFX"))
        return ReadCookedEffectGroupSet(bytes);
    return ReadOriginalKeff(bytes);
}

// Prefers the cooked file if one exists. Only finding and reading the bytes is covered by the
// catch; decoding happens after it, so a damaged file throws, whereas an unreadable one gives an
// empty set.
EffectGroupSet LoadEffectFile(const GameData& data, std::u16string_view name)
{
    const std::u16string path = u"Effect\\" + std::u16string(name);
    std::vector<std::uint8_t> bytes;
    const std::u16string cooked = GameData::cookedAssetPath(path);
    bool isCooked = false;
    try
    {
        if (!cooked.empty() && data.exists(cooked))
        {
            bytes = data.read(cooked);
            isCooked = true;
        }
        else
        {
            bytes = data.read(path);
        }
    }
    catch (const std::exception&)
    {
        // A client without this file still runs, without these effects.
        return EffectGroupSet{};
    }
    // Bytes from the original path still go through the tag test, so cooked content stored under
    // the original name is decoded, too.
    return isCooked ? ReadCookedEffectGroupSet(bytes) : ReadEffectGroups(bytes);
}

// Reads Effect\Weapon.Keff. As with the two loaders below, an empty result can mean that the file
// could not be read.
EffectGroupSet LoadWeaponEffects(const GameData& data)
{
    return LoadEffectFile(data, u"Weapon.Keff");
}

EffectGroupSet LoadWeatherEffects(const GameData& data)
{
    return LoadEffectFile(data, u"Weather.Keff");
}

EffectGroupSet LoadEventEffects(const GameData& data)
{
    return LoadEffectFile(data, u"EventEffect.Keff");
}

} // namespace native
