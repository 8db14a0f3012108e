// libcurl's functions, for a program that loads libcurl at its first call into it instead of with the program.
//
// libcurl brings some thirty libraries (TLS, Kerberos, LDAP, SSH, IDN...), and GnuTLS among them sets itself up when
// loaded: together they cost a program's start more than its window does. The wizard shows its first page long
// before it fetches anything, so it links this file in place of libcurl; the command line and the tests link libcurl
// itself. Each function here has libcurl's own declaration (from its header) and forwards to the function of the
// same name in the library, loaded once, on whichever thread calls first.
//
// When the library cannot be loaded, every call fails the way libcurl fails on a handle it could not make: the init
// functions give null, the others an error code or nothing, so the network layer reports each fetch as refused.

// The header's type-checking macros would rewrite the definitions below into calls.
#define CURL_DISABLE_TYPECHECK
#include "submission/CurlOnDemand.h"

#include "LibrarySymbols.h"

#include <curl/curl.h>

#include <cstdarg>
#include <string>

namespace tarvelin::curl {

namespace {

// Each of libcurl's functions that the program calls, looked up by name in the loaded library.
struct Functions {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_strerror) multi_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Where each function goes. Once loaded, the library stays for the program's life: libcurl keeps global state that its
// handles rely on.
std::vector<LibrarySymbol> Slots(Functions& found) {
    return {SymbolSlot("curl_global_init", found.global_init),
            SymbolSlot("curl_easy_init", found.easy_init),
            SymbolSlot("curl_easy_cleanup", found.easy_cleanup),
            SymbolSlot("curl_easy_setopt", found.easy_setopt),
            SymbolSlot("curl_easy_getinfo", found.easy_getinfo),
            SymbolSlot("curl_easy_perform", found.easy_perform),
            SymbolSlot("curl_easy_strerror", found.easy_strerror),
            SymbolSlot("curl_multi_init", found.multi_init),
            SymbolSlot("curl_multi_cleanup", found.multi_cleanup),
            SymbolSlot("curl_multi_add_handle", found.multi_add_handle),
            SymbolSlot("curl_multi_remove_handle", found.multi_remove_handle),
            SymbolSlot("curl_multi_perform", found.multi_perform),
            SymbolSlot("curl_multi_poll", found.multi_poll),
            SymbolSlot("curl_multi_wakeup", found.multi_wakeup),
            SymbolSlot("curl_multi_info_read", found.multi_info_read),
            SymbolSlot("curl_multi_strerror", found.multi_strerror),
            SymbolSlot("curl_slist_append", found.slist_append),
            SymbolSlot("curl_slist_free_all", found.slist_free_all)};
}

// The library, loaded from `soname` unless it has been loaded, or tried, already.
const OnDemandLibrary<Functions>& LoadedFrom(const char* soname) {
    static OnDemandLibrary<Functions> library;
    return library.Loaded(soname, Slots);
}

const Functions& Loaded() {
    return LoadedFrom(kLibcurlSoname).Get();
}

} // namespace

std::string LoadLibcurl(const char* soname) {
    return LoadedFrom(soname).Error();
}

} // namespace tarvelin::curl

using tarvelin::curl::Loaded;

extern "C" {

CURLcode curl_global_init(long flags) {
    const auto function = Loaded().global_init;
    return function != nullptr ? function(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    const auto function = Loaded().easy_init;
    return function != nullptr ? function() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    if (const auto function = Loaded().easy_cleanup; function != nullptr)
        function(handle);
}

// The one argument after the option has the type that the option's number range says (curl.h's CURLOPTTYPE_*).
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    const auto function = Loaded().easy_setopt;
    if (function == nullptr)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode code = CURLE_OK;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = function(handle, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = function(handle, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        code = function(handle, option, va_arg(arguments, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = function(handle, option, va_arg(arguments, curl_off_t));
    } else {
        code = function(handle, option, va_arg(arguments, curl_blob*));
    }
    va_end(arguments);
    return code;
}

// Every CURLINFO takes a pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    const auto function = Loaded().easy_getinfo;
    if (function == nullptr)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    const CURLcode code = function(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}

CURLcode curl_easy_perform(CURL* handle) {
    const auto function = Loaded().easy_perform;
    return function != nullptr ? function(handle) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
    const auto function = Loaded().easy_strerror;
    return function != nullptr ? function(code) : "libcurl could not be loaded";
}

CURLM* curl_multi_init() {
    const auto function = Loaded().multi_init;
    return function != nullptr ? function() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    const auto function = Loaded().multi_cleanup;
    return function != nullptr ? function(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    const auto function = Loaded().multi_add_handle;
    return function != nullptr ? function(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    const auto function = Loaded().multi_remove_handle;
    return function != nullptr ? function(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    const auto function = Loaded().multi_perform;
    return function != nullptr ? function(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int* ready) {
    const auto function = Loaded().multi_poll;
    return function != nullptr ? function(multi, extra, extraCount, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    const auto function = Loaded().multi_wakeup;
    return function != nullptr ? function(multi) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    const auto function = Loaded().multi_info_read;
    if (function == nullptr) {
        if (left != nullptr)
            *left = 0;
        return nullptr;
    }
    return function(multi, left);
}

const char* curl_multi_strerror(CURLMcode code) {
    const auto function = Loaded().multi_strerror;
    return function != nullptr ? function(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const auto function = Loaded().slist_append;
    return function != nullptr ? function(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const auto function = Loaded().slist_free_all; function != nullptr)
        function(list);
}

} // extern "C"
