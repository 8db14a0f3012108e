#pragma once

#include <string>

// For a program that loads libxml2 at its first call into it (LibXml2OnDemand.cpp linked in place of libxml2).
namespace tarvelin::xml {

// The library loaded: the soname of the libxml2 the program was built against ("libxml2.so.2").
inline constexpr char kLibXml2Soname[] = TARVELIN_LIBXML2_SONAME;

// Loads libxml2 from `soname` unless it has been loaded, or tried, already (by an earlier call of this or by any call
// into libxml2, which loads kLibXml2Soname). Returns "" when libxml2 is loaded, else why it could not be.
[[nodiscard]] std::string LoadLibXml2(const char* soname = kLibXml2Soname);

} // namespace tarvelin::xml
