#pragma once

#include <string>

// For a program that loads PCRE2 at its first call into it (Pcre2OnDemand.cpp linked in place of libpcre2-8).
namespace tarvelin::pcre {

// The library loaded: the soname of the PCRE2 the program was built against ("libpcre2-8.so.0").
inline constexpr char kPcre2Soname[] = TARVELIN_PCRE2_SONAME;

// Loads PCRE2 from `soname` unless it has been loaded, or tried, already (by an earlier call of this or by any call
// into PCRE2, which loads kPcre2Soname). Returns "" when PCRE2 is loaded, else why it could not be.
[[nodiscard]] std::string LoadPcre2(const char* soname = kPcre2Soname);

} // namespace tarvelin::pcre
