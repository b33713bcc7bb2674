// Large blocks of memory that are filled at once (a list's points, an opened file's text) cost
// more in page faults than in their bytes: on a virtual machine a fresh 4 KiB page costs about
// 10 µs, 1 s for 400 MB. Backed by the kernel's 2 MiB pages they cost a small part of that.
#pragma once

#include <cstddef>

namespace tsc {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with 2 MiB pages.
// Call it before the memory is first written; it changes nothing of what the memory holds.
void AdviseHugePages(void* data, std::size_t size);

}  // namespace tsc
