#include "submission/ProxySetting.h"

#include "submission/HTTPClass.h"
#include "submission/Transfer.h"

#include "support/ForwardingProxy.h"
#include "support/LocalServers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::ForwardingProxy;
using test::RawHttpServer;

TEST(ProxySetting, AddressesAreCheckedAndShownWithoutCredentials) {
    struct Case {
        std::string url;
        std::string problem;
        std::string shown;
        std::string kept;
    };
    const Case cases[] = {
        {"http://proxy:3128", "", "http://proxy:3128", "http://proxy:3128"},
        {"proxy:3128", "", "proxy:3128", "proxy:3128"},
        {"https://[::1]:8443/", "", "https://[::1]:8443/", "https://[::1]:8443/"},
        {"socks5h://ann:s3cret@p:1080", "", "socks5h://***@p:1080", "socks5h://p:1080"},
        {"http://ann:p@ss@proxy:3128", "", "http://***@proxy:3128", "http://proxy:3128"},
        {"ann:secret@proxy", "", "***@proxy", "proxy"},
        {"", "the proxy address is empty", "", ""},
        {"ftp://ann:secret@proxy:21",
         "ftp://***@proxy:21: a proxy is reached over http, https, socks4, socks4a, "
         "socks5 or socks5h",
         "ftp://***@proxy:21", "ftp://proxy:21"},
        {"http://ann:secret@:3128", "http://***@:3128: no host name", "http://***@:3128", "http://:3128"},
        {"http://proxy:port", "http://proxy:port: the port is not a number from 1 to 65535", "http://proxy:port",
         "http://proxy:port"},
        {"http://proxy:0", "http://proxy:0: the port is not a number from 1 to 65535", "http://proxy:0",
         "http://proxy:0"},
        {"http://proxy:99999", "http://proxy:99999: the port is not a number from 1 to 65535", "http://proxy:99999",
         "http://proxy:99999"},
        {"http://proxy:", "http://proxy:: the port is not a number from 1 to 65535", "http://proxy:", "http://proxy:"},
        {"http://pro xy:3128", "the proxy address holds a space or a control character", "http://pro xy:3128",
         "http://pro xy:3128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ProxyProblem(c.url), c.problem);
        EXPECT_EQ(ProxyForDisplay(c.url), c.shown);
        EXPECT_EQ(ProxyWithoutCredentials(c.url), c.kept);
        EXPECT_EQ(ProxyProblem(c.url).find("secret"), std::string::npos);
    }
}

// Sets (or with nullopt, unsets) an environment variable for one test, and puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name); old != nullptr)
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Which way a GET and a POST took, for each setting and environment: through the proxy, or straight to the site.
// The environment's variables count as curl counts them; --no-proxy overrides them, and no_proxy names the hosts
// that are reached directly even with a proxy given.
TEST(ProxySetting, RequestsGoThroughTheProxyThatTheSettingAndTheEnvironmentChoose) {
    RawHttpServer site([](const std::string&) { return RawHttpServer::Response("200 OK", "the site's answer"); });
    ForwardingProxy proxy;
    struct Case {
        const char* what;
        ProxySetting setting;
        std::optional<std::string> httpProxy, noProxy;
        bool throughProxy;
    };
    const Case cases[] = {
        {"no proxy anywhere", {}, std::nullopt, std::nullopt, false},
        {"http_proxy from the environment", {}, proxy.Url(), std::nullopt, true},
        {"http_proxy, but no_proxy names the host", {}, proxy.Url(), "127.0.0.1", false},
        {"a proxy given", {ProxySetting::Mode::Given, proxy.Url()}, std::nullopt, std::nullopt, true},
        {"a proxy given, and no_proxy names the host",
         {ProxySetting::Mode::Given, proxy.Url()},
         std::nullopt,
         "127.0.0.1",
         false},
        {"no proxy asked for, whatever the environment says",
         {ProxySetting::Mode::None, ""},
         proxy.Url(),
         std::nullopt,
         false},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnvironment httpProxy("http_proxy", c.httpProxy);
        const ScopedEnvironment allProxy("all_proxy", std::nullopt);
        const ScopedEnvironment noProxy("no_proxy", c.noProxy);
        const ScopedEnvironment noProxyUpper("NO_PROXY", std::nullopt);

        Transfer transfer;
        transfer.SetProxy(c.setting);
        std::string body;
        const auto fetch = transfer.Fetch(site.Base() + "/page?a=1", [&](const char* data, std::size_t size) {
            body.append(data, size);
            return true;
        });
        EXPECT_TRUE(fetch.Ok()) << fetch.error;
        EXPECT_EQ(body, "the site's answer");

        HTTPClass http;
        http.SetProxy(c.setting);
        EXPECT_EQ(http.PostOrGetData(site.Base() + "/add?pad=x", "POST"), "the site's answer");

        expected += c.throughProxy ? 2 : 0;
        const auto seen = proxy.Requests();
        ASSERT_EQ(seen.size(), expected);
        if (c.throughProxy) {
            EXPECT_EQ(seen[expected - 2].requestLine, "GET " + site.Base() + "/page?a=1 HTTP/1.1");
            EXPECT_EQ(seen[expected - 1].requestLine, "POST " + site.Base() + "/add HTTP/1.1");
        }
    }
    // Every request reached the site, by one way or the other, exactly once.
    EXPECT_EQ(site.Requests().size(), 2 * std::size(cases));
}

// A proxy's credentials go to the proxy as Proxy-Authorization, never to the site.
TEST(ProxySetting, CredentialsInTheProxyAddressGoToTheProxyOnly) {
    RawHttpServer site([](const std::string&) { return RawHttpServer::Response("200 OK", "ok"); });
    ForwardingProxy proxy;
    Transfer transfer;
    transfer.SetProxy({ProxySetting::Mode::Given, proxy.Url("ann:s3cret")});
    const auto fetch = transfer.Fetch(site.Base() + "/x", [](const char*, std::size_t) { return true; });
    ASSERT_TRUE(fetch.Ok()) << fetch.error;
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].proxyAuthorization, "Basic YW5uOnMzY3JldA=="); // ann:s3cret
    ASSERT_EQ(site.Requests().size(), 1u);
    EXPECT_EQ(site.Requests()[0].find("s3cret"), std::string::npos);
    EXPECT_EQ(site.Requests()[0].find("YW5uOnMzY3JldA"), std::string::npos);
}

} // namespace
} // namespace tarvelin
