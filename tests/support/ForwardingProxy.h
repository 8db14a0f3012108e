#pragma once

// A tiny HTTP forward proxy on 127.0.0.1 for the proxy tests: it takes requests in absolute form
// ("GET http://127.0.0.1:8080/x HTTP/1.1"), sends each on to its server in origin form ("GET /x HTTP/1.1") over a
// connection of its own, and relays the answer back. It forwards only to 127.0.0.1 (anything else gets 403, so a
// test can never reach out through it), and it counts and keeps what went through it.

#include "support/LocalServers.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvelin::test {

class ForwardingProxy {
public:
    // What one request looked like as it reached the proxy.
    struct Seen {
        std::string requestLine;        // "POST http://127.0.0.1:4321/site/1/add HTTP/1.1"
        std::string proxyAuthorization; // the Proxy-Authorization header's value, "" when none came
    };

    ForwardingProxy() {
        m_fd = ListenOnAnyPort(m_port);
        m_accepting = std::thread([this] { Accept(); });
    }
    ~ForwardingProxy() {
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_accepting.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        for (std::thread& worker : workers)
            worker.join();
        ::close(m_fd);
    }
    ForwardingProxy(const ForwardingProxy&) = delete;
    ForwardingProxy& operator=(const ForwardingProxy&) = delete;

    [[nodiscard]] int Port() const { return m_port; }
    // The proxy's address as a client names it: "http://127.0.0.1:PORT", with `credentials` ("ann:secret") when
    // given.
    [[nodiscard]] std::string Url(const std::string& credentials = {}) const {
        return "http://" + (credentials.empty() ? std::string{} : credentials + "@") +
               "127.0.0.1:" + std::to_string(m_port);
    }
    [[nodiscard]] std::vector<Seen> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    void Accept() {
        while (!m_stopping) {
            const int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                return;
            std::lock_guard lock(m_mutex);
            m_workers.emplace_back([this, client] { Serve(client); });
        }
    }

    static bool SendAll(int fd, const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    static std::string Lower(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    }

    // One request in, one answer out; the connection is closed after it (the program asks for no reuse).
    void Serve(int client) {
        std::string request = ReadHead(client);
        const auto headEnd = request.find("\r\n\r\n");
        const auto lineEnd = request.find("\r\n");
        if (headEnd == std::string::npos || lineEnd == std::string::npos) {
            ::close(client);
            return;
        }
        Seen seen;
        seen.requestLine = request.substr(0, lineEnd);
        // The header lines, less the proxy's own; the proxy asks its server to close after the answer.
        std::string headers;
        std::size_t contentLength = 0;
        for (std::size_t at = lineEnd + 2; at < headEnd;) {
            const auto end = request.find("\r\n", at);
            const std::string line = request.substr(at, end - at);
            at = end + 2;
            const std::string lower = Lower(line);
            if (lower.rfind("proxy-authorization:", 0) == 0) {
                seen.proxyAuthorization = line.substr(line.find(':') + 1);
                seen.proxyAuthorization.erase(0, seen.proxyAuthorization.find_first_not_of(' '));
                continue;
            }
            if (lower.rfind("proxy-connection:", 0) == 0 || lower.rfind("connection:", 0) == 0)
                continue;
            if (lower.rfind("content-length:", 0) == 0)
                contentLength = std::stoul(line.substr(line.find(':') + 1));
            headers += line + "\r\n";
        }
        std::string body = request.substr(headEnd + 4);
        while (body.size() < contentLength) {
            char buffer[65536];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            body.append(buffer, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back(seen);
        }

        // "METHOD http://127.0.0.1:PORT/path HTTP/1.1" -> the port and "METHOD /path HTTP/1.1".
        const std::string prefix = "http://127.0.0.1:";
        const auto space = seen.requestLine.find(' ');
        const auto target = seen.requestLine.find(prefix, space);
        int port = 0;
        std::string originLine;
        if (space != std::string::npos && target == space + 1) {
            const auto portStart = target + prefix.size();
            const auto pathStart = seen.requestLine.find('/', portStart);
            const auto lastSpace = seen.requestLine.rfind(' ');
            if (pathStart != std::string::npos && lastSpace > pathStart) {
                port = std::atoi(seen.requestLine.substr(portStart, pathStart - portStart).c_str());
                originLine = seen.requestLine.substr(0, space + 1) +
                             seen.requestLine.substr(pathStart, lastSpace - pathStart) +
                             seen.requestLine.substr(lastSpace);
            }
        }
        if (port <= 0) {
            SendAll(client, RawHttpServer::Response("403 Forbidden", "this proxy forwards to 127.0.0.1 only"));
            ::close(client);
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            SendAll(client, RawHttpServer::Response("502 Bad Gateway", "the server did not answer"));
            if (server >= 0)
                ::close(server);
            ::close(client);
            return;
        }
        SendAll(server, originLine + "\r\n" + headers + "Connection: close\r\n\r\n" + body);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0 || !SendAll(client, std::string(buffer, static_cast<std::size_t>(n))))
                break;
        }
        ::close(server);
        ::shutdown(client, SHUT_WR);
        char drain[256];
        while (::recv(client, drain, sizeof drain, 0) > 0) {
        }
        ::close(client);
    }

    // The request's head and whatever of its body came with it.
    static std::string ReadHead(int client) {
        std::string data;
        char buffer[65536];
        while (data.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        return data;
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    std::vector<std::thread> m_workers;
    std::thread m_accepting;
};

} // namespace tarvelin::test
