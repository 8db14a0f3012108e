#pragma once

#include "Connectivity.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::cli {

// The command line's connection check. The system check counts a machine with only a loopback interface as
// offline, yet sites on this machine (the demo farm, a local test) need no network: when every link of the run
// goes to a loopback host the answer is yes without asking, otherwise the system is asked.
class SubmitConnectivity final : public Connectivity {
public:
    // `links` are the requests of the run, read when the check is made.
    explicit SubmitConnectivity(const std::vector<std::string>& links) : m_links(links) {}
    [[nodiscard]] bool IsConnected() override;

private:
    const std::vector<std::string>& m_links;
    SystemConnectivity m_system;
};

// The host of a link, without user info, port or brackets; "" when the link names none.
//   "http://127.0.0.1:8080/a?b" -> "127.0.0.1"
//   "https://user@Example.com/" -> "Example.com"
//   "http://[::1]:81/"          -> "::1"
//   "/relative/path"            -> ""
[[nodiscard]] std::string LinkHost(std::string_view link);

// "localhost" (any case), 127.x.y.z and ::1.
[[nodiscard]] bool IsLoopbackHost(std::string_view host);

} // namespace tarvelin::cli
