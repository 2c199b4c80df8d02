#include "Ovx/watch/json/JsonRequest.h"

#include "Ovx/watch/json/JsonSymbolAccess.h"

namespace km
{

OvxError AnswerJsonRequest(IAccessServer& server, IJsonServer& clock, Bytes request, DataAnswer& answer)
{
    if (request.empty())
        return OvxError::InvalidSize;
    if (request.back() != 0)
        return OvxError::InvalidData;
    // Text behind an earlier NUL would be no part of the document, and no part of its answer either.
    if (TextOf(request).find('\0') != request.size() - 1)
        return OvxError::Generic;
    // A request writes variables and calls methods while it is read, so its answer is reserved first: a lack
    // of memory found after them would fail what has taken effect. The response must be shorter than the
    // read length, which is thus the most it can need, its NUL included.
    const std::optional<MutableBytes> room = answer.Reserve(answer.ReadLength());
    if (!room)
        return OvxError::NoMemory;
    // The reader changes the text that it reads in place, and the packet is not ours to change.
    HeapString text;
    if (!AllocHeapString(text, TextOf(request)))
        return OvxError::NoMemory;

    CJsonSymbolAccessHandler handler(server, clock, {reinterpret_cast<char*>(room->data()), room->size()});
    if (const OvxError error = handler.Run({text.data(), request.size() - 1}); Failed(error))
        return error;
    const std::string_view response = handler.Response();
    if (handler.Overflowed() || response.size() >= answer.ReadLength())
        return OvxError::InvalidSize;
    (*room)[response.size()] = 0;
    answer.Shrink(response.size() + 1);
    return OvxError::None;
}

} // namespace km
