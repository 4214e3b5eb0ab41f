// The library's own name for the public status type.
#pragma once

#include "quobrin/status.h"

namespace quobrin {

using Status = QuobrinStatus;

constexpr bool Failed(Status status) { return QUOBRIN_FAILED(status); }

}  // namespace quobrin
