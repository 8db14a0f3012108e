// The floor under a submission run: the same number of sequential GETs to the generated demo sites, made by a bare
// libcurl loop that builds no request, reads no catalogue and writes no file.
//   bare_requests PORT SITES  ->  "seconds=10.412 requests=500"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_requests PORT SITES\n");
        return 2;
    }
    const std::string port = argv[1];
    const int sites = std::atoi(argv[2]);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    int answered = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 1; n <= sites; ++n) {
        const std::string url = "http://127.0.0.1:" + port + "/gen/" + std::to_string(n) + "/add?pad=x";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        answered += curl_easy_perform(curl) == CURLE_OK ? 1 : 0;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    std::printf("seconds=%.3f requests=%d\n", took.count(), answered);
    return answered == sites ? 0 : 1;
}
