/*
 * Turns the bytes of a stored character animation into a CharacterAnimation. Data recognised by
 * the "NANI" tag goes to the cooked reader; everything else is parsed here as an ANI clip, through
 * one cursor that moves forward field by field, so the order of the reads is the file layout. Each
 * bone's local bind matrix is derived from its parent's bind matrix, which is why parents must
 * come first. Malformed input ends in a std::runtime_error rather than a partial clip.
 */
#include "client/world/character_animation_file.h"

#include "client/data/cooked/cooked_animations.h"
#include "client/foundation/matrix_math.h"
#include "client/world/character_asset_reading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace native
{
namespace
{

constexpr std::size_t kAniSignatureLength = 6;
// The smallest bone record: parent (4), bind matrix (64) and two key counts (4 each), with no
// keys.
constexpr std::uint64_t kMinAniBoneBytes = 76;

CookedMat4 AniIdentityMatrix()
{
    CookedMat4 identity;
    identity.m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return identity;
}

// The parent's inverse bind matrix; none for a singular matrix or one whose determinant's
// reciprocal overflows.
std::optional<CookedMat4> InvertAniMatrix(const CookedMat4& matrix)
{
    const std::optional<Matrix4> inverse = InvertMatrix(ToMatrix4(matrix.m));
    if (!inverse)
    {
        return std::nullopt;
    }
    CookedMat4 result;
    result.m = FlattenMatrix4(*inverse);
    return result;
}

// a x b for row-major matrices used with row vectors: a applies first.
CookedMat4 MultiplyAniMatrices(const CookedMat4& a, const CookedMat4& b)
{
    CookedMat4 product;
    for (std::size_t row = 0; row < 4; ++row)
    {
        for (std::size_t column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (std::size_t k = 0; k < 4; ++k)
            {
                sum += a.m[row * 4 + k] * b.m[k * 4 + column];
            }
            product.m[row * 4 + column] = sum;
        }
    }
    return product;
}

// Equal frames are refused as well as falling ones, since the sampler finds keys by halving. The
// first key of a track may have any frame.
void RequireRisingAniFrame(std::optional<std::int32_t>& previous, std::int32_t frame)
{
    if (previous && frame <= *previous)
    {
        throw std::runtime_error("ANI key frames must increase");
    }
    previous = frame;
}

CharacterAnimation ReadOriginalAnimation(std::span<const std::uint8_t> bytes)
{
    CheckCharacterAssetSize(bytes);
    static constexpr std::uint8_t kSignature[kAniSignatureLength] = {'A', 'N', 'I', '_', 'V', '2'};
    // The size test must come first, or std::equal would read past the end of a short file.
    const bool signed_ = bytes.size() >= kAniSignatureLength &&
                         std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
    CharacterAssetCursor cursor(bytes, signed_ ? kAniSignatureLength : 0);
    CharacterAnimation clip;
    // With keys on every frame, time 10 plays from key 10 at lead 1 but from key 9 at lead 2.
    clip.keyLead = signed_ ? 1 : 2;
    clip.firstFrame = cursor.readU32();
    clip.lastFrame = cursor.readU32();
    if (clip.lastFrame > kMaxAnimationFrame)
    {
        throw std::runtime_error("Excessive ANI frame range");
    }
    const std::uint16_t boneCount = cursor.readU16();
    if (boneCount == 0 || boneCount > kMaxSkeletonBones)
    {
        throw std::runtime_error("Invalid ANI skeleton size");
    }
    // Checked before the reserve, so a short file cannot claim a large skeleton.
    if (cursor.remaining() < kMinAniBoneBytes * boneCount)
    {
        throw std::runtime_error("Truncated character asset");
    }
    clip.bones.reserve(boneCount);
    std::uint32_t keys = 0;
    for (std::size_t i = 0; i < boneCount; ++i)
    {
        AnimationBone bone;
        // Every negative parent becomes -1, a root. Bone 0 can only be a root, as its parent must
        // be below 0.
        bone.parent = std::max(cursor.readI32(), -1);
        if (bone.parent >= static_cast<std::int64_t>(i))
        {
            throw std::runtime_error("ANI bone parent is not an earlier bone");
        }
        for (float& value : bone.bindMatrix.m)
        {
            value = cursor.readF32();
        }
        bone.localBindMatrix = bone.bindMatrix;
        if (bone.parent >= 0)
        {
            // Bind matrices are in model space, and local x parent must give them back, so local =
            // bind x inverse(parent bind). A parent at x = 5 and a bone at x = 7, both unrotated,
            // give a local x of 2. When the parent has no inverse, the bone keeps its model-space
            // matrix as its local one.
            const CookedMat4 parentInverse =
                InvertAniMatrix(clip.bones[static_cast<std::size_t>(bone.parent)].bindMatrix)
                    .value_or(AniIdentityMatrix());
            bone.localBindMatrix = MultiplyAniMatrices(bone.bindMatrix, parentInverse);
        }

        // The key limit is shared by both tracks of all bones, so each count is given only what is
        // left. A rotation key takes 20 bytes: the frame and four floats.
        const std::uint32_t rotationCount = ReadCharacterCount(cursor, kMaxAnimationKeys - keys, 20);
        keys += rotationCount;
        bone.rotationKeys.reserve(rotationCount);
        std::optional<std::int32_t> previous;
        for (std::uint32_t k = 0; k < rotationCount; ++k)
        {
            RotationKey key;
            key.frame = cursor.readI32();
            key.x = cursor.readF32();
            key.y = cursor.readF32();
            key.z = cursor.readF32();
            key.w = cursor.readF32();
            RequireRisingAniFrame(previous, key.frame);
            const float lengthSquared = key.x * key.x + key.y * key.y + key.z * key.z + key.w * key.w;
            // A quaternion shorter than about 1e-6 has no usable direction and becomes the
            // identity; others are scaled to unit length.
            if (lengthSquared < 1e-12f)
            {
                key.x = key.y = key.z = 0.0f;
                key.w = 1.0f;
            }
            else
            {
                const float length = std::sqrt(lengthSquared);
                key.x /= length;
                key.y /= length;
                key.z /= length;
                key.w /= length;
            }
            bone.rotationKeys.push_back(key);
        }

        const std::uint32_t positionCount = ReadCharacterCount(cursor, kMaxAnimationKeys - keys, 16);
        keys += positionCount;
        bone.positionKeys.reserve(positionCount);
        // Position keys are a track of their own and may start again at an early frame.
        previous.reset();
        for (std::uint32_t k = 0; k < positionCount; ++k)
        {
            PositionKey key;
            key.frame = cursor.readI32();
            key.position.x = cursor.readF32();
            key.position.y = cursor.readF32();
            key.position.z = cursor.readF32();
            RequireRisingAniFrame(previous, key.frame);
            bone.positionKeys.push_back(key);
        }
        clip.bones.push_back(std::move(bone));
    }
    return clip;
}

} // namespace

CharacterAnimation ReadCharacterAnimation(std::span<const std::uint8_t> bytes)
{
    if (IsCookedCharacterAsset(bytes, "NANI"))
    {
        return ReadCookedAnimation(bytes);
    }
    return ReadOriginalAnimation(bytes);
}

} // namespace native
