#pragma once
// GPU data that a submitted frame may still read is not released when the game replaces it:
// it waits in a retire list, tagged with the renderer's frame number, until four later frames
// of that renderer have begun (the frame loop keeps at most three in flight).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace native
{

inline constexpr std::uint64_t kRetireFrameDelay = 4;

class RetireList
{
  public:
    // Moves the record into a shared holder tagged with the current frame number.
    template <typename T> void retire(std::uint64_t frameNumber, T&& record)
    {
        entries_.push_back(Entry{frameNumber, std::make_shared<std::decay_t<T>>(std::forward<T>(record))});
    }
    // Keeps an already shared object alive (one more owner) until its frame has passed.
    void retireShared(std::uint64_t frameNumber, std::shared_ptr<void> holder)
    {
        entries_.push_back(Entry{frameNumber, std::move(holder)});
    }

    // At the start of a frame: drops, in order, every entry with tag + 4 <= frame number.
    void releaseCompleted(std::uint64_t frameNumber)
    {
        std::erase_if(entries_, [frameNumber](const Entry& e)
                      { return e.frameNumber + kRetireFrameDelay <= frameNumber; });
    }
    // Only after the queue has been drained.
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry
    {
        std::uint64_t frameNumber = 0;
        std::shared_ptr<void> holder;
    };
    std::vector<Entry> entries_;
};

// A model map keyed by entity id whose entries carry their resident byte size: eviction
// subtracts it from the resident total and retires the entry.
template <typename Map>
void EvictModel(RetireList& list, std::uint64_t frameNumber, Map& models, typename Map::key_type id,
                std::uint64_t& residentBytes)
{
    auto found = models.find(id);
    if (found == models.end())
        return;
    residentBytes -= found->second.byteSize;
    list.retire(frameNumber, std::move(found->second));
    models.erase(found);
}

} // namespace native
