#pragma once

#include "Ovx/watch/access/Place.h"

// Calls at a place that is a call. They find the object, convert it to the record's interface, and hold the
// value lock unless the method does without.

namespace km
{

/// Calls the method or the getter; `ServiceNotSupported` without one. After success `output` is cut to what
/// the call gave.
OvxError CallObject(IAccessServer& server, const Place& place, Bytes input, MutableBytes& output);

/// `ServiceNotSupported` without a setter, `AccessDenied` on a read-only symbol.
OvxError CallSetter(IAccessServer& server, const Place& place, Bytes value);

/// As `CallObject` without input, but a STRING property that is longer than `output` is cut to fit.
OvxError ReadByCall(IAccessServer& server, const Place& place, MutableBytes& output);

/// Calls the setter, for which a short STRING is filled up with zeros, or a method that gives nothing back.
OvxError WriteByCall(IAccessServer& server, const Place& place, Bytes data);

} // namespace km
