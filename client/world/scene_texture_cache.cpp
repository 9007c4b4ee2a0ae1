/*
 * Turns texture paths into indices of a scene's texture list. A lookup first asks the index map;
 * on a miss the loader takes an outcome decoded earlier or reads the file, and the table charges
 * the bytes and appends the image. The lookups share this path and differ in which failures they
 * absorb and whether they remember them. PrefetchSceneTextures can fill the loader's map
 * beforehand on several threads; the other functions change shared state without a lock and belong
 * on one thread at a time.
 */
#include "client/world/scene_texture_cache.h"

#include "client/data/game_data.h"
#include "client/world/compiled_texture.h"
#include "client/foundation/game_text.h"
#include "client/world/texture_decode.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace native
{
namespace
{

// Both separators count as the same, so a path written with either finds the same map entry.
bool IsTexturePathSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// The next element of a path from position at (separators skipped); empty at the end.
std::u16string_view NextElement(std::u16string_view path, std::size_t& at)
{
    // Skipping whole runs makes leading, doubled and trailing separators vanish: "a//b/" yields a,
    // b and then the empty element that marks the end.
    while (at < path.size() && IsTexturePathSeparator(path[at]))
    {
        ++at;
    }
    const std::size_t start = at;
    while (at < path.size() && !IsTexturePathSeparator(path[at]))
    {
        ++at;
    }
    return path.substr(start, at - start);
}

bool StartsWithDds(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0;
}

// The writes go through a volatile pointer because the buffer is freed soon after, and a compiler
// could otherwise drop them as dead stores.
void Zero(std::vector<std::uint8_t>& bytes)
{
    volatile std::uint8_t* data = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        data[i] = 0;
    }
}

// Reads and decodes one texture file; the DDS hint is the file's own signature, or the
// caller's expectation for a file too short to carry one.
TextureImage ReadAndDecode(const GameData& gameData, const std::u16string& path, bool expectDds)
{
    std::vector<std::uint8_t> bytes = gameData.read(path);
    // From four bytes on, the content decides and the hint is ignored. The result picks the
    // decoder and also whether a mip chain is built.
    const bool isDds = bytes.size() >= 4 ? StartsWithDds(bytes) : expectDds;
    try
    {
        TextureImage image = DecodeLoginTexture(bytes, isDds);
        Zero(bytes);
        return isDds ? BuildMipChain(std::move(image)) : image;
    }
    catch (...)
    {
        // The file's bytes are wiped on the failure path too, before the error goes on to the
        // caller.
        Zero(bytes);
        throw;
    }
}

} // namespace

// Compares element by element, and the path that ends first sorts first; two that end together are
// equal. Thus "a\z" comes before "a.b", as a is less than a.b, while a plain string comparison
// would put the backslash after the dot.
bool ScenePathLess::operator()(std::u16string_view left, std::u16string_view right) const
{
    std::size_t l = 0;
    std::size_t r = 0;
    while (true)
    {
        const std::u16string_view a = NextElement(left, l);
        const std::u16string_view b = NextElement(right, r);
        if (a.empty() || b.empty())
        {
            return a.empty() && !b.empty();
        }
        if (a != b)
        {
            // Code units are compared as they are, so paths that differ in case are different
            // keys.
            return a < b;
        }
    }
}

std::uint64_t TextureByteSize(const TextureImage& image)
{
    std::uint64_t size = image.base.bytes.size();
    for (const TextureMip& mip : image.mips)
    {
        size += mip.bytes.size();
    }
    return size;
}

std::uint32_t SceneTextureTable::add(const std::u16string& path, TextureImage image)
{
    // Charged before the check and not taken back. With 90 of 100 bytes used, an image of 20
    // leaves the counter at 110, and later additions throw as well while the budget stays the
    // same.
    bytesUsed += TextureByteSize(image);
    if (bytesUsed > budget)
    {
        throw std::runtime_error("Scene texture memory budget exceeded: " + WideToUtf8(path));
    }
    const auto index = static_cast<std::uint32_t>(scene.textures.size());
    // emplace leaves an existing entry alone, so adding a path again appends a second image while
    // lookups keep finding the first. The names and textures grow together and share one index.
    indices.emplace(path, index);
    scene.textureNames.push_back(path);
    scene.textures.push_back(std::move(image));
    return index;
}

TextureImage SceneTextureLoader::load(const std::u16string& path, bool expectDds)
{
    // The prefetch decodes with the DDS hint set, so its outcomes serve only callers that give the
    // same hint.
    if (expectDds)
    {
        if (const auto it = predecoded.find(path); it != predecoded.end())
        {
            PredecodedTexture outcome = std::move(it->second);
            // Each outcome is handed out once and is erased even when it is a failure. It has to
            // be moved out first, since erasing destroys the map's element.
            predecoded.erase(it);
            if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
            {
                std::rethrow_exception(*failure);
            }
            return std::move(std::get<TextureImage>(outcome));
        }
    }
    return ReadAndDecode(gameData, path, expectDds);
}

// One hardware thread is left for the caller, which decodes too. 20 paths on 8 threads give min(7,
// 20 / 8) = 2 workers; a thread count of 0, meaning unknown, gives none.
unsigned PrefetchWorkerCount(std::size_t distinctPaths, unsigned hardwareThreads)
{
    const unsigned spare = hardwareThreads < 2 ? 0 : hardwareThreads - 1;
    return static_cast<unsigned>(std::min<std::size_t>(spare, distinctPaths / 8));
}

PredecodedTextures PrefetchSceneTextures(const GameData& gameData, const std::vector<std::u16string>& paths)
{
    return PrefetchSceneTextures(gameData, paths, std::thread::hardware_concurrency());
}

PredecodedTextures PrefetchSceneTextures(const GameData& gameData, const std::vector<std::u16string>& paths,
                                         unsigned hardwareThreads)
{
    // Keeps the first spelling of each path, in the order given.
    std::vector<std::u16string> distinct;
    {
        std::set<std::u16string, ScenePathLess> seen;
        for (const std::u16string& path : paths)
        {
            if (seen.insert(path).second)
            {
                distinct.push_back(path);
            }
        }
    }
    // Sized once and never resized while threads run. The counter hands out each position once, so
    // each slot has a single writer and needs no lock.
    std::vector<PredecodedTexture> slots(distinct.size());
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        while (true)
        {
            const std::size_t position = next.fetch_add(1);
            if (position >= distinct.size())
            {
                return;
            }
            try
            {
                slots[position] = ReadAndDecode(gameData, distinct[position], true);
            }
            catch (...)
            {
                // An exception leaving a thread's function would end the process, so it is stored
                // and rethrown when the loader takes this path.
                slots[position] = std::current_exception();
            }
        }
    };
    // Declared after the slots, the counter and the worker, so that on an early exit the threads
    // are joined before what they use is destroyed.
    std::vector<std::jthread> workers;
    const unsigned count = PrefetchWorkerCount(distinct.size(), hardwareThreads);
    for (unsigned i = 0; i < count; ++i)
    {
        try
        {
            workers.emplace_back(worker);
        }
        catch (const std::system_error&)
        {
            break; // the threads already started and this one share the rest
        }
    }
    // The calling thread works through the same counter, so the job also completes with no workers
    // at all.
    worker();
    // The slots may be moved from only after this point; joining also makes the workers' writes
    // visible here.
    workers.clear(); // joins

    PredecodedTextures result;
    for (std::size_t i = 0; i < distinct.size(); ++i)
    {
        result.emplace(std::move(distinct[i]), std::move(slots[i]));
    }
    return result;
}

void LogLoadFailure(WorldScene& scene, std::u16string_view path, std::string_view reason)
{
    scene.diagnostics.push_back("Load False " + WideToUtf8(path) + ": " + std::string(reason));
}

// A failure is not remembered: asking again reads the file and logs again. Adding to the table
// happens outside the try block, so an exceeded budget is thrown on to the caller.
std::optional<std::uint32_t> LoadSceneTexture(SceneTextureCache& cache, const std::u16string& path, bool expectDds)
{
    if (const auto it = cache.indices.find(path); it != cache.indices.end())
    {
        return it->second;
    }
    TextureImage image;
    try
    {
        image = cache.loader.load(path, expectDds);
    }
    catch (const std::runtime_error& error)
    {
        LogLoadFailure(cache.scene, path, error.what());
        return std::nullopt;
    }
    return cache.table.add(path, std::move(image));
}

std::uint32_t AcquireSceneTexture(SceneTextureTable& table, SceneTextureIndexMap& indices, SceneTextureLoader& loader,
                                  const std::u16string& path, bool expectDds)
{
    if (const auto it = indices.find(path); it != indices.end())
    {
        return it->second;
    }
    return table.add(path, loader.load(path, expectDds));
}

// A successful probe leaves the texture in the table, so acquiring it later is a map hit. A
// failure is not logged.
bool ProbeSceneTexture(SceneTextureTable& table, SceneTextureIndexMap& indices, SceneTextureLoader& loader,
                       const std::u16string& path)
{
    try
    {
        AcquireSceneTexture(table, indices, loader, path, false);
        return true;
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

std::uint32_t AcquireSceneTextureOrBlank(SceneTextureCache& cache, const std::u16string& path, bool expectDds)
{
    if (const auto it = cache.indices.find(path); it != cache.indices.end())
    {
        return it->second;
    }
    try
    {
        // The addition is inside the try block here. If the budget is exceeded, that is logged,
        // and adding the blank below then throws, because the counter is still over.
        return cache.table.add(path, cache.loader.load(path, expectDds));
    }
    catch (const std::runtime_error& error)
    {
        LogLoadFailure(cache.scene, path, error.what());
    }
    // The blank is stored under the requested path, so the next request finds it without another
    // read or log line.
    return cache.table.add(path, MakeInterfaceSpriteTexture(1, 1));
}

std::optional<std::uint32_t> AcquireEntityTexture(SceneTextureCache& cache, std::set<std::u16string>& failed,
                                                  const std::u16string& path)
{
    if (const auto it = cache.indices.find(path); it != cache.indices.end())
    {
        return it->second;
    }
    // The caller owns this set and has to pass the same one each time for a failed path to be read
    // and logged only once.
    if (failed.contains(path))
    {
        return std::nullopt;
    }
    TextureImage image;
    try
    {
        // The loader returns a file without the DDS signature at a single level, so the chain is
        // requested here for such files too.
        image = BuildMipChain(cache.loader.load(path, true));
    }
    catch (const std::runtime_error& error)
    {
        failed.insert(path);
        LogLoadFailure(cache.scene, path, error.what());
        return std::nullopt;
    }
    return cache.table.add(path, std::move(image));
}

TextureImage WhitePlaceholderTexture()
{
    TextureImage image;
    image.width = 1;
    image.height = 1;
    image.format = platform::gpu::Format::B8G8R8A8Unorm;
    image.base.rowBytes = 4;
    image.base.rowCount = 1;
    image.base.bytes = {0xFF, 0xFF, 0xFF, 0xFF};
    return image;
}

std::uint32_t WhiteSceneTexture(WhiteTextureCache& white, SceneTextureTable& table)
{
    // A separate flag is needed because 0 is a valid index. It is set after the addition, so a
    // throw leaves the texture unmade.
    if (!white.made)
    {
        white.index = table.add(u"", WhitePlaceholderTexture());
        white.made = true;
    }
    return white.index;
}

} // namespace native
