// Tells container files from the elementary streams and IVF files that the host reads.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace example {

// Names the container that a file with these first bytes is, such as "an MPEG transport stream"; empty when the
// bytes begin no container that this knows.
std::string ContainerOf(std::span<const uint8_t> start);

}  // namespace example
