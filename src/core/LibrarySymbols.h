#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

// Loading a library at the first call into it, for the programs that link a stand-in in place of the library
// (CurlOnDemand.cpp, LibXml2OnDemand.cpp, Pcre2OnDemand.cpp).
namespace tarvelin {

// Where one symbol of the library goes: a function pointer (or a pointer to a variable) of the stand-in's own.
struct LibrarySymbol {
    const char* name;
    void* slot;
    std::size_t size;
};

template <typename Pointer> LibrarySymbol SymbolSlot(const char* name, Pointer& slot) {
    static_assert(sizeof(Pointer) == sizeof(void*), "a symbol is looked up into a pointer");
    return {name, &slot, sizeof slot};
}

// Loads `soname` (dlopen, RTLD_NOW | RTLD_LOCAL: nothing else in the program binds to its symbols by accident) and
// looks up every symbol. All or nothing: "" when each was found, and the library then stays loaded for the program's
// life; else why not (the library cannot be loaded, or is older than the one the program was built against and
// lacks a symbol), and no slot is written.
[[nodiscard]] std::string LoadLibrarySymbols(const char* soname, const std::vector<LibrarySymbol>& symbols);

// A library loaded at most once, by whichever thread first asks: its functions (a struct of pointers, all null until
// loaded and when loading failed) and why it could not be loaded ("" when it could).
template <typename Functions> class OnDemandLibrary {
public:
    // The library after it has been loaded from `soname` into the slots that `slots(functions)` names, on the first
    // call only; later calls return it as the first left it, whatever soname they name.
    template <typename Slots> const OnDemandLibrary& Loaded(const char* soname, Slots slots) {
        std::call_once(m_once, [&] {
            Functions found;
            m_error = LoadLibrarySymbols(soname, slots(found));
            if (m_error.empty())
                m_functions = found;
        });
        return *this;
    }
    [[nodiscard]] const Functions& Get() const { return m_functions; }
    [[nodiscard]] const std::string& Error() const { return m_error; }

private:
    std::once_flag m_once;
    Functions m_functions;
    std::string m_error;
};

} // namespace tarvelin
