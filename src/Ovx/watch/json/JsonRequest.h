#pragma once

#include "Ovx/watch/access/AccessServer.h"
#include "Ovx/watch/access/Answer.h"
#include "Ovx/watch/json/JsonServer.h"

namespace km
{

/// Answers a request's NUL-terminated JSON text with the response text and its NUL, which must be shorter
/// than the read length. The room for it is taken before the request takes effect.
OvxError AnswerJsonRequest(IAccessServer& server, IJsonServer& clock, Bytes request, DataAnswer& answer);

} // namespace km
