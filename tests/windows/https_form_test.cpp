// The form POST through WinHTTP against the Discord simulator's HTTPS token
// endpoint, started beside Wine by the test step (PARLO_SIM_HTTPS_PORT and
// PARLO_SIM_CA). The simulator's throw-away authority is added to the test
// prefix's trusted roots here, and only here, after one request has shown
// that it is refused while it is not trusted.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "discord/auth/https_form.hpp"
#include "support/loop_and_log.hpp"
#include "windows/child_process.hpp"

namespace parlo::discord::auth {
namespace {

// Adds the PEM certificate in `file` to the current user's trusted roots.
// (Windows itself asks the user first; Wine, where this runs, does not.)
bool trust_root(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return false;
    std::string der(size, '\0');
    if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                              nullptr, nullptr))
        return false;
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (root == nullptr) return false;
    const bool added = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                        size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return added;
}

class WinHttpForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* port = std::getenv("PARLO_SIM_HTTPS_PORT");
        const char* ca = std::getenv("PARLO_SIM_CA");
        ASSERT_TRUE(port != nullptr && ca != nullptr) << "the test step starts the simulator and names it";
        base = std::string("https://localhost:") + port;
        // In a process of its own: Wine reads the trusted roots once per
        // process, so a root added after a refusal counts only in the next one.
        before_trust = post_from_child(base + "/api/oauth2/token");
        ASSERT_TRUE(trust_root(ca)) << "could not add the test authority to the trusted roots";
    }
    // The HTTPS child's exit code: 0 answered, 1 refused before any answer.
    static DWORD post_from_child(const std::string& url) {
        return parlo::testing::run_beside(PARLO_HTTPS_CHILD, std::wstring(url.begin(), url.end()));
    }
    static HttpResult post(const std::string& url, const FormFields& fields) {
        return testing::run_coro(post_form(url, encode_form(fields), {}));
    }
    static inline std::string base;
    static inline DWORD before_trust = 0;
};

// The same address, server and certificate (whose name is "localhost") before
// and after its authority joins the trusted roots: only the trust differs, so
// the refusal is the authority's. (Wine reports it as a secure channel error,
// 12157, without the certificate failure flags Windows gives.)
TEST_F(WinHttpForm, ACertificateFromAnUntrustedAuthorityIsRefusedBeforeAnyAnswer) {
    EXPECT_EQ(before_trust, 1u);
    EXPECT_EQ(post_from_child(base + "/api/oauth2/token"), 0u);
}

TEST_F(WinHttpForm, AnswersOfTheTokenEndpointArriveWithTheirStatus) {
    auto r = post(base + "/api/oauth2/token", {{"grant_type", "refresh_token"},
                                               {"refresh_token", "not a token"},
                                               {"client_id", "1234567890123456789"},
                                               {"client_secret", "s"}});
    ASSERT_TRUE(r) << r.error().error.chain();
    EXPECT_EQ(r->status, 400);
    const auto body = nlohmann::json::parse(r->body, nullptr, false);
    EXPECT_EQ(body.value("error", ""), "invalid_grant") << r->body;

    auto missing = post(base + "/nowhere", {});
    ASSERT_TRUE(missing) << missing.error().error.chain();
    EXPECT_EQ(missing->status, 404);
}

TEST_F(WinHttpForm, OnlyHttpsIsSpoken) {
    const std::string plain = "http" + base.substr(5);
    auto r = post(plain + "/api/oauth2/token", {{"grant_type", "refresh_token"}});
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().head_received);
}

TEST_F(WinHttpForm, NoListenerFailsBeforeAnyAnswer) {
    auto r = post("https://localhost:1/api/oauth2/token", {{"grant_type", "refresh_token"}});
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().head_received);
    EXPECT_FALSE(r.error().error.plain().empty());
}

}  // namespace
}  // namespace parlo::discord::auth
