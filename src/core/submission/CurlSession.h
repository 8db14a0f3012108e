#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tarvelin::curl {

// libcurl's global set-up, done once for the whole program however many threads ask first.
void EnsureGlobalInit();

// Options every request of the program shares, set on a freshly reset easy handle: user agent "HTTP Client",
// HTTP/1.1, no proxy from anywhere (not even the environment's), http and https only, redirects followed up to
// five times and only to http or https, certificates checked, and one time-out for the whole exchange.
// `caFile` "" keeps the system's trusted certificates.
void ApplyCommonOptions(void* handle, std::chrono::milliseconds timeout, const std::string& caFile);

// Collects the body into the std::string passed as user data; give it to CURLOPT_WRITEFUNCTION.
std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* target);

// The scheme of a link, lower-cased, when the link starts with one ("HTTP://a/b" -> "http"); "" when it has none
// ("host/x?a=1" -> "", "host/x?u=a://b" -> "").
[[nodiscard]] std::string LinkScheme(std::string_view link);

[[nodiscard]] std::string AsciiLower(std::string_view text);

} // namespace tarvelin::curl
