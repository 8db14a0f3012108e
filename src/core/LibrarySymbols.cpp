#include "LibrarySymbols.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace tarvelin {

std::string LoadLibrarySymbols(const char* soname, const std::vector<LibrarySymbol>& symbols) {
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return why != nullptr ? why : std::string(soname) + " could not be loaded";
    }
    std::vector<void*> found;
    for (const LibrarySymbol& symbol : symbols) {
        void* address = dlsym(handle, symbol.name);
        if (address == nullptr) {
            dlclose(handle);
            return std::string(soname) + " has no " + symbol.name;
        }
        found.push_back(address);
    }
    // POSIX makes an address from dlsym usable as the function (or object) pointer it names.
    const void* const* address = found.data();
    for (const LibrarySymbol& symbol : symbols)
        std::memcpy(symbol.slot, address++, symbol.size);
    return {};
}

} // namespace tarvelin
