/*
 * Encrypts and decrypts caller memory in place with a key that is made on first use and then
 * shared by all calls. Both directions go through Crypt, which checks the size, fetches the key
 * page, runs the cipher into a scratch buffer and copies the result back only after the cipher
 * steps have worked. The scratch buffer is wiped before the return, since after a decryption it
 * holds plain text.
 */
#include "platform/protected_memory.h"

#include "platform/crypto.h"
#include "platform/errors.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <span>
#include <sys/mman.h>
#include <unistd.h>

namespace platform
{
namespace
{

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kIvSize = 16;

// The process key and IV live in one page of their own that is locked in memory for the
// whole life of the process; the page is never unmapped, so no copy is left behind.
struct ProcessKey
{
    // Set only once the page is locked and filled, so null means that the setup failed and failure
    // says why.
    std::uint8_t* page = nullptr;
    std::uint32_t failure = kErrorSuccess;
};

// call_once runs the setup a single time even when several threads arrive together. A failure is
// kept too: later calls report the same error and do not try again.
const ProcessKey& TheProcessKey()
{
    static ProcessKey key;
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       const long pageSize = sysconf(_SC_PAGESIZE);
                       const std::size_t size = pageSize > 0 ? static_cast<std::size_t>(pageSize) : 4096;
                       void* page =
                           mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                       if (page == MAP_FAILED)
                       {
                           key.failure = kErrorNotEnoughMemory;
                           return;
                       }
                       if (mlock(page, size) != 0)
                       {
                           munmap(page, size);
                           key.failure = kErrorNotEnoughMemory;
                           return;
                       }
                       madvise(page, size, MADV_DONTDUMP);
                       auto* bytes = static_cast<std::uint8_t*>(page);
                       if (!RandomBytes(std::span<std::uint8_t>(bytes, kKeySize + kIvSize)))
                       {
                           SecureZeroMemory(bytes, size);
                           munlock(page, size);
                           munmap(page, size);
                           key.failure = kErrorGenFailure;
                           return;
                       }
                       key.page = bytes;
                   });
    return key;
}

bool Crypt(void* data, std::size_t size, bool encrypt)
{
    // The upper limit is there because EVP_CipherUpdate takes its length as an int. A size of 144
    // passes (9 blocks), 33 is refused (33 % 16 = 1).
    if (data == nullptr || size == 0 || size % kProtectMemoryBlockSize != 0 || size > INT32_MAX)
    {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    const ProcessKey& key = TheProcessKey();
    if (key.page == nullptr)
    {
        SetLastError(key.failure);
        return false;
    }
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (context == nullptr)
    {
        SetLastError(kErrorNotEnoughMemory);
        return false;
    }
    // Out of place into a buffer of the same size, so that a failure leaves the data as it was.
    bool ok = EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, key.page, key.page + kKeySize,
                                encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(context, 0) == 1;
    std::uint8_t* out = nullptr;
    // Inputs of up to 256 bytes use the stack and spare a heap allocation.
    std::uint8_t small[256];
    std::unique_ptr<std::uint8_t[]> large;
    if (size <= sizeof small)
    {
        out = small;
    }
    else
    {
        large = std::make_unique<std::uint8_t[]>(size);
        out = large.get();
    }
    int written = 0;
    int finalWritten = 0;
    // The chain stops at the first failing step, and a failed init skips the cipher altogether.
    // With padding off the output is as long as the input, so the two counts must add up to size.
    ok = ok &&
         EVP_CipherUpdate(context, out, &written, static_cast<const std::uint8_t*>(data),
                          static_cast<int>(size)) == 1 &&
         EVP_CipherFinal_ex(context, out + written, &finalWritten) == 1 &&
         static_cast<std::size_t>(written + finalWritten) == size;
    EVP_CIPHER_CTX_free(context); // cleanses the key schedule
    if (ok)
    {
        std::memcpy(data, out, size);
    }
    // The heap buffer is freed without being cleared, so the wipe has to happen while it is still
    // owned here. It runs after a failure as well, when partial output may be left.
    SecureZeroMemory(out, size);
    if (!ok)
    {
        SetLastError(kErrorGenFailure);
    }
    return ok;
}

} // namespace

bool CryptProtectMemory(void* data, std::size_t size)
{
    return Crypt(data, size, true);
}

bool CryptUnprotectMemory(void* data, std::size_t size)
{
    return Crypt(data, size, false);
}

// A null pointer or a zero size makes this a no-op.
void SecureZeroMemory(void* data, std::size_t size)
{
    if (data != nullptr && size != 0)
    {
        explicit_bzero(data, size);
    }
}

} // namespace platform
