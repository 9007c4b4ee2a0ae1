/*
 * Encrypts and decrypts small pieces of data with AES-256-GCM under a random key that belongs to
 * the current user. The key lives in a file in the user's local data folder and is created the
 * first time either entry point needs it. Both directions load the key afresh on each call and
 * wipe their copy on return. A protected blob is laid out as magic, nonce, ciphertext and tag, and
 * the two functions must agree on that order and those sizes.
 */
#include "platform/user_protection.h"

#include "platform/crypto.h"
#include "platform/errors.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/fs_move.h"
#include "platform/protected_memory.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{

// The magic is authenticated along with the data as well as compared, so changing it makes
// existing blobs unreadable.
constexpr std::string_view kMagic = "KDP1";
// Twelve bytes is GCM's default nonce length in OpenSSL, which is why no call sets the length.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kUserProtectionKeySize = 32;

struct CipherFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// A key that never leaves this file's memory unzeroed.
struct UserKey
{
    std::array<std::uint8_t, kUserProtectionKeySize> bytes{};
    ~UserKey() { SecureZeroMemory(bytes.data(), bytes.size()); }
};

// Reads the key only from a regular file of this user that nobody else may read.
bool ReadKeyFile(const std::filesystem::path& path, UserKey& key)
{
    int fd;
    do
    {
        // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link. A call
        // interrupted by a signal is simply repeated.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    File file = File::fromDescriptor(fd);
    struct stat info{};
    // The checks use the open descriptor rather than the path, so they describe the very file that
    // is read. The mask 077 covers group and others: mode 0600 passes, while 0640 leaves 040 and
    // is refused.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0 ||
        info.st_size != static_cast<off_t>(kUserProtectionKeySize))
    {
        SetLastError(kErrorAccessDenied);
        return false;
    }
    const std::optional<std::size_t> read = file.readAt(0, key.bytes.data(), kUserProtectionKeySize);
    if (!read || *read != kUserProtectionKeySize)
    {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

// The key file beside the user's local data; made once, by whichever process comes first.
bool LoadUserKey(UserKey& key)
{
    const std::optional<std::filesystem::path> folder = KnownFolderPath(KnownFolder::LocalAppData, true);
    if (!folder)
    {
        return false;
    }
    const std::filesystem::path path = *folder / "user-protection.key";
    // Whatever already has this name is handed to ReadKeyFile and never replaced, because a new
    // key would make earlier blobs undecryptable.
    if (QueryEntryKind(path) != EntryKind::None)
    {
        return ReadKeyFile(path, key);
    }
    UserKey fresh;
    if (!RandomBytes(fresh.bytes))
    {
        SetLastError(kErrorGenFailure);
        return false;
    }
    // The process id keeps processes that start together from writing to the same temporary file,
    // and O_EXCL refuses a name already taken.
    const std::filesystem::path temporary = path.string() + ".tmp-" + std::to_string(::getpid());
    int fd;
    do
    {
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        SetLastErrorFromErrno(errno);
        return false;
    }
    {
        File file = File::fromDescriptor(fd);
        // The key is written and flushed before the move, so the final name never refers to a
        // half-written key.
        if (!file.write(fresh.bytes.data(), fresh.bytes.size()) || !file.flush())
        {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    // Another process may have made its key first: then that key is the user's key.
    if (!MoveFileWriteThrough(temporary, path))
    {
        ::unlink(temporary.c_str());
    }
    // Reads the key back instead of using the fresh one, so that processes racing to create it all
    // end up with the key that got the name.
    return ReadKeyFile(path, key);
}

} // namespace

std::optional<std::vector<std::uint8_t>> ProtectDataForUser(std::span<const std::uint8_t> plaintext)
{
    UserKey key;
    if (!LoadUserKey(key))
    {
        return std::nullopt;
    }
    // Ten bytes of plaintext give 4 + 12 + 10 + 16 = 42 bytes, with the nonce at offset 4, the
    // ciphertext at 16 and the tag at 26.
    std::vector<std::uint8_t> blob(kMagic.size() + kNonceSize + plaintext.size() + kTagSize);
    std::copy(kMagic.begin(), kMagic.end(), blob.begin());
    std::uint8_t* nonce = blob.data() + kMagic.size();
    std::uint8_t* cipher = nonce + kNonceSize;
    std::uint8_t* tag = cipher + plaintext.size();
    // GCM loses its protection if a nonce repeats under one key, so each call draws a new one.
    if (!RandomBytes(std::span(nonce, kNonceSize)))
    {
        SetLastError(kErrorGenFailure);
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The update with a null output feeds in the magic as associated data. GCM ciphertext is as
    // long as the plaintext, so the final step adds no bytes, and the tag can be fetched only
    // after it.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kMagic.data()),
                          static_cast<int>(kMagic.size())) != 1 ||
        (!plaintext.empty() && EVP_EncryptUpdate(ctx.get(), cipher, &length, plaintext.data(),
                                                 static_cast<int>(plaintext.size())) != 1) ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + plaintext.size(), &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) != 1)
    {
        SetLastError(kErrorGenFailure);
        return std::nullopt;
    }
    return blob;
}

std::optional<std::vector<std::uint8_t>> UnprotectDataForUser(std::span<const std::uint8_t> blob)
{
    // The shortest valid blob is 32 bytes and holds an empty plaintext. This check also keeps the
    // size subtraction below from wrapping.
    if (blob.size() < kMagic.size() + kNonceSize + kTagSize ||
        !std::equal(kMagic.begin(), kMagic.end(), blob.begin()))
    {
        SetLastError(kErrorInvalidParameter);
        return std::nullopt;
    }
    UserKey key;
    if (!LoadUserKey(key))
    {
        return std::nullopt;
    }
    const std::uint8_t* nonce = blob.data() + kMagic.size();
    const std::uint8_t* cipher = nonce + kNonceSize;
    const std::size_t size = blob.size() - kMagic.size() - kNonceSize - kTagSize;
    std::array<std::uint8_t, kTagSize> tag{};
    std::copy(cipher + size, cipher + size + kTagSize, tag.begin());
    std::vector<std::uint8_t> plaintext(size);
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    // The expected tag has to be set before the final step, which succeeds only if it matches.
    // Until then the decrypted bytes are unverified.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kMagic.data()),
                          static_cast<int>(kMagic.size())) == 1 &&
        (size == 0 || EVP_DecryptUpdate(ctx.get(), plaintext.data(), &length, cipher, static_cast<int>(size)) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + size, &length) == 1;
    // A wrong key and an altered blob end here alike, with the unverified bytes wiped before the
    // buffer is released.
    if (!ok)
    {
        SecureZeroMemory(plaintext.data(), plaintext.size());
        SetLastError(kErrorInvalidParameter);
        return std::nullopt;
    }
    return plaintext;
}

} // namespace platform
