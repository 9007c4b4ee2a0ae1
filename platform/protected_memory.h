#pragma once
// CryptProtectMemory / CryptUnprotectMemory with same-process scope, and SecureZeroMemory.
// The data is encrypted in place with AES-256-CBC under a random key and IV made once per
// process and kept in one locked page (never swapped, left out of core dumps). Only this
// process can turn the bytes back.

#include <cstddef>

namespace platform
{

// The block size callers must pad to (CRYPTPROTECTMEMORY_BLOCK_SIZE).
inline constexpr std::size_t kProtectMemoryBlockSize = 16;

// Encrypt or decrypt size bytes in place; size must be a non-zero multiple of
// kProtectMemoryBlockSize. False on failure with the last error set (invalid parameter for
// a bad size, not enough memory when the key page cannot be locked, general failure when the
// cipher fails); the data is then unchanged.
bool CryptProtectMemory(void* data, std::size_t size);
bool CryptUnprotectMemory(void* data, std::size_t size);

// Zeroes memory in a way the compiler may not drop as a dead store.
void SecureZeroMemory(void* data, std::size_t size);

} // namespace platform
