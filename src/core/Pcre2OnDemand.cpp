// PCRE2's functions, for a program that loads PCRE2 at its first call into it instead of with the program.
//
// Only the verdict rules use PCRE2, and a run needs them only to judge its first answer: the shipped rules come
// checked by the build (verdict/ShippedVerdictRules.h), so a run with no rules of the author's own compiles no
// pattern before its first request. Loading the library at start cost every start its mapping and binding. Each
// function here has PCRE2's own declaration (from pcre2.h, 8-bit code units) and forwards to the function of the same
// name in the library, loaded once, on whichever thread calls first.
//
// When the library cannot be loaded, every call fails the way PCRE2 fails without memory: no pattern compiles (its
// error message says why), no match is found, so rules of the author's own are refused and answers read as unknown.

#include "Pcre2OnDemand.h"
#include "LibrarySymbols.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tarvelin::pcre {

namespace {

// Each of PCRE2's functions that the program calls, looked up by name in the loaded library.
struct Functions {
    decltype(&::pcre2_code_free) codeFree = nullptr;
    decltype(&::pcre2_compile) compile = nullptr;
    decltype(&::pcre2_get_error_message) getErrorMessage = nullptr;
    decltype(&::pcre2_get_ovector_pointer) getOvectorPointer = nullptr;
    decltype(&::pcre2_jit_compile) jitCompile = nullptr;
    decltype(&::pcre2_match) match = nullptr;
    decltype(&::pcre2_match_context_create) matchContextCreate = nullptr;
    decltype(&::pcre2_match_context_free) matchContextFree = nullptr;
    decltype(&::pcre2_match_data_create) matchDataCreate = nullptr;
    decltype(&::pcre2_match_data_free) matchDataFree = nullptr;
    decltype(&::pcre2_pattern_info) patternInfo = nullptr;
    decltype(&::pcre2_set_depth_limit) setDepthLimit = nullptr;
    decltype(&::pcre2_set_heap_limit) setHeapLimit = nullptr;
    decltype(&::pcre2_set_match_limit) setMatchLimit = nullptr;
};

// Where each function goes; the names are the library's own (8-bit code units). Once loaded, the library stays for
// the program's life: the patterns it compiled are freed by it.
std::vector<LibrarySymbol> Slots(Functions& found) {
    return {SymbolSlot("pcre2_code_free_8", found.codeFree),
            SymbolSlot("pcre2_compile_8", found.compile),
            SymbolSlot("pcre2_get_error_message_8", found.getErrorMessage),
            SymbolSlot("pcre2_get_ovector_pointer_8", found.getOvectorPointer),
            SymbolSlot("pcre2_jit_compile_8", found.jitCompile),
            SymbolSlot("pcre2_match_8", found.match),
            SymbolSlot("pcre2_match_context_create_8", found.matchContextCreate),
            SymbolSlot("pcre2_match_context_free_8", found.matchContextFree),
            SymbolSlot("pcre2_match_data_create_8", found.matchDataCreate),
            SymbolSlot("pcre2_match_data_free_8", found.matchDataFree),
            SymbolSlot("pcre2_pattern_info_8", found.patternInfo),
            SymbolSlot("pcre2_set_depth_limit_8", found.setDepthLimit),
            SymbolSlot("pcre2_set_heap_limit_8", found.setHeapLimit),
            SymbolSlot("pcre2_set_match_limit_8", found.setMatchLimit)};
}

// The library, loaded from `soname` unless it has been loaded, or tried, already.
const OnDemandLibrary<Functions>& LoadedFrom(const char* soname) {
    static OnDemandLibrary<Functions> library;
    return library.Loaded(soname, Slots);
}

const Functions& Loaded() {
    return LoadedFrom(kPcre2Soname).Get();
}

// A compile that could not be tried: its error number, whose message says why the library is missing.
constexpr int kNotLoaded = PCRE2_ERROR_NOMEMORY;

} // namespace

std::string LoadPcre2(const char* soname) {
    return LoadedFrom(soname).Error();
}

} // namespace tarvelin::pcre

using tarvelin::pcre::Loaded;

extern "C" {

void pcre2_code_free_8(pcre2_code_8* code) {
    if (const auto function = Loaded().codeFree; function != nullptr)
        function(code);
}

pcre2_code_8* pcre2_compile_8(PCRE2_SPTR8 pattern, PCRE2_SIZE length, uint32_t options, int* errorCode,
                              PCRE2_SIZE* errorOffset, pcre2_compile_context_8* context) {
    if (const auto function = Loaded().compile; function != nullptr)
        return function(pattern, length, options, errorCode, errorOffset, context);
    *errorCode = tarvelin::pcre::kNotLoaded;
    *errorOffset = 0;
    return nullptr;
}

int pcre2_get_error_message_8(int errorCode, PCRE2_UCHAR8* buffer, PCRE2_SIZE size) {
    if (const auto function = Loaded().getErrorMessage; function != nullptr)
        return function(errorCode, buffer, size);
    if (size == 0)
        return PCRE2_ERROR_NOMEMORY;
    // The one error this stand-in makes: the library is missing, and why.
    const std::string text = "PCRE2 cannot be loaded: " + tarvelin::pcre::LoadPcre2();
    const std::size_t length = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = 0;
    return length == text.size() ? static_cast<int>(length) : PCRE2_ERROR_NOMEMORY;
}

PCRE2_SIZE* pcre2_get_ovector_pointer_8(pcre2_match_data_8* data) {
    const auto function = Loaded().getOvectorPointer;
    return function != nullptr ? function(data) : nullptr;
}

int pcre2_jit_compile_8(pcre2_code_8* code, uint32_t options) {
    const auto function = Loaded().jitCompile;
    return function != nullptr ? function(code, options) : PCRE2_ERROR_JIT_BADOPTION;
}

int pcre2_match_8(const pcre2_code_8* code, PCRE2_SPTR8 subject, PCRE2_SIZE length, PCRE2_SIZE start,
                  uint32_t options, pcre2_match_data_8* data, pcre2_match_context_8* context) {
    const auto function = Loaded().match;
    return function != nullptr ? function(code, subject, length, start, options, data, context)
                               : PCRE2_ERROR_NOMATCH;
}

pcre2_match_context_8* pcre2_match_context_create_8(pcre2_general_context_8* general) {
    const auto function = Loaded().matchContextCreate;
    return function != nullptr ? function(general) : nullptr;
}

void pcre2_match_context_free_8(pcre2_match_context_8* context) {
    if (const auto function = Loaded().matchContextFree; function != nullptr)
        function(context);
}

pcre2_match_data_8* pcre2_match_data_create_8(uint32_t pairs, pcre2_general_context_8* general) {
    const auto function = Loaded().matchDataCreate;
    return function != nullptr ? function(pairs, general) : nullptr;
}

void pcre2_match_data_free_8(pcre2_match_data_8* data) {
    if (const auto function = Loaded().matchDataFree; function != nullptr)
        function(data);
}

int pcre2_pattern_info_8(const pcre2_code_8* code, uint32_t what, void* where) {
    const auto function = Loaded().patternInfo;
    return function != nullptr ? function(code, what, where) : PCRE2_ERROR_NULL;
}

int pcre2_set_depth_limit_8(pcre2_match_context_8* context, uint32_t limit) {
    const auto function = Loaded().setDepthLimit;
    return function != nullptr ? function(context, limit) : PCRE2_ERROR_NULL;
}

int pcre2_set_heap_limit_8(pcre2_match_context_8* context, uint32_t limit) {
    const auto function = Loaded().setHeapLimit;
    return function != nullptr ? function(context, limit) : PCRE2_ERROR_NULL;
}

int pcre2_set_match_limit_8(pcre2_match_context_8* context, uint32_t limit) {
    const auto function = Loaded().setMatchLimit;
    return function != nullptr ? function(context, limit) : PCRE2_ERROR_NULL;
}

} // extern "C"
