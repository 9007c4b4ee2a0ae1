/*
 * Turns a verified NLOC message buffer into an ordered map of id to UTF-16 text, raising an error
 * at the first bad entry instead of returning a partial table.
 */
#include "client/data/cooked/cooked_messages.h"

#include "client/data/cooked/cooked_fields.h"
#include "client/data/cooked/cooked_messages_generated.h"
#include "client/data/cooked/cooked_verify.h"

namespace native
{

MessageTable ReadCookedMessages(std::span<const std::uint8_t> bytes)
{
    // root reads in place from this buffer's view, so buffer must outlive the loop.
    const CookedBytes buffer(bytes);
    const auto* root =
        VerifyCookedHeader<cooked::CookedMessages>(buffer.view(), CookedFourCc("SMSG"), "NLOC");
    if (root->messages() == nullptr)
    {
        RaiseCookedMissing("messages");
    }
    MessageTable messages;
    for (const cooked::CookedMessage* message : *root->messages())
    {
        std::u16string text = CookedTextToWide(message->text());
        if (!messages.emplace(message->id(), std::move(text)).second)
        {
            RaiseCookedError("message id repeats");
        }
    }
    return messages;
}

} // namespace native
