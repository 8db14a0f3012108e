#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace tarvelin {

class HTTPClass;
class Transfer;

inline constexpr const char* kStatusSuccessful = "Successful";
inline constexpr const char* kStatusNoResponse = "No response";
inline constexpr const char* kStatusSavingFailed = "Saving site failed";

// Sends one site's request and saves the answer byte for byte, followed by CR LF.
class SiteSubmitter {
public:
    SiteSubmitter(HTTPClass& http, Transfer& transfer);
    // "post" in any letter case takes the POST path, everything else the GET path.
    // Returns exactly "Successful", "No response" or "Saving site failed".
    std::string SubmitSite(const std::string& link, const std::string& ResponseFile, const std::string& method);
    // The longest one site may take, on either path (30 s unless changed).
    void SetTimeout(std::chrono::milliseconds timeout);

private:
    HTTPClass& m_http;
    Transfer& m_transfer;
    std::chrono::milliseconds m_timeout{30000};
};

// True for "post" in any letter case and nothing else ("post " with a space is a GET).
[[nodiscard]] bool IsPostMethod(std::string_view method);

// appPath + "rs_" + name + ".html" (appPath ends with "/"). In the name "." and every character that could
// leave the folder or is not allowed in a file name (\ / : * ? " < > | and control characters) become "_".
//   ResponseFilePath("/opt/t/", "www.a.com") -> "/opt/t/rs_www_a_com.html"
//   ResponseFilePath("/opt/t/", "../x")      -> "/opt/t/rs____x.html"
[[nodiscard]] std::string ResponseFilePath(const std::string& appPath, const std::string& siteName);

} // namespace tarvelin
