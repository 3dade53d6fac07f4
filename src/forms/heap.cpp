/*
 * Trims the C library's heap under glibc; elsewhere it does nothing.
 */
#include "forms/heap.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace heap {

void giveBackFreed() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace heap
