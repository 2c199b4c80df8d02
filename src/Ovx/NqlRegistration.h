#pragma once

#include "kmfilter/Nql.h"

#include <string_view>

namespace km
{

constexpr int32_t NQL_FORM_SECOND_PORT = 0;
constexpr int32_t NQL_FORM_PORT = 1;

constexpr uint16_t NQL_DEFAULT_REGISTRATION_PARAM = 80;

constexpr int32_t NQL_KIND_NONE = -1;
constexpr int32_t NQL_KIND_PRESET = 1;
constexpr int32_t NQL_KIND_WORKER = 2;
constexpr int32_t NQL_KIND_QUEUE = 3;
constexpr int32_t NQL_KIND_INTERFACE = 4;
constexpr int32_t NQL_KIND_SECOND_PORT = 5;

/// What port flags mean is the router's affair. Every registration carries the first, and worker and queue
/// ports add the second to their own flags.
constexpr int32_t NQL_PORT_FLAG_COMMON = 0x0002;
constexpr int32_t NQL_PORT_FLAG_QUEUED = 0x0004;

/// A record without a receiver. The name is cut to 31 characters.
NqlPortRegistration InitPortRegistration(uint16_t nPort, std::string_view name, int32_t nForm,
                                         uint16_t nParam, int32_t nKind, int32_t nFlags);

NqlPortRegistration InitPortRegistrationWithReceiver(uint16_t nPort, std::string_view name, int32_t nForm,
                                                     NqlPortReceiver* pReceiver, uint16_t nParam,
                                                     int32_t nKind, int32_t nFlags);

/// Stores the kinds 1, 2, 3, 4, 5 and 10 as 6, 7, 8, 9, 16 and 11.
NqlPortRegistration InitPortRegistrationMapped(uint16_t nPort, std::string_view name, int32_t nForm,
                                               NqlPortReceiver* pReceiver, uint16_t nParam, int32_t nKind,
                                               int32_t nFlags);

NqlPortRegistration InitSecondPortRegistration(uint16_t nPort, const NqlNetId& netId, std::string_view name,
                                               int32_t nForm, NqlPortReceiver* pReceiver, uint16_t nParam,
                                               int32_t nKind, int32_t nFlags);

/// Records for the caller to complete: without port number, name and receiver.
NqlPortRegistration ClearPortRegistration();
NqlPortRegistration PresetPortRegistration();
NqlPortRegistration PresetSecondPortRegistration();

} // namespace km
