/*
 * Sets up a device with one queue, allocator, command list and fence, and runs recorded work
 * synchronously. Tests record on the open `list`; runAndWait submits it, waits on the fence
 * through waitIdle and opens it again. readTexture uses the same path, so it also submits whatever
 * was recorded before it. Failed steps surface as exceptions.
 */
#include "platform/gpu/test_gpu.h"

#include <cstring>
#include <stdexcept>

namespace platform::gpu
{
namespace
{

void Check(HRESULT hr, const char* step)
{
    if (Failed(hr))
        throw std::runtime_error(std::string(step) + " failed");
}

} // namespace

TestGpu::TestGpu()
{
    Check(CreateFactory(kCreateFactoryDebug, factory), "CreateFactory");
    Check(factory->enumWarpAdapter(adapter), "EnumWarpAdapter");
    Check(factory->createDevice(*adapter, device), "CreateDevice");
    Check(device->createCommandQueue(CommandListType::Direct, queue), "CreateCommandQueue");
    Check(device->createCommandAllocator(CommandListType::Direct, allocator), "CreateCommandAllocator");
    Check(device->createCommandList(CommandListType::Direct, *allocator, list), "CreateCommandList");
    Check(device->createFence(0, fence), "CreateFence");
    event = CreateEvent();
}

// The value is raised before each signal, so every wait has a number of its own: the fence starts
// at 0 and the first wait is for 1.
void TestGpu::waitIdle()
{
    Check(queue->signal(*fence, ++fenceValue), "Signal");
    Check(fence->setEventOnCompletion(fenceValue, *event), "SetEventOnCompletion");
    if (!event->wait(std::chrono::milliseconds(-1)))
        throw std::runtime_error("Fence wait failed");
}

// The order matters: a list must be closed to be executed, and the allocator may be reset only
// once the queue has finished with its commands. The reopened list has no pipeline, so callers set
// their state again.
void TestGpu::runAndWait()
{
    Check(list->close(), "Close");
    CommandList* lists[] = {list.get()};
    Check(queue->executeCommandLists(1, lists), "ExecuteCommandLists");
    waitIdle();
    Check(allocator->reset(), "Reset allocator");
    Check(list->reset(*allocator, nullptr), "Reset list");
}

std::vector<std::string> TestGpu::validationMessages() const
{
    std::vector<std::string> texts;
    InfoQueue* q = device->infoQueue();
    // Without an info queue the loop never runs and the result is empty.
    for (std::uint64_t i = 0; q && i < q->numStoredMessages(); ++i)
    {
        DebugMessage m;
        if (!Failed(q->getMessage(i, m)) && m.severity <= MessageSeverity::Warning)
            texts.push_back(m.description);
    }
    return texts;
}

std::unique_ptr<Resource> TestGpu::buffer(HeapType heap, std::uint64_t size, std::uint32_t state)
{
    std::unique_ptr<Resource> r;
    Check(device->createCommittedResource(heap, ResourceDesc::Buffer(size), state, nullptr, r),
          "Create buffer");
    return r;
}

std::vector<std::uint8_t> TestGpu::readTexture(Resource& texture, std::uint32_t state, std::uint32_t subresource)
{
    const ResourceDesc& desc = texture.desc();
    PlacedSubresourceFootprint footprint;
    std::uint32_t rows = 0;
    std::uint64_t rowSize = 0, total = 0;
    GetCopyableFootprints(desc, subresource, 1, 0, &footprint, &rows, &rowSize, &total);
    auto readback = buffer(HeapType::Readback, total, kStateCopyDest);
    list->transition(texture, state, kStateCopySource);
    // The copy needs the texture in the copy-source state; the second transition restores the
    // caller's state within the same submission.
    list->copyTextureRegion(TextureCopyLocation::Placed(readback.get(), footprint), 0, 0, 0,
                            TextureCopyLocation::Subresource(&texture, subresource));
    list->transition(texture, kStateCopySource, state);
    runAndWait();
    void* data = nullptr;
    Range all{0, static_cast<std::size_t>(total)};
    Check(readback->map(0, &all, &data), "Map readback");
    std::vector<std::uint8_t> pixels(rowSize * rows);
    // Rows in the buffer lie `rowPitch` apart, which may exceed their data. With 40-byte rows and
    // a pitch of 256, row 2 is read at 512 and written at 80.
    for (std::uint32_t y = 0; y < rows; ++y)
        std::memcpy(pixels.data() + y * rowSize,
                    static_cast<std::uint8_t*>(data) + y * footprint.footprint.rowPitch, rowSize);
    // The empty range tells unmap that the CPU wrote nothing.
    Range none{};
    readback->unmap(0, &none);
    return pixels;
}

} // namespace platform::gpu
