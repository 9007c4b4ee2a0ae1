#pragma once
// Fakes shared by the pass tests: upload buffers that keep their bytes in memory, descriptor
// heaps at fixed addresses, empty query heaps and root signatures, a two-mesh character, a
// pipeline table whose states carry their slot names, a recording list that names pipelines,
// tables and root views in its log, and motion hooks that log the motion changes into it.

#include "client/render/local_character_pass.h"
#include "client/render/login_pipelines.h"
#include "client/render/recording_command_list.h"
#include "client/render/world_rendering_hooks.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace native::test
{

class FakeBuffer final : public platform::gpu::Resource
{
  public:
    explicit FakeBuffer(std::uint64_t size, platform::gpu::GpuVirtualAddress address = 0x10000)
        : bytes(static_cast<std::size_t>(size)), address_(address)
    {
        desc_.width = size;
    }
    std::vector<std::uint8_t> bytes;
    int maps = 0;
    bool open = false;
    platform::gpu::HRESULT mapResult = platform::gpu::kOk;

    const platform::gpu::ResourceDesc& desc() const override { return desc_; }
    platform::gpu::HRESULT map(std::uint32_t, const platform::gpu::Range*, void** data) override
    {
        if (mapResult < 0)
            return mapResult;
        ++maps;
        open = true;
        *data = bytes.data();
        return platform::gpu::kOk;
    }
    void unmap(std::uint32_t, const platform::gpu::Range*) override { open = false; }
    platform::gpu::GpuVirtualAddress gpuVirtualAddress() const override { return address_; }

  private:
    platform::gpu::ResourceDesc desc_;
    platform::gpu::GpuVirtualAddress address_;
};

class FakeHeap final : public platform::gpu::DescriptorHeap
{
  public:
    explicit FakeHeap(std::uint64_t gpuBase) : base_(gpuBase) {}
    const platform::gpu::DescriptorHeapDesc& desc() const override { return desc_; }
    platform::gpu::CpuDescriptorHandle cpuStart() const override
    {
        return {static_cast<std::uintptr_t>(base_)};
    }
    platform::gpu::GpuDescriptorHandle gpuStart() const override { return {base_}; }

  private:
    platform::gpu::DescriptorHeapDesc desc_;
    std::uint64_t base_;
};

struct NamedPipeline final : platform::gpu::PipelineState
{
    explicit NamedPipeline(std::string n) : name(std::move(n)) {}
    std::string name;
};

inline const char* const kPipelineNames[kLoginPipelineCount] = {"scene",
                                                                "culledScene",
                                                                "diffuse",
                                                                "culledDiffuse",
                                                                "lightmap",
                                                                "culledLightmap",
                                                                "firstTerrain",
                                                                "blendedTerrain",
                                                                "overlay",
                                                                "additiveOverlay",
                                                                "skyCloud",
                                                                "skyDome",
                                                                "actorName",
                                                                "portrait",
                                                                "minimap",
                                                                "skin",
                                                                "reflectionSkin",
                                                                "invisibleSkin",
                                                                "invisibleReflectionSkin",
                                                                "animatedBlend",
                                                                "alphaTested",
                                                                "culledWorldObject",
                                                                "lit",
                                                                "culledLit",
                                                                "litAnimatedBlend",
                                                                "cloak",
                                                                "projectedShadow",
                                                                "water",
                                                                "waterOcclusion",
                                                                "silhouette",
                                                                "smoothOverlay",
                                                                "pointOverlay",
                                                                "instancedBlend",
                                                                "instancedSkin",
                                                                "interface"};

inline LoginPipelineTable NamedPipelineTable()
{
    LoginPipelineTable table;
    for (std::size_t i = 0; i < kLoginPipelineCount; ++i)
        table[i] = std::make_unique<NamedPipeline>(kPipelineNames[i]);
    return table;
}

struct FakeQueries final : platform::gpu::QueryHeap
{
};

struct FakeRootSignature final : platform::gpu::RootSignature
{
};

// A character of one opaque (pass 0) and one translucent (pass 1) mesh of 10 and 11 indices,
// both shown without a helmet, with in-memory palette buffers.
inline void FillCharacter(UploadedCharacterModel& character, std::uint32_t id)
{
    character.characterId = id;
    for (std::uint8_t pass : {0, 1})
    {
        CharacterMesh mesh;
        mesh.pass = pass;
        mesh.indexCount = 10u + pass;
        for (auto& buffer : mesh.paletteBuffers)
            buffer = std::make_unique<FakeBuffer>(64);
        character.model.meshes.push_back(std::move(mesh));
    }
    character.model.visibleWithoutHelmet = {true, true};
}

// Logs "pipeline <name>", "table <n> <heap base>+<slot>" (descriptor increment 1), "palette <address>".
class NamingCommandList : public RecordingCommandList
{
  public:
    std::map<std::uint64_t, std::string> heapNames; // gpu base -> name
    void setPipelineState(platform::gpu::PipelineState& pipeline) override
    {
        log("pipeline " + static_cast<NamedPipeline&>(pipeline).name);
    }
    void setGraphicsRootDescriptorTable(std::uint32_t parameter,
                                        platform::gpu::GpuDescriptorHandle base) override
    {
        log("table " + std::to_string(parameter) + " " + describe(base.ptr));
    }
    void setGraphicsRootShaderResourceView(std::uint32_t parameter,
                                           platform::gpu::GpuVirtualAddress address) override
    {
        log("view " + std::to_string(parameter) + " " + std::to_string(address));
    }

    // The calls whose text starts with prefix, in order.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& call : calls)
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
        return out;
    }
    std::size_t count(const std::string& prefix) const { return only(prefix).size(); }

  private:
    std::string describe(std::uint64_t ptr) const
    {
        // The heap whose base is the largest one not above ptr.
        const std::pair<const std::uint64_t, std::string>* best = nullptr;
        for (const auto& entry : heapNames)
            if (entry.first <= ptr)
                best = &entry;
        if (best == nullptr)
            return std::to_string(ptr);
        return best->second + "+" + std::to_string(ptr - best->first);
    }
};

// The set-up the pass fixtures start from: the named pipeline table, a scene heap at 0x100000
// that counts as bound (descriptor increment 1), and a list that names that heap "main".
struct MainHeapFixture
{
    LoginPipelineTable pipelines = NamedPipelineTable();
    FakeHeap heap{0x100000};
    SceneDescriptorState descriptors;
    NamingCommandList list;

    MainHeapFixture()
    {
        descriptors.sceneHeap = &heap;
        descriptors.descriptorIncrement = 1;
        descriptors.lastBoundHeap = &heap;
        list.heapNames = {{0x100000, "main"}};
    }
};

// Motion hooks over a model that has exactly the given motions; they log "idle <id>",
// "pending <id>" and "store <id>" into the list, choose the given locomotion motion and turn
// every sit or stand into sitMotion.
class LoggingMotion : public CharacterMotionHooks
{
  public:
    LoggingMotion(NamingCommandList& list, std::set<std::uint32_t> modelMotions, std::uint32_t locomotion)
        : motions(std::move(modelMotions)), list_(list), locomotion_(locomotion)
    {
    }
    std::set<std::uint32_t> motions;
    std::uint32_t sitMotion = 40;

    bool hasMotion(const UploadedCharacterModel&, std::uint32_t motion) override
    {
        return motions.count(motion) != 0;
    }
    void resetToIdleMotion(LocalMotionState& s, std::uint32_t motion) override
    {
        list_.log("idle " + std::to_string(motion));
        CharacterMotionHooks::resetToIdleMotion(s, motion);
    }
    void setPendingMotion(LocalMotionState& s, std::uint32_t motion) override
    {
        list_.log("pending " + std::to_string(motion));
        CharacterMotionHooks::setPendingMotion(s, motion);
    }
    void storeMotion(LocalMotionState& s, std::uint32_t motion) override
    {
        list_.log("store " + std::to_string(motion));
        CharacterMotionHooks::storeMotion(s, motion);
    }
    std::uint32_t sitStandMotion(LocalMotionState&, std::uint8_t) override { return sitMotion; }
    std::uint32_t chooseLocomotionMotion(const UiLocalPlayer&, std::uint32_t, std::optional<std::uint32_t>,
                                         bool) override
    {
        return locomotion_;
    }

  private:
    NamingCommandList& list_;
    std::uint32_t locomotion_;
};

} // namespace native::test
