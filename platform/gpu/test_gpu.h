#pragma once
// A device on the software adapter with the validation layers on, for the GPU tests of every
// library (the tests run headless on lavapipe). Not used by the programs.

#include "platform/gpu/gpu.h"

#include <string>
#include <vector>

namespace platform::gpu
{

struct TestGpu
{
    std::unique_ptr<Factory> factory;
    std::unique_ptr<Adapter> adapter;
    std::unique_ptr<Device> device;
    std::unique_ptr<CommandQueue> queue;
    std::unique_ptr<CommandAllocator> allocator;
    std::unique_ptr<CommandList> list;
    std::unique_ptr<Fence> fence;
    std::unique_ptr<Event> event;
    std::uint64_t fenceValue = 0;

    // Throws std::runtime_error naming the step that failed.
    TestGpu();

    // Closes the list, runs it, waits for the queue, and reopens the list.
    void runAndWait();
    void waitIdle();
    // Validation errors and warnings stored so far.
    std::vector<std::string> validationMessages() const;

    std::unique_ptr<Resource> buffer(HeapType heap, std::uint64_t size, std::uint32_t state);
    // Reads one subresource of a 2D texture (in the given state, returned to it) as tightly
    // packed rows.
    std::vector<std::uint8_t> readTexture(Resource& texture, std::uint32_t state, std::uint32_t subresource = 0);
};

} // namespace platform::gpu
