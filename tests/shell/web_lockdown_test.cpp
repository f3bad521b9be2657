/*
 * Checks the URL rules that decide what the pages may load, which links are handed to the system
 * and which addresses count as the program's own. The tests call the rule functions directly with
 * literal URLs and share no state, so they can run in any order. The last one also checks how a
 * page address is turned into a resource path, where an empty path means refusal.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include "ui/page_server.hpp"
#include "ui/web_profile.hpp"

namespace parlo::ui {
namespace {

TEST(WebLockdown, PagesMayOnlyLoadOwnFilesInlineDataAndDiscordAvatarsOverHttps) {
    struct Case {
        const char* url;
        // Passed as the second argument of request_allowed. The same avatar address is allowed
        // with true and refused with false, so the URL alone doesn't decide.
        bool image;
        bool allowed;
    };
    const Case cases[] = {
        {"parlo://app/assets/index.js", false, true},
        {"parlo://app/index.html", false, true},
        {"parlo://other/index.html", false, false},
        {"data:image/png;base64,AAAA", true, true},
        {"https://cdn.discordapp.com/avatars/1/abc.webp?size=128", true, true},
        {"https://cdn.discordapp.com/embed/avatars/0.png", true, true},
        {"https://cdn.discordapp.com/avatars/1/abc.webp", false, false},  // not as an image: a fetch
        {"http://cdn.discordapp.com/embed/avatars/0.png", true, false},
        {"https://cdn.discordapp.com:8443/embed/avatars/0.png", true, false},
        {"https://user@cdn.discordapp.com/embed/avatars/0.png", true, false},
        {"https://cdn.discordapp.com.evil.example/a.png", true, false},
        {"https://example.com/tracker.png", true, false},
        {"file:///etc/passwd", false, false},
        {"qrc:/pages/index.html", false, false},
    };
    // Streaming the URL names the failing row, since EXPECT_EQ carries on with the rest of the
    // table.
    for (const Case& c : cases) EXPECT_EQ(request_allowed(QUrl(c.url), c.image), c.allowed) << c.url;
}

TEST(WebLockdown, OnlyWebMailAndPhoneLinksGoToTheSystemOpener) {
    // Plain http passes here, although the table above refuses it for images.
    for (const char* url : {"https://discord.com/developers", "http://localhost", "mailto:a@example.com", "tel:+123"})
        EXPECT_TRUE(openable_externally(QUrl(url))) << url;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "discord://-/users/1", "parlo://app/x",
                            "ftp://example.com", "smb://host/share", ""})
        EXPECT_FALSE(openable_externally(QUrl(url))) << url;
}

TEST(WebLockdown, TheBridgeAndNavigationAcceptOnlyTheProgramsOwnPages) {
    EXPECT_TRUE(is_own_page(page_url(false)));
    EXPECT_EQ(page_url(false).toString(), "parlo://app/index.html");
    EXPECT_EQ(page_url(true).toString(), "parlo://app/index.html#settings");
    // The third address has the right scheme but the wrong host, so checking the scheme alone
    // would not be enough.
    for (const char* url : {"https://example.com/", "about:blank", "parlo://evil/index.html", "file:///index.html"})
        EXPECT_FALSE(is_own_page(QUrl(url))) << url;
    // Paths that try to leave the page folder are refused before any lookup.
    EXPECT_TRUE(resolve_page_file(QUrl("parlo://app/../secret")).resource.isEmpty());
    // %2e is an encoded dot, so this is the same ../secret path as above and must be refused in
    // either spelling.
    EXPECT_TRUE(resolve_page_file(QUrl("parlo://app/%2e%2e/secret")).resource.isEmpty());
    EXPECT_EQ(resolve_page_file(QUrl("parlo://app/qwebchannel.js")).resource, ":/qtwebchannel/qwebchannel.js");
}

}  // namespace
}  // namespace parlo::ui
