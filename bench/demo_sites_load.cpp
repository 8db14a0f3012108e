// Load on a running tarvelin-demo-sites: how fast one client's submissions are answered one after another, and
// whether slow (latency) sites are served side by side rather than one after another.
//
//   demo_sites_load PORT SEQUENTIAL CONCURRENT
//     SEQUENTIAL  POSTs to Alpha Downloads on one reused connection
//     CONCURRENT  GETs to generated sites 1..CONCURRENT, all started at once
//
// Run through bench/demo_sites_load.sh, which starts the farm with matching options.

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PORT SEQUENTIAL CONCURRENT\n", argv[0]);
        return 2;
    }
    const std::string root = std::string("http://127.0.0.1:") + argv[1];
    const int sequential = std::atoi(argv[2]);
    const int concurrent = std::atoi(argv[3]);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const std::string body = "pad=http%3A%2F%2F127%2E0%2E0%2E1%2Fpad%2Fsample%2Exml&category=3&rn=&type=new&agree=yes"
                             "&lang=en";
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, (root + "/alpha/submit/add.php").c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    int failures = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < sequential; ++i) {
        if (curl_easy_perform(easy) != CURLE_OK)
            ++failures;
    }
    const double sequentialSeconds = Seconds(start);
    curl_easy_cleanup(easy);
    std::printf("sequential: %d POSTs in %.3f s = %.0f submissions/s, %.3f ms each, %d failed\n", sequential,
                sequentialSeconds, sequential / sequentialSeconds, 1000.0 * sequentialSeconds / sequential, failures);

    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    for (int n = 1; n <= concurrent; ++n) {
        CURL* handle = curl_easy_init();
        const std::string url = root + "/gen/" + std::to_string(n) + "/add?pad=http%3A%2F%2Fh%2Fp%2Exml&category=" +
                                (n % 4 == 1   ? "Others%3A%3AOthers"
                                 : n % 4 == 2 ? "137"
                                 : n % 4 == 3 ? "95"
                                              : "2_50");
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Discard);
        curl_multi_add_handle(multi, handle);
        handles.push_back(handle);
    }
    start = std::chrono::steady_clock::now();
    int running = 0;
    do {
        curl_multi_perform(multi, &running);
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    } while (running > 0);
    const double concurrentSeconds = Seconds(start);
    failures = 0;
    int messages = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &messages)) {
        if (message->msg == CURLMSG_DONE && message->data.result != CURLE_OK)
            ++failures;
    }
    for (CURL* handle : handles) {
        curl_multi_remove_handle(multi, handle);
        curl_easy_cleanup(handle);
    }
    curl_multi_cleanup(multi);
    std::printf("concurrent: %d GETs to latency sites answered in %.3f s all together, %d failed\n", concurrent,
                concurrentSeconds, failures);
    curl_global_cleanup();
    return 0;
}
