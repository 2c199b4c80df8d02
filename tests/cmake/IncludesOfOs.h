#pragma once

// The includes of a file of km_os: of its layer, of those below it, of the standard library, and three that
// it may not make.

#include "kmfilter/Results.h"
#include "os/Time.h"
#include "platform/Processor.h"

#include <cstdint>

// #include "Ovx/Bytes.h" is a comment, and includes nothing.

#include "Ovx/watch/symbols/IndexGroups.h"
#include "framework/exports/Exports.cpp"

#include <unistd.h>
