#pragma once

#include <string>

// For a program that loads libcurl at its first call into it (CurlOnDemand.cpp linked in place of libcurl).
namespace tarvelin::curl {

// The library loaded: the soname of the libcurl the program was built against ("libcurl.so.4").
inline constexpr char kLibcurlSoname[] = TARVELIN_LIBCURL_SONAME;

// Loads libcurl from `soname` unless it has been loaded, or tried, already (by an earlier call of this or by any
// call into libcurl, which loads kLibcurlSoname). Returns "" when libcurl is loaded, else why it could not be.
[[nodiscard]] std::string LoadLibcurl(const char* soname = kLibcurlSoname);

} // namespace tarvelin::curl
