#include "platform/Debug.h"

#include <cstdio>

#include <unistd.h>

namespace km::platform
{

uint32_t CurrentThreadId()
{
    return uint32_t(gettid());
}

void WriteDebugOutput(std::string_view text)
{
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace km::platform
