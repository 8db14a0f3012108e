// tarvelin-demo-sites: a farm of demo software download sites on 127.0.0.1 for the demo run, the tests and the
// benchmarks. See docs/readme/demo.md.

#include "CatalogueText.h"
#include "DemoSite.h"
#include "DemoSiteFarm.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>
#include <httplib.h>

namespace {

constexpr const char* kHost = "127.0.0.1";
// Enough workers that slow (latency) sites and idle keep-alive connections do not hold up other requests.
constexpr std::size_t kWorkerThreads = 64;
// Submission forms are small; anything far larger is refused before it reaches a handler.
constexpr std::size_t kMaxBodyBytes = 1 << 20;

// Writes the whole file or reports why not. The text goes to a temporary name first and is renamed into place, so
// a script polling for the file never reads it half written.
bool WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::cerr << "tarvelin-demo-sites: cannot write " << path << "\n";
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::cerr << "tarvelin-demo-sites: cannot write " << path << ": " << error.message() << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"A farm of demo software download sites on 127.0.0.1, for trying out submissions.\n"
                 "Every submission received is listed at /log and /log.json."};
    int port = 8777;
    int generated = 0;
    int latencyMs = 0;
    std::string cataloguePath;
    bool exitAfterWrite = false;
    std::string readyPath;
    app.add_option("--port", port, "Port on 127.0.0.1 to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--sites", generated, "Add this many generated sites (/gen/1 ... /gen/N)")
        ->check(CLI::Range(0, 32767))
        ->capture_default_str();
    app.add_option("--latency-ms", latencyMs, "How long each generated site waits before it answers")
        ->check(CLI::Range(0, 600000))
        ->capture_default_str();
    auto* catalogueOption = app.add_option(
        "--write-catalogue", cataloguePath,
        "Write the plain catalogue of all sites, pointing at the port actually listened on, to this file");
    app.add_flag("--exit-after-write", exitAfterWrite, "Only write the catalogue (for --port, not 0), then exit")
        ->needs(catalogueOption);
    app.add_option("--ready-file", readyPath, "Once listening, write the port number into this file");
    CLI11_PARSE(app, argc, argv);

    std::vector<tarvelin::demo::DemoSite> sites = tarvelin::demo::BuiltInSites();
    for (int n = 1; n <= generated; ++n)
        sites.push_back(tarvelin::demo::GeneratedSite(n, latencyMs));

    if (exitAfterWrite) {
        if (port == 0) {
            std::cerr << "tarvelin-demo-sites: --exit-after-write needs a fixed --port, not 0\n";
            return 2;
        }
        return WriteFileAtomically(cataloguePath, tarvelin::demo::CatalogueText(sites, port)) ? 0 : 1;
    }

    // A hung-up client must not end the farm; SIGINT and SIGTERM are taken by a thread that stops the server, so
    // the block has to be in place before any other thread starts.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    tarvelin::demo::DemoSiteFarm farm(std::move(sites), generated);
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_payload_max_length(kMaxBodyBytes);
    // Headers and body go out in separate writes; without this, Nagle and delayed ACKs hold each answer ~40 ms.
    server.set_tcp_nodelay(true);
    // cpp-httplib's default also sets SO_REUSEPORT, which lets a second farm bind a port that one already serves and
    // share its requests at random; a port in use must be refused instead.
    int listeningSocket = -1;
    server.set_socket_options([&listeningSocket](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listeningSocket = sock;
    });
    farm.Register(server);

    const int boundPort = port == 0 ? server.bind_to_any_port(kHost) : (server.bind_to_port(kHost, port) ? port : -1);
    if (boundPort <= 0) {
        std::cerr << "tarvelin-demo-sites: cannot listen on " << kHost << ":" << port << "\n";
        return 1;
    }
    farm.SetPort(boundPort);
    // cpp-httplib listens with a backlog of 5: a burst of clients (a benchmark, parallel runs) would lose connection
    // attempts and wait a second for the retry. Listening again on the bound socket only raises the backlog.
    if (listeningSocket >= 0)
        ::listen(listeningSocket, SOMAXCONN);

    if (!cataloguePath.empty() &&
        !WriteFileAtomically(cataloguePath, tarvelin::demo::CatalogueText(farm.Sites(), boundPort)))
        return 1;
    // The ready file comes last, so whoever waits for it also finds the catalogue written.
    if (!readyPath.empty() && !WriteFileAtomically(readyPath, std::to_string(boundPort) + "\n"))
        return 1;
    std::cout << "tarvelin-demo-sites listening on http://" << kHost << ":" << boundPort << std::endl;

    std::atomic<bool> stopping{false};
    std::thread stopper([&server, &stopSignals, &stopping] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        stopping = true;
        server.stop();
    });
    const bool listened = server.listen_after_bind();
    // If listening ended for another reason, wake the stopper so it can be joined.
    if (!stopping)
        pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    return listened ? 0 : 1;
}
