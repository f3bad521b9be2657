/*
 * Feeds JSON shaped like Discord's RPC messages through voice tracking and checks what comes out.
 * The first tests call the parsing, lower-casing and sorting functions directly. The fixture tests
 * run the handlers to their end against a fake host and fake commands, which share one tracking
 * state, and then look at three outputs: the commands sent, the overlay state published and the
 * join records. Most of them call load() first, so that a channel is being followed before events
 * arrive, and they drain the recorded commands and notices between steps, so each check sees only
 * what is new. The last test checks how a volume request is turned into a command.
 */
#include "discord/voice/voice.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "discord/overlay/status.hpp"
#include "fakes.hpp"
#include "support/loop_and_log.hpp"
#include "discord/voice/volume_command.hpp"
#include "text/lower_case.hpp"

namespace parlo::discord::voice {
namespace {

using nlohmann::json;
using storage::JoinKind;

// Builds a complete, quiet member that a test changes through extra. The nick is empty, so the
// display name comes from global_name unless a test sets a nick.
json voice_state(const std::string& id, const std::string& name, json extra = json::object()) {
    json s{{"nick", ""},
           {"mute", false},
           {"volume", 100},
           {"voice_state", {{"mute", false}, {"deaf", false}, {"self_mute", false}, {"self_deaf", false}}},
           {"user", {{"id", id}, {"username", name}, {"global_name", name}, {"discriminator", "0"}, {"avatar", nullptr}, {"bot", false}}}};
    // A merge patch goes into nested objects, so {"voice_state": {"self_mute": true}} changes one
    // flag and keeps the other three. A null in extra would remove the key rather than store null.
    s.merge_patch(extra);
    return s;
}

json channel(const std::string& id, const std::string& name, std::vector<json> members) {
    return json{{"id", id}, {"name", name}, {"voice_states", members}};
}

// The "DISPATCH" command is what marks a message as an event; a message with another cmd is a
// reply and is not acted on when it comes this way.
json event(const std::string& evt, json data) {
    return json{{"cmd", "DISPATCH"}, {"evt", evt}, {"data", std::move(data)}, {"nonce", nullptr}};
}

// ---- pure parts --------------------------------------------------------------------------

TEST(VoiceState, EachFieldFallsBackAsDiscordLeavesItOut) {
    struct Case {
        const char* name;
        json state;
        const char* expected;  // the member's JSON, or "none"
    };
    // Flags are read from the inner voice_state when it is there: the first case has an outer mute
    // of true but an inner one of false, and server_muted is false. Without the inner object, as
    // in the second case, the outer flags count. The display name is the first non-empty one of
    // nick, global_name and username, and "Unknown" stands in when there is none. An empty avatar
    // becomes null, while an empty discriminator is kept and only a missing one becomes "0".
    const Case cases[] = {
        {"everything given, nick wins, inner flags",
         json::parse(R"({"nick":"Nicky","volume":55.5,"mute":true,
            "voice_state":{"mute":false,"deaf":true,"self_mute":true,"self_deaf":false},
            "user":{"id":"1","username":"nick_u","global_name":"Glob","avatar":"abc","discriminator":"1234","bot":true}})"),
         R"({"id":"1","username":"nick_u","display_name":"Nicky","avatar":"abc","discriminator":"1234","speaking":false,"self_muted":true,"self_deafened":false,"server_muted":false,"server_deafened":true,"bot":true,"volume":55.5})"},
        {"empty nick and null global name give the username; flags on the outer object",
         json::parse(R"({"nick":"","self_mute":true,"deaf":true,"user":{"id":"2","username":"plain","global_name":null,"avatar":""}})"),
         R"({"id":"2","username":"plain","display_name":"plain","avatar":null,"discriminator":"0","speaking":false,"self_muted":true,"self_deafened":false,"server_muted":false,"server_deafened":true,"bot":false,"volume":100.0})"},
        {"no username, empty discriminator kept, truthy non-booleans are false, volume not a number",
         json::parse(R"({"volume":"loud","mute":1,"user":{"id":"3","global_name":"","discriminator":"","bot":"yes"}})"),
         R"({"id":"3","username":"Unknown","display_name":"Unknown","avatar":null,"discriminator":"","speaking":false,"self_muted":false,"self_deafened":false,"server_muted":false,"server_deafened":false,"bot":false,"volume":100.0})"},
        {"numeric id", json::parse(R"({"user":{"id":3,"username":"x"}})"), "none"},
        {"no user", json::parse(R"({"nick":"x"})"), "none"},
        {"not an object", json::parse(R"([1])"), "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse_voice_state(c.state);
        // The comparison is of text, so the order of the keys and the form of the numbers count
        // too: the default volume has to print as 100.0, not 100.
        EXPECT_EQ(parsed ? to_json(*parsed).dump() : "none", c.expected);
    }
}

// Ids go into image addresses, commands and files: only Discord's
// snowflakes are taken, and the refusal is logged without the peer's bytes.
// Names are cut to 256 characters, multi-byte ones counted once.
TEST(VoiceState, IdsMustBeSnowflakesAndNamesAreCutWhereRead) {
    testing::LogCapture log;
    // The 21 digits are one more than the longest id accepted below, which has 20. The last entry
    // is two Arabic-Indic digits in UTF-8, so a digit test that follows Unicode would wrongly let
    // it through.
    for (const char* bad : {"..", "", "12a4", "123456789012345678901", "-1", " 12", "\xD9\xA1\xD9\xA2"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parse_voice_state(voice_state(bad, "bob")), std::nullopt);
        EXPECT_EQ(event_user_id(json{{"user_id", bad}}), std::nullopt);
        EXPECT_EQ(event_user_id(json{{"user", {{"id", bad}}}, {"user_id", "5"}}), std::nullopt)
            << "a bad id in the user object is not made good by another";
    }
    EXPECT_EQ(event_user_id(json{{"user", {{"id", "12345678901234567890"}}}}), "12345678901234567890");
    // A number in the user object counts as no id at all, so user_id is used instead. That differs
    // from a string that is not a snowflake, which ends the search with no id.
    EXPECT_EQ(event_user_id(json{{"user", {{"id", 5}}}, {"user_id", "6"}}), "6");
    // Each captured line must equal one of three fixed texts, so a message that quoted the refused
    // id would fail here.
    for (const auto& line : log.texts()) {
        EXPECT_TRUE(line == "a voice state was ignored: its \"id\" is not a Discord id" ||
                    line == "an event was ignored: its \"user_id\" is not a Discord id" ||
                    line == "an event was ignored: its \"id\" is not a Discord id")
            << line;
    }

    std::string long_name;
    for (int i = 0; i < 300; ++i) long_name += "\xC3\xA9";  // é
    // substr counts bytes and é takes two in UTF-8, so 256 characters are 512 bytes. A limit
    // applied to bytes would leave only 128 of them.
    const std::string cut = long_name.substr(0, 2 * 256);
    auto member = parse_voice_state(voice_state("1", long_name, {{"nick", long_name}, {"user", {{"username", long_name}}}}));
    ASSERT_TRUE(member);
    EXPECT_EQ(member->display_name, cut);
    EXPECT_EQ(member->username, cut);
    // With an empty nick and the username patched to "u", the long text can only have come from
    // global_name, so this covers the cut on that field.
    auto by_global = parse_voice_state(voice_state("1", long_name, {{"user", {{"username", "u"}}}}));
    EXPECT_EQ(by_global->display_name, cut);
    const std::string exactly = long_name.substr(0, 2 * 256);
    EXPECT_EQ(parse_voice_state(voice_state("1", exactly))->display_name, exactly) << "256 characters stay whole";
}

TEST(VoiceState, LowerCasingIsFullUnicode) {
    struct Case {
        const char* in;
        const char* out;
    };
    // İ becomes two code points, i and a combining dot, so the result can be longer than the
    // input. A Σ that ends a word becomes ς, also before a full stop. It stays σ when a letter
    // follows, even across an apostrophe, and when no letter comes before it. The byte 0xFF is not
    // valid UTF-8 and passes through unchanged while the letters after it are still lowered. Its
    // literal is split because A and B are hex digits and would otherwise be read as part of the
    // escape.
    const Case cases[] = {
        {"Bob", "bob"},           {"ÉMILE", "émile"},         {"İstanbul", "i\xCC\x87stanbul"},
        {"ΟΔΟΣ", "οδος"},         {"ΣΑ", "σα"},               {"Σ", "σ"},
        {"ΟΔΟΣ.", "οδος."},       {"ΑΣ'Β", "ασ'β"},           {"ǅ", "ǆ"},
        {"ＡＢＣ", "ａｂｃ"},     {"\xFF" "AB", "\xFF" "ab"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::lower_case(c.in), c.out) << c.in;
}

TEST(VoiceState, MembersSortByLowerCasedNameByteByByte) {
    std::unordered_map<std::string, discord::overlay::OverlayUser> members;
    for (auto [id, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"1", "Bob"}, {"2", "alice"}, {"3", "Émile"}, {"4", "zed"}, {"5", "al"}, {"6", "_under"}, {"7", "ZOE"}}) {
        members[id] = *parse_voice_state(voice_state(id, name));
    }
    std::vector<std::string> order;
    for (const auto* m : display_order(members)) order.push_back(m->display_name);
    // The underscore (0x5F) sorts before a (0x61), but would come after Z (0x5A) if the names were
    // not lowered first. "al" precedes "alice" as its prefix, and é begins with the byte 0xC3,
    // which puts it after z. The map has no order of its own, so the result comes from the sort
    // alone.
    EXPECT_EQ(order, (std::vector<std::string>{"_under", "al", "alice", "Bob", "zed", "ZOE", "Émile"}));
}

// ---- event handling --------------------------------------------------------------------------

class VoiceTrackingTest : public ::testing::Test {
protected:
    // The status has to be Connected for a publish to clear the message. The id "100" is the
    // signed-in user's, so a leave event for it means that the user left, not just another member.
    VoiceTrackingTest() {
        host.overlay().lock()->status = discord::overlay::OverlayStatus::Connected;
        host.overlay().lock()->message = "Signed in as Sim User. Join a voice channel to see the list.";
        voice.me_id = "100";
    }

    // Each publish stores the members as a whole publish would: in display
    // order, none left stale from an earlier publish.
    void handle(json message) {
        testing::run_coro(handle_voice_message(ctx, message));
        // Before the first publish the overlay still holds what the constructor put there, so
        // there is nothing yet to compare with the tracked members.
        if (published() > 0) {
            EXPECT_EQ(host.overlay().snapshot().users, from_scratch());
        }
    }
    void load() { testing::run_coro(first_load(ctx)); }
    // The data of a reply to a command this session sent.
    void reply_to(std::string_view cmd, const json& data) {
        testing::run_coro(handle_command_reply(ctx, cmd, data));
        if (published() > 0) {
            EXPECT_EQ(host.overlay().snapshot().users, from_scratch());
        }
    }
    std::vector<discord::overlay::OverlayUser> from_scratch() {
        std::vector<discord::overlay::OverlayUser> out;
        for (const auto* m : display_order(voice.members)) out.push_back(*m);
        return out;
    }

    // The channel that GET_SELECTED_VOICE_CHANNEL returns.
    void selected(json data) {
        // The data is captured by value, so the answer outlives the caller's JSON and is given
        // again for each later query until selected() is called anew. Other commands succeed with
        // an empty object.
        commands.answer = [data](const json& p) {
            if (p["cmd"] == "GET_SELECTED_VOICE_CHANNEL") return base::Result<json>(data);
            return base::Result<json>(json::object());
        };
    }

    std::string overlay() { return to_json(host.overlay().snapshot()).dump(); }
    // The display names in the order published, with a star after those speaking, so one
    // comparison covers membership, order and speaking marks.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& u : host.overlay().snapshot().users) out.push_back(u.display_name + (u.speaking ? "*" : ""));
        return out;
    }
    // Writes each record as "kind user name @channel", with "-" for a missing user or channel, and
    // empties the list. A second call therefore shows only what was recorded since the first.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& j : joins)
            out.push_back(std::string(storage::kind_name(j.kind)) + " " + j.user_id.value_or("-") + " " +
                          j.display_name + " @" + j.channel_name.value_or("-"));
        joins.clear();
        return out;
    }
    testing::FakeHost host;
    // Counts the publishes since the host was last cleared. Tests compare it before and after a
    // step to show that nothing was published.
    std::size_t published() { return host.payloads("overlay-state").size(); }

    testing::FakeCommands commands;
    VoiceTracking voice;
    std::vector<storage::JoinEvent> joins;
    // Declared last because members are initialised in the order they are declared, and this one
    // is built from the host, commands and tracking above it.
    VoiceContext ctx{host, commands, voice, [this](storage::JoinEvent e) { joins.push_back(std::move(e)); }};
};

// Lists the commands in the order of channel_events, so the expected sequence follows the list the
// code itself uses.
std::vector<std::string> five(const std::string& cmd, const std::string& channel_id) {
    std::vector<std::string> out;
    for (auto evt : channel_events) out.push_back(cmd + " " + std::string(evt) + " " + channel_id);
    return out;
}

TEST_F(VoiceTrackingTest, FollowsTheChannelThroughJoinsLeavesSpeakingAndSwitches) {
    selected(channel("501", "Squad", {voice_state("100", "Me"), voice_state("1", "bob"), voice_state("2", "Alice")}));
    load();
    // The subscription to channel selections goes out before the question about the current
    // channel, so a switch made while the answer is on its way still arrives as an event.
    auto expected = std::vector<std::string>{"SUBSCRIBE VOICE_CHANNEL_SELECT", "GET_SELECTED_VOICE_CHANNEL"};
    for (auto& s : five("SUBSCRIBE", "501")) expected.push_back(s);
    EXPECT_EQ(commands.take(), expected);
    EXPECT_EQ(notices(), (std::vector<std::string>{"channel - Joined Squad @Squad"})) << "no joins for the members found";
    EXPECT_EQ(names(), (std::vector<std::string>{"Alice", "bob", "Me"}));
    auto state = host.overlay().snapshot();
    EXPECT_EQ(state.message, std::nullopt) << "publishing while connected clears the sign-in text";
    EXPECT_EQ(to_json(*state.channel).dump(), R"({"id":"501","name":"Squad"})");
    EXPECT_EQ(state.me_id, "100");
    EXPECT_EQ(host.channel_changes(), std::vector<bool>{true}) << "the first channel is a change";

    // Speaking marks are kept for members; of strangers' only the last few
    // wait, and a member whose speaking came before them shows it on arrival.
    auto before_strangers = published();
    // The ids run from 90000 to 900099, so the first one sent is the oldest mark and has long been
    // dropped when xena arrives with it.
    for (int i = 0; i < 100; ++i) handle(event("SPEAKING_START", {{"user_id", "9000" + std::to_string(i)}}));
    handle(event("SPEAKING_START", {{"user_id", "3"}, {"channel_id", "501"}}));
    handle(event("SPEAKING_START", {{"user_id", "7"}}));
    handle(event("SPEAKING_STOP", {{"user_id", "7"}}));
    // None of these users is a member yet, so their marks wait in early_speaking, which is
    // bounded, and nothing is published for them.
    EXPECT_TRUE(voice.speaking.empty());
    EXPECT_LE(voice.early_speaking.size(), 16u);
    EXPECT_EQ(published(), before_strangers);
    handle(event("VOICE_STATE_CREATE", voice_state("3", "carol")));
    handle(event("VOICE_STATE_CREATE", voice_state("7", "gus")));
    handle(event("VOICE_STATE_CREATE", voice_state("90000", "xena")));
    EXPECT_EQ(names(), (std::vector<std::string>{"Alice", "bob", "carol*", "gus", "Me", "xena"}))
        << "carol's early start shows, gus stopped before he came, xena's mark was pushed out long ago";
    handle(event("VOICE_STATE_DELETE", {{"user_id", "7"}}));
    handle(event("VOICE_STATE_DELETE", {{"user_id", "90000"}}));
    EXPECT_EQ(notices(), (std::vector<std::string>{"join 3 carol @Squad", "join 7 gus @Squad", "join 90000 xena @Squad",
                                                   "leave 7 gus @Squad", "leave 90000 xena @Squad"}));
    handle(event("SPEAKING_START", {{"user_id", "3"}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Alice", "bob", "carol*", "Me"}));
    handle(event("SPEAKING_STOP", {{"user_id", "3"}}));
    handle(event("SPEAKING_START", {{"user_id", "1"}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Alice", "bob*", "carol", "Me"}));
    // An update keeps the speaking mark; an update for a stranger is a join.
    handle(event("VOICE_STATE_UPDATE", voice_state("1", "bob", {{"voice_state", {{"self_mute", true}}}})));
    // The id 4 was never announced by a create event, so this update both adds dave and records a
    // join, as the notices below show.
    handle(event("VOICE_STATE_UPDATE", voice_state("4", "dave")));
    EXPECT_EQ(names(), (std::vector<std::string>{"Alice", "bob*", "carol", "dave", "Me"}));
    // Row 1 is bob in display order, after Alice. His update carried no speaking information, yet
    // his star stays.
    EXPECT_TRUE(host.overlay().snapshot().users[1].self_muted);
    // A new name moves the member; speaking after that marks the right row.
    handle(event("VOICE_STATE_UPDATE", voice_state("4", "Aaron")));
    // The rename has moved this member from after carol to the first row, so the mark must be
    // found by id and not by a remembered position.
    handle(event("SPEAKING_START", {{"user_id", "4"}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Aaron*", "Alice", "bob*", "carol", "Me"}));
    handle(event("VOICE_STATE_UPDATE", voice_state("4", "dave")));
    handle(event("SPEAKING_STOP", {{"user_id", "4"}}));
    // A list emptied in between is filled again whole.
    clear_roster(host);
    // carol was already silent, so this event changes no mark. The list comes back whole because
    // clear_roster empties only what the overlay shows, while the tracked members remain.
    handle(event("SPEAKING_STOP", {{"user_id", "3"}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Alice", "bob*", "carol", "dave", "Me"}));
    // The id of a leaving member is taken from the user object here and from user_id in the next
    // event; both forms have to work.
    handle(event("VOICE_STATE_DELETE", {{"user", {{"id", "2"}}}}));
    handle(event("VOICE_STATE_DELETE", {{"user_id", "4"}}));
    // dave's two renames leave no trace here: an update of a known member is not recorded.
    EXPECT_EQ(notices(), (std::vector<std::string>{"join 4 dave @Squad", "leave 2 Alice @Squad", "leave 4 dave @Squad"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"bob*", "carol", "Me"}));

    // A volume reply updates the member once; the same reply again changes nothing.
    auto before = published();
    const json volume{{"user_id", "1"}, {"volume", 55}};
    reply_to("SET_USER_VOICE_SETTINGS", volume);
    reply_to("SET_USER_VOICE_SETTINGS", volume);
    // Two replies with the volume 55 give one publish, since the second finds the value already
    // set.
    EXPECT_EQ(published(), before + 1);
    EXPECT_EQ(host.overlay().snapshot().users[0].volume, 55);
    // Members coming, going and speaking are no channel change; emptying the
    // list and filling it again are two.
    EXPECT_EQ(host.channel_changes(), (std::vector<bool>{true, false, true}));

    // Switching to B: A's five events go, B's five come, one notice, no joins for B's members.
    selected(channel("502", "Raid", {voice_state("100", "Me"), voice_state("5", "eve")}));
    handle(event("VOICE_CHANNEL_SELECT", {{"channel_id", "502"}, {"guild_id", "g"}}));
    // The new channel is asked for before the old one's events are dropped, so if the query fails
    // the old channel is still being followed.
    expected = {"GET_SELECTED_VOICE_CHANNEL"};
    for (auto& s : five("UNSUBSCRIBE", "501")) expected.push_back(s);
    for (auto& s : five("SUBSCRIBE", "502")) expected.push_back(s);
    EXPECT_EQ(commands.take(), expected);
    EXPECT_EQ(notices(), (std::vector<std::string>{"channel - Switched to Raid @Raid"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"eve", "Me"})) << "bob's speaking mark left with him";
    EXPECT_EQ(host.channel_changes(), (std::vector<bool>{true, false, true, true})) << "a switch is a change";

    // Leaving voice: the empty list is published at once and again after the follow-up.
    selected(json(nullptr));
    // Drops the recorded publishes and channel changes, so that the checks below see only those
    // caused by leaving.
    host.clear();
    handle(event("VOICE_CHANNEL_SELECT", {{"channel_id", nullptr}}));
    // With a null channel_id it is already known that the user left, so the unsubscribing comes
    // before the query, the reverse of a switch.
    expected = five("UNSUBSCRIBE", "502");
    expected.push_back("GET_SELECTED_VOICE_CHANNEL");
    EXPECT_EQ(commands.take(), expected);
    const std::string empty =
        R"({"status":"connected","message":"You're not in a voice channel.","channel":null,"users":[],"me_id":"100"})";
    // Both publishes must be identical: the null answer to the query confirms the empty list and
    // neither alters it nor adds a second notice.
    EXPECT_EQ(host.payloads("overlay-state"), (std::vector<std::string>{empty, empty}));
    EXPECT_EQ(notices(), (std::vector<std::string>{"channel - Left voice @Raid"}));
    EXPECT_FALSE(voice.in_channel);
    EXPECT_EQ(host.channel_changes(), std::vector<bool>{false}) << "leaving is one change";
    // Out of a channel nobody's joins are recorded.
    handle(event("VOICE_STATE_CREATE", voice_state("6", "frank")));
    EXPECT_EQ(notices(), std::vector<std::string>{});
}

TEST_F(VoiceTrackingTest, TheUserRemovedFromTheChannelLeavesVoice) {
    selected(channel("501", "Squad", {voice_state("100", "Me"), voice_state("1", "bob")}));
    load();
    commands.take();
    notices();
    // The id is the signed-in user's own, so the whole channel is dropped. No query follows, and
    // the message is null, unlike the text shown after a selection of no channel.
    handle(event("VOICE_STATE_DELETE", {{"user", {{"id", "100"}}}}));
    EXPECT_EQ(commands.take(), five("UNSUBSCRIBE", "501"));
    EXPECT_EQ(notices(), (std::vector<std::string>{"channel - Left voice @Squad"}));
    EXPECT_EQ(overlay(), R"({"status":"connected","message":null,"channel":null,"users":[],"me_id":"100"})");
}

TEST_F(VoiceTrackingTest, ChannelEdgeCases) {
    struct Case {
        const char* name;
        json data;
        std::string channel;  // JSON of the channel shown
        std::vector<std::string> users;
    };
    // A missing name is replaced by "Voice channel", but an empty one is kept as given. When
    // voice_states is not an array the channel is still shown, just without members.
    const Case cases[] = {
        {"no name", json{{"id", "501"}, {"voice_states", {voice_state("1", "bob")}}}, R"({"id":"501","name":"Voice channel"})",
         {"bob"}},
        {"empty name", channel("501", "", {}), R"({"id":"501","name":""})", {}},
        {"a member listed twice is listed once, the later entry wins",
         channel("501", "Squad", {voice_state("1", "bob"), voice_state("1", "robert")}), R"({"id":"501","name":"Squad"})",
         {"robert"}},
        {"voice states not an array, entries without an id skipped",
         json{{"id", "501"}, {"name", "Squad"}, {"voice_states", "nope"}}, R"({"id":"501","name":"Squad"})", {}},
        {"a name over 256 characters is cut", channel("501", std::string(300, 'n'), {}),
         R"({"id":"501","name":")" + std::string(256, 'n') + R"("})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceTracking fresh;
        // Assigned in place because ctx works on this very object. Without the reset the second
        // case would meet the members and channel left by the first instead of starting as a first
        // load.
        voice = fresh;
        selected(c.data);
        load();
        EXPECT_EQ(to_json(*host.overlay().snapshot().channel).dump(), c.channel);
        EXPECT_EQ(names(), c.users);
    }
}

TEST_F(VoiceTrackingTest, MalformedEventsAndFailedCommandsChangeNothing) {
    selected(channel("501", "Squad", {voice_state("1", "bob")}));
    load();
    commands.take();
    notices();
    auto before = published();
    // The number 1 is not the id "1", so bob is not marked as speaking. The last two entries lack
    // the DISPATCH command; taken as events they would change bob's volume or switch to another
    // channel.
    const json ignored[] = {
        event("SPEAKING_START", {{"user_id", 1}}),
        event("SPEAKING_STOP", json(nullptr)),
        event("VOICE_STATE_CREATE", {{"user", {{"username", "no id"}}}}),
        event("VOICE_STATE_DELETE", {{"user", {{"id", 5}}}}),
        event("GUILD_STATUS", json::object()),
        event("VOICE_CHANNEL_SELECT", {{"channel_id", "../501"}}),
        // Replies carry command data; as events they count for nothing.
        json{{"cmd", "SET_USER_VOICE_SETTINGS"}, {"data", {{"user_id", "1"}, {"volume", 10}}}},
        json{{"cmd", "GET_SELECTED_VOICE_CHANNEL"}, {"data", channel("599", "Forged", {})}},
    };
    for (const auto& m : ignored) handle(m);
    // The three replies lack a volume, name someone who is not a member, and answer a command
    // whose reply carries nothing to apply.
    reply_to("SET_USER_VOICE_SETTINGS", {{"user_id", "1"}});
    reply_to("SET_USER_VOICE_SETTINGS", {{"user_id", "nobody"}, {"volume", 10}});
    reply_to("SUBSCRIBE", {{"evt", "X"}});
    EXPECT_EQ(published(), before);
    EXPECT_EQ(commands.take(), std::vector<std::string>{}) << "a selection of no Discord channel is not followed";
    // A failed GET_SELECTED_VOICE_CHANNEL after a selection changes nothing further.
    commands.answer = [](const json&) { return base::Result<json>(base::fail("Timed out waiting for Discord to respond to X")); };
    // The query fails, so the selection of 502 is not carried out: bob and channel 501 stay on
    // show, with no notice.
    handle(event("VOICE_CHANNEL_SELECT", {{"channel_id", "502"}}));
    EXPECT_EQ(published(), before);
    EXPECT_EQ(names(), (std::vector<std::string>{"bob"}));
    EXPECT_EQ(notices(), std::vector<std::string>{});
    // A late GET_SELECTED_VOICE_CHANNEL reply reaching the loop is applied like a fresh one.
    selected(json(nullptr));
    commands.take();
    reply_to("GET_SELECTED_VOICE_CHANNEL", channel("503", "Late", {voice_state("9", "zed")}));
    EXPECT_EQ(names(), (std::vector<std::string>{"zed"}));
    EXPECT_EQ(notices(), (std::vector<std::string>{"channel - Switched to Late @Late"}));
}

// Only events of the channel shown count; an event that names none is taken
// as that channel's.
TEST_F(VoiceTrackingTest, EventsOfAnotherChannelAreIgnored) {
    selected(channel("501", "Squad", {voice_state("1", "bob")}));
    load();
    commands.take();
    notices();
    const auto with_channel = [](json data, json channel_id) {
        data["channel_id"] = std::move(channel_id);
        return data;
    };
    const json speaking{{"user_id", "1"}};
    const json newcomer = voice_state("2", "mallory");
    const json muted = voice_state("1", "bob", {{"voice_state", {{"self_mute", true}}}});
    // Another id, the right digits as a number, and null. Only the string "501" matches the
    // channel shown; a null channel_id is not treated like a missing one, so those events are
    // ignored too.
    const json others[] = {"999", 501, nullptr};
    for (const json& other : others) {
        SCOPED_TRACE(other.dump());
        const auto before = published();
        handle(event("SPEAKING_START", with_channel(speaking, other)));
        handle(event("VOICE_STATE_CREATE", with_channel(newcomer, other)));
        handle(event("VOICE_STATE_UPDATE", with_channel(muted, other)));
        EXPECT_EQ(published(), before);
        EXPECT_EQ(names(), std::vector<std::string>{"bob"});
        EXPECT_FALSE(host.overlay().snapshot().users[0].self_muted);
        EXPECT_EQ(notices(), std::vector<std::string>{});
    }
    // The same three events with the matching id now take effect, which shows that channel_id
    // alone held them back. bob's update is no join, so only mallory is recorded.
    handle(event("SPEAKING_START", with_channel(speaking, "501")));
    handle(event("VOICE_STATE_CREATE", with_channel(newcomer, "501")));
    handle(event("VOICE_STATE_UPDATE", with_channel(muted, "501")));
    EXPECT_EQ(names(), (std::vector<std::string>{"bob*", "mallory"}));
    EXPECT_TRUE(host.overlay().snapshot().users[0].self_muted);
    EXPECT_EQ(notices(), std::vector<std::string>{"join 2 mallory @Squad"});
}

// A member who left is out of the list, whatever speaking events of theirs
// come late; when they come back they start as the last event said.
TEST_F(VoiceTrackingTest, AMemberWhoLeftWhileSpeakingStaysOutOfTheList) {
    selected(channel("501", "Squad", {voice_state("1", "bob"), voice_state("2", "carol")}));
    load();
    handle(event("SPEAKING_START", {{"user_id", "1"}}));
    EXPECT_EQ(names(), (std::vector<std::string>{"bob*", "carol"}));
    handle(event("VOICE_STATE_DELETE", {{"user_id", "1"}}));
    EXPECT_EQ(names(), std::vector<std::string>{"carol"});
    const auto before = published();
    // bob is no longer a member, so neither event may publish or put him among the speakers. The
    // stop comes last, which is why he returns without a star; a star would mean that the earlier
    // start had outlived it.
    handle(event("SPEAKING_START", {{"user_id", "1"}}));
    handle(event("SPEAKING_STOP", {{"user_id", "1"}}));
    EXPECT_EQ(published(), before);
    EXPECT_TRUE(voice.speaking.empty());
    handle(event("VOICE_STATE_CREATE", voice_state("1", "bob")));
    EXPECT_EQ(names(), (std::vector<std::string>{"bob", "carol"}));
}

TEST_F(VoiceTrackingTest, PublishingKeepsTheStatusAndOnlyClearsTheMessageWhileConnected) {
    struct Case {
        discord::overlay::OverlayStatus status;
        std::optional<std::string> given;
        std::optional<std::string> expected;
    };
    // A text given to the publish replaces the old message both while connected and while waiting.
    // Without one, the old message goes only in the Connected case; while connecting, "old" has to
    // stay.
    const Case cases[] = {
        {discord::overlay::OverlayStatus::Connected, std::nullopt, std::nullopt},
        {discord::overlay::OverlayStatus::Connected, "hi", "hi"},
        {discord::overlay::OverlayStatus::Connecting, std::nullopt, "old"},
        {discord::overlay::OverlayStatus::WaitingDiscord, "new", "new"},
    };
    for (const auto& c : cases) {
        {
            // The inner block releases the lock before publish_overlay works on the same state.
            auto s = host.overlay().lock();
            s->status = c.status;
            s->message = "old";
        }
        publish_overlay(host, voice, c.given);
        auto s = host.overlay().snapshot();
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.message, c.expected);
    }
}

// Discord takes the volume as a whole number from 0 to 200. The slider's
// positions 0, 50, 100, 150 and 200 give 0, about 14.36, 100, about 141.25
// and about 199.53 (and the command clamps what a page sends).
TEST(VolumeCommand, TheVolumeGoesOutAsAWholeNumber) {
    struct Case {
        double volume;
        const char* on_the_wire;
    };
    // Halves round up, so 0.5 gives 1, where rounding to even would give 0. The slider's top value
    // of about 199.53 becomes 200. Values outside the range are held to its ends, -3 to 0 and 250
    // to 200, and a NaN, which has no whole number, goes out as null.
    const Case cases[] = {
        {0, "0"},      {14.358729437462939, "14"}, {100, "100"},  {141.2537544622754, "141"},
        {199.52623149688796, "200"}, {0.5, "1"},   {-3, "0"},     {250, "200"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        auto [slot, receiver] = discord::rpc::make_reply_slot();
        const json command = volume_command(discord::rpc::VolumeRequest{"42", c.volume, std::move(slot)}, "n-1");
        // nlohmann::json keeps object keys sorted, so the text has args, cmd and nonce in that
        // order whatever order the command was built in. Comparing text also tells 100 from 100.0.
        EXPECT_EQ(command.dump(), std::string(R"({"args":{"user_id":"42","volume":)") + c.on_the_wire +
                                      R"(},"cmd":"SET_USER_VOICE_SETTINGS","nonce":"n-1"})");
    }
}

}  // namespace
}  // namespace parlo::discord::voice
