/*
 * Holds the hand-written JSON text of the overlay state against the JSON library's own output,
 * byte for byte. A table of states covers the awkward inputs: escapes, non-ASCII text, empty and
 * absent fields, flags and extreme numbers. Each state then goes through the whole-state writer,
 * its members through the single-member writer, and the state once more with the member texts just
 * produced, so a difference on one path shows on its own.
 */
#include "discord/overlay/overlay_state.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace parlo::discord::overlay {
namespace {

OverlayUser member(std::string id, std::string name, double volume = 100) {
    OverlayUser u;
    u.id = std::move(id);
    u.username = name;
    // name is copied into username first and moved only here; the other way round username would
    // get a moved-from string.
    u.display_name = std::move(name);
    u.discriminator = "0";
    u.volume = volume;
    return u;
}

// The overlay state goes out as text written by hand on every speaking change;
// it must read exactly as the JSON library writes it, for every state: the
// whole text, the text from members written earlier, and one member alone.
TEST(OverlayStateText, MatchesTheJsonWriterByteForByte) {
    struct Case {
        const char* name;
        OverlayState state;
    };
    std::vector<Case> cases;
    cases.push_back({"nothing", OverlayState{}});
    {
        OverlayState s;
        s.status = OverlayStatus::WaitingDiscord;
        s.message = "Quote \" back\\slash \b\f\n\r\t \x01\x1f\x7f slash / é 😀";
        s.channel = OverlayChannel{"1", ""};
        s.me_id = "42";
        cases.push_back({"controls, quotes and non-ASCII in the message, empty channel name", s});
    }
    {
        OverlayState s;
        s.status = OverlayStatus::Connected;
        s.channel = OverlayChannel{"\"A\"", "Squad \xE2\x80\xA8 \U0001F3AE"};
        OverlayUser odd = member("7", "a\"b\\c");
        odd.display_name = "Ζωή\n\t\x02";
        odd.avatar = "";
        odd.discriminator = "";
        odd.speaking = odd.self_muted = odd.server_deafened = odd.bot = true;
        OverlayUser empty = member("", "");
        empty.avatar = "a_\x1f";
        empty.self_deafened = empty.server_muted = true;
        s.users = {odd, empty, member("9", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80")};
        s.me_id = std::nullopt;
        cases.push_back({"odd member names, empty fields, every flag", s});
    }
    {
        // The number writer switches between plain and exponent forms at 1e-4 and 1e15.
        OverlayState s;
        s.status = OverlayStatus::Authorizing;
        // Infinity and NaN have no JSON form; the library writes null for them, and the
        // hand-written text must do the same. -0.0 is listed apart from 0 because its sign is
        // printed.
        const double volumes[] = {100, 55.5, 0, 200, 1e-7, 123456789012.0, 0.1, -0.0, 0.0005, 0.0001, 0.00012345,
                                  100000, 1e14, 999999999999999.0, 1e15, 1e16, 1.5e300, -2.5e-5, 5e-324,
                                  std::numeric_limits<double>::max(), 0.30000000000000004,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
        for (double v : volumes) s.users.push_back(member("7", "v", v));
        cases.push_back({"volumes", s});
    }
    for (OverlayStatus status : {OverlayStatus::Idle, OverlayStatus::Connecting, OverlayStatus::Error}) {
        OverlayState s;
        s.status = status;
        s.message = "";
        s.me_id = "";
        cases.push_back({"statuses, empty message and me_id", s});
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = to_json(c.state).dump();
        EXPECT_EQ(to_json_text(c.state), expected);
        std::vector<std::string> texts;
        for (const auto& u : c.state.users) {
            // Starting from "kept" shows that the writer appends and leaves earlier text alone;
            // substr(4) below takes those four letters off again.
            std::string text = "kept";
            append_json_text(text, u);
            EXPECT_EQ(text, "kept" + to_json(u).dump());
            texts.push_back(text.substr(4));
        }
        // One text per user, in the order of users; for a state with no users the list is empty
        // and must still give the same text.
        EXPECT_EQ(to_json_text(c.state, texts), expected);
    }
}

}  // namespace
}  // namespace parlo::discord::overlay
