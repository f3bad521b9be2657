#pragma once
// A small HTTPS server for the token exchange tests: it makes a throw-away
// certificate authority and a "localhost" certificate signed by it, records
// every request it receives and answers each one with a scripted response.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.hpp"

namespace parlo::testing {

struct HttpRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // A slow peer: the last `trickled_bytes` of the body come a byte at a
    // time, each after `byte_pause`...
    std::size_t trickled_bytes = 0;
    std::chrono::milliseconds byte_pause{0};
    // ...and after this many bytes of the body nothing more comes, the link
    // held open until the client leaves.
    std::size_t falls_silent_after = std::string::npos;
};

class HttpsPeer {
public:
    using Script = std::function<HttpAnswer(const HttpRequest&)>;

    // Listens on 127.0.0.1 at a free port; `script` answers every request.
    explicit HttpsPeer(Script script);
    ~HttpsPeer();
    HttpsPeer(const HttpsPeer&) = delete;
    HttpsPeer& operator=(const HttpsPeer&) = delete;

    unsigned short port() const { return port_; }
    std::string host() const { return "localhost:" + std::to_string(port_); }
    // PEM file of the certificate authority that signed the server's certificate.
    std::string ca_file() const { return (dir_ / "ca.pem").string(); }
    // PEM file of an authority that signed nothing here.
    std::string stranger_ca_file() const { return (dir_ / "stranger.pem").string(); }

    std::vector<HttpRequest> requests() const;
    void set_script(Script script);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    TempFolder scratch_;
    const std::filesystem::path& dir_ = scratch_.path();
    unsigned short port_ = 0;
};

}  // namespace parlo::testing
