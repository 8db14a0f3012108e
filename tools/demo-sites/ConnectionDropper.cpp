/*
 * Finds the socket behind a request by walking the process's open descriptors in /proc/self/fd and
 * comparing their addresses with the request's, then shuts it down. The descriptor is not closed
 * here, so its number stays with its owner. If the folder cannot be opened, the loop runs over
 * nothing and the result is false.
 */
#include "ConnectionDropper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <httplib.h>

namespace tarvelin::demo {

namespace {

bool Matches(int fd, const httplib::Request& request) {
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    // Plain files and pipes fail here, and an IPv6 socket is passed over.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 || local.sin_family != AF_INET)
        return false;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || peer.sin_family != AF_INET)
        return false;
    char peerAddress[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, peerAddress, sizeof peerAddress);
    // sockaddr_in holds ports in network byte order: unconverted, 8777 (0x2249) would read as
    // 18722 (0x4922) on a little-endian machine.
    return ntohs(local.sin_port) == request.local_port && ntohs(peer.sin_port) == request.remote_port &&
           request.remote_addr == peerAddress;
}

} // namespace

bool DropConnection(const httplib::Request& request) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long fd = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '\0')
            continue;
        if (Matches(static_cast<int>(fd), request)) {
            ::shutdown(static_cast<int>(fd), SHUT_RDWR);
            return true;
        }
    }
    return false;
}

} // namespace tarvelin::demo
