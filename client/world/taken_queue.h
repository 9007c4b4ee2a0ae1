#pragma once
// The entries of a queue another thread fills, taken out for one pass over them. They are
// swapped into room the taker keeps from pass to pass, and the queue is left with that room,
// emptied: while the queues stay small a frame that takes them allocates nothing, where a new
// std::deque would allocate its map and its first block each time. The entries are dropped
// when the pass ends; the room stays. A pass that ended early (a throw) leaves nothing behind:
// its entries go with it.

#include <utility>

namespace native
{

template <class Queue> class TakenQueue
{
  public:
    // Takes every entry of `source` (under the lock that guards it) into `room`.
    TakenQueue(Queue& room, Queue& source) : room_(room)
    {
        room_.clear();
        room_.swap(source);
    }
    ~TakenQueue() { room_.clear(); }
    TakenQueue(const TakenQueue&) = delete;
    TakenQueue& operator=(const TakenQueue&) = delete;

    auto begin() { return room_.begin(); }
    auto end() { return room_.end(); }
    bool empty() const { return room_.empty(); }
    auto size() const { return room_.size(); }
    Queue& entries() { return room_; }

  private:
    Queue& room_;
};

} // namespace native
