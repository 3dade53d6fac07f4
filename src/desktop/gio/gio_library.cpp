#include "gio/gio_library.h"

#include <cstdio>

#include <dlfcn.h>

namespace {

// libgio brings libgobject with it. Kept to itself: nothing loaded later binds to its symbols.
constexpr const char* libraryName = "libgio-2.0.so.0";

GioFunctions functions;
const GioFunctions* loaded = nullptr;
bool tried = false;

// Says why, once: dlerror() names the file and what it lacks.
bool unavailable(void* library) {
    std::fprintf(stderr, "tenmado: %s; files, programs and addresses cannot be opened\n",
                 dlerror());
    if (library)
        dlclose(library);
    return false;
}

bool load() {
    void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return unavailable(nullptr);
#define TENMADO_GIO_RESOLVE(name)                                                                  \
    functions.name = reinterpret_cast<decltype(functions.name)>(dlsym(library, #name));            \
    if (!functions.name)                                                                           \
        return unavailable(library);
    TENMADO_GIO_FUNCTIONS(TENMADO_GIO_RESOLVE)
#undef TENMADO_GIO_RESOLVE
    // Never unloaded: GIO keeps threads and type registrations of its own.
    loaded = &functions;
    return true;
}

} // namespace

bool loadGio() {
    if (!loaded && !tried) {
        tried = true;
        load();
    }
    return loaded != nullptr;
}

const GioFunctions& gio() {
    return functions;
}
