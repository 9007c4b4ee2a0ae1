#pragma once
// An allocator whose value-initialising construction leaves the element unset (plain values are
// default-initialised, not zeroed): for lists that grow by resize and are then written in full in
// place, where zeroing the new room first would cost as much again as writing it.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace native
{

template <typename T> struct UnsetRoomAllocator : std::allocator<T>
{
    using value_type = T;
    template <typename U> struct rebind
    {
        using other = UnsetRoomAllocator<U>;
    };
    UnsetRoomAllocator() = default;
    template <typename U> UnsetRoomAllocator(const UnsetRoomAllocator<U>&) noexcept {}
    template <typename U> void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

} // namespace native
