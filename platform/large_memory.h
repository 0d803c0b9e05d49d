// Memory for large data that lives as one piece (a loaded log): taken from the system in
// big mappings that may use huge pages, so that filling hundreds of megabytes costs a few
// hundred page faults rather than tens of thousands. Toolkit-free.
#pragma once

#include <memory_resource>

namespace platform {

// A resource that maps each allocation straight from the system and asks for huge pages
// where the system offers them. Meant as the upstream of an arena, not for small blocks.
std::pmr::memory_resource* HugePageMemory();

}  // namespace platform
