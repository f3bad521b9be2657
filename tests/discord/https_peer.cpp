/*
 * Runs a scripted HTTPS server on a background thread inside the test process. The constructor
 * makes keys and certificates, writes two CA files, binds a free port and starts the thread last.
 * On that thread one coroutine accepts connections and spawns another per connection, which does
 * the handshake, reads one request, records it, calls the script and sends the answer. The script
 * and the request list are shared with the test's thread under one mutex. The script runs on the
 * server's single thread, so one that blocks stops all serving until it returns.
 */
#include "https_peer.hpp"
#include "base/ascii.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace parlo::testing {
namespace asio = boost::asio;
namespace http = boost::beast::http;

namespace {

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* c) const { X509_free(c); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test TLS setup failed: ") + what);
}

// The context carries the subject certificate because the value "hash" is computed from its public
// key, so the key must be set on `cert` first. X509_add_ext stores a copy, which is why the
// extension is freed here.
void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null `issuer` means self-signed: the certificate names itself as issuer, and `issuer_key` must
// then be its own key. Signing comes last because the signature covers all the fields set before
// it.
Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
    Cert cert(X509_new());
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    static std::mt19937 rng{std::random_device{}()};
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(rng() & 0x7fffffff));
    // Valid from an hour ago until a day ahead, so a small clock difference does not make it "not
    // yet valid".
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // The subject name must be filled in by now, since a self-signed certificate copies it as its
    // issuer name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (ca) {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
        add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    check(X509_sign(cert.get(), issuer_key, EVP_sha256()) > 0, "sign");
    return cert;
}

// BIO_get_mem_data hands out memory the BIO owns, so the text is copied into a string before
// BIO_free.
std::string pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return out;
}

// The null cipher leaves the key unencrypted, so it loads without a password.
std::string pem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return out;
}

// The temporary stream is closed at the end of the statement, so the file is complete on return.
void write_file(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

struct HttpsPeer::Impl {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    asio::ip::tcp::acceptor acceptor{io};
    // Guards `script` and `requests`; mutable so that the const requests() can lock it.
    mutable std::mutex mu;
    Script script;
    std::vector<HttpRequest> requests;
    std::thread thread;

    asio::awaitable<void> serve(asio::ip::tcp::socket socket) {
        try {
            asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), tls);
            co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
            boost::beast::flat_buffer buffer;
            http::request<http::string_body> req;
            co_await http::async_read(stream, buffer, req, asio::use_awaitable);
            HttpRequest seen;
            seen.method = std::string(req.method_string());
            seen.target = std::string(req.target());
            for (const auto& field : req) {
                    seen.headers[base::ascii_lower(field.name_string())] = std::string(field.value());
            }
            seen.body = req.body();
            Script current;
            {
                // The request is recorded before the script runs, so a test can count one whose
                // answer never comes. The script is copied and then called outside the lock, so
                // requests() and set_script() still work while it blocks.
                std::lock_guard lock(mu);
                requests.push_back(seen);
                current = script;
            }
            HttpAnswer answer = current(seen);
            http::response<http::string_body> res{static_cast<http::status>(answer.status), 11};
            res.set(http::field::content_type, "application/json");
            // set() replaces an existing field, so a Content-Type given by the script wins over
            // the JSON default.
            for (const auto& [k, v] : answer.headers) res.set(k, v);
            res.body() = answer.body;
            // One request per connection: each redirect hop back to this peer arrives on a new
            // one.
            res.keep_alive(false);
            // Content-Length becomes the size of the whole body, even when less is sent below, so
            // the client goes on waiting for the rest.
            res.prepare_payload();
            if (answer.trickled_bytes == 0 && answer.falls_silent_after == std::string::npos) {
                co_await http::async_write(stream, res, asio::use_awaitable);
            } else {
                http::response_serializer<http::string_body> head(res);
                co_await http::async_write_header(stream, head, asio::use_awaitable);
                const std::size_t sent = std::min(answer.body.size(), answer.falls_silent_after);
                // With a 38-byte body and 5 trickled bytes, 33 go out at once and the loop sends
                // the last 5. If the body falls silent after 19, those 19 go at once and the loop
                // does nothing. The inner min keeps the unsigned subtraction from wrapping when
                // `trickled_bytes` exceeds the body.
                const std::size_t at_once = std::min(sent, answer.body.size() - std::min(answer.body.size(), answer.trickled_bytes));
                co_await asio::async_write(stream, asio::buffer(answer.body.data(), at_once), asio::use_awaitable);
                asio::steady_timer pause(co_await asio::this_coro::executor);
                for (std::size_t i = at_once; i < sent; ++i) {
                    pause.expires_after(answer.byte_pause);
                    co_await pause.async_wait(asio::use_awaitable);
                    co_await asio::async_write(stream, asio::buffer(&answer.body[i], 1), asio::use_awaitable);
                }
                if (sent < answer.body.size()) {
                    char ignored_byte;
                    // This read keeps the link open: it completes when the client leaves, and
                    // as_tuple turns the error into a value instead of an exception.
                    auto [gone, n] = co_await stream.async_read_some(asio::buffer(&ignored_byte, 1),
                                                                     asio::as_tuple(asio::use_awaitable));
                    (void)gone, (void)n;
                    co_return;
                }
            }
            boost::system::error_code ignored;
            stream.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        } catch (const std::exception&) {
            // A client that gives up (a refused certificate) is part of the tests.
        }
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            // An accept error, such as the one a closed acceptor gives, ends the loop quietly.
            auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
            if (ec) co_return;
            asio::co_spawn(io, serve(std::move(socket)), asio::detached);
        }
    }
};

HttpsPeer::HttpsPeer(Script script) : impl_(std::make_unique<Impl>()) {

    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    Key stranger_key(EVP_EC_gen("P-256"));
    check(ca_key && server_key && stranger_key, "key");
    Cert ca = make_cert(ca_key.get(), "Parlo test CA", nullptr, ca_key.get(), true);
    Cert server = make_cert(server_key.get(), "localhost", ca.get(), ca_key.get(), false);
    Cert stranger = make_cert(stranger_key.get(), "Parlo stranger CA", nullptr, stranger_key.get(), true);
    write_file(dir_ / "ca.pem", pem(ca.get()));
    write_file(dir_ / "stranger.pem", pem(stranger.get()));

    std::string cert_pem = pem(server.get());
    std::string key_pem = pem(server_key.get());
    impl_->tls.use_certificate_chain(asio::buffer(cert_pem));
    impl_->tls.use_private_key(asio::buffer(key_pem), asio::ssl::context::pem);
    impl_->script = std::move(script);

    // Port 0 lets the system choose a free port, which is read back after bind.
    asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(ep.protocol());
    impl_->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    impl_->acceptor.bind(ep);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
    // Started last, so the setup above needs no lock. The accept loop is already queued, otherwise
    // run() would find no work and return at once. Clients connecting before it runs wait in the
    // listen backlog.
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

// stop() makes run() return without waiting for open connections, but join() still waits for a
// handler in progress. A test whose script blocks must release it before the peer is destroyed.
HttpsPeer::~HttpsPeer() {
    asio::post(impl_->io, [this] {
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
    });
    impl_->io.stop();
    impl_->thread.join();
}

std::vector<HttpRequest> HttpsPeer::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->requests;
}

void HttpsPeer::set_script(Script script) {
    std::lock_guard lock(impl_->mu);
    impl_->script = std::move(script);
}

}  // namespace parlo::testing
