// Where pictures come from, the letter disc, the cache's bounds and the
// loader against a network that serves a table of pictures.
#include "fixture.hpp"
#include "ui/views/avatar_address.hpp"
#include "ui/views/avatar_cache.hpp"
#include "ui/views/avatar_loader.hpp"

#include <gtest/gtest.h>

#include <set>

namespace parlo::ui::views {
namespace {

using namespace testing;

// Checks the way from a member to the picture drawn for them: avatar_url picks an address,
// AvatarLoader fetches and decodes it, and a default picture and then a coloured letter stand in
// when that fails. The loader tests put bytes into a TableNetwork under the exact address, call
// picture() to start a load and poll until it has an outcome, so an address missing from the table
// is a failed download. The cache is tested alone with small bounds, and the last test goes
// through a whole Overlay whose clock is set by hand.
OverlayUser with_avatar(std::string id, std::optional<std::string> hash, std::string discriminator = "0") {
    OverlayUser u = member(std::move(id), "Ana");
    u.avatar = std::move(hash);
    u.discriminator = std::move(discriminator);
    return u;
}

TEST(AvatarAddress, FollowsTheHashTheDiscriminatorOrTheId) {
    struct Case {
        OverlayUser user;
        const char* url;
    };
    // With discriminator "0" and no hash the default is (id >> 22) % 6: 80351110224678912 >> 22 is
    // 19157197529, which leaves 5, and the largest 64-bit id leaves 3. Another discriminator
    // counts modulo 5, so "1234" gives 4 and "0007" gives 2. An empty hash counts as none.
    const Case cases[] = {
        {with_avatar("80351110224678912", "8342729096ea3675442027381ff50dfe"),
         "https://cdn.discordapp.com/avatars/80351110224678912/8342729096ea3675442027381ff50dfe.webp?size=128"},
        {with_avatar("80351110224678912", "a_1269e74af4df7417b13759eae50c83dc"),
         "https://cdn.discordapp.com/avatars/80351110224678912/a_1269e74af4df7417b13759eae50c83dc.webp?size=128&animated=true"},
        {with_avatar("80351110224678912", std::nullopt), "https://cdn.discordapp.com/embed/avatars/5.png"},
        {with_avatar("80351110224678912", std::nullopt, "1234"), "https://cdn.discordapp.com/embed/avatars/4.png"},
        {with_avatar("80351110224678912", std::nullopt, "0007"), "https://cdn.discordapp.com/embed/avatars/2.png"},
        {with_avatar("80351110224678912", std::nullopt, "x"), "https://cdn.discordapp.com/embed/avatars/0.png"},
        {with_avatar("not-a-number", std::nullopt), "https://cdn.discordapp.com/embed/avatars/0.png"},
        {with_avatar("..", "deadbeef"), "https://cdn.discordapp.com/embed/avatars/0.png"},
        {with_avatar("99999999999999999999", std::nullopt), "https://cdn.discordapp.com/embed/avatars/0.png"},
        {with_avatar("18446744073709551615", std::nullopt), "https://cdn.discordapp.com/embed/avatars/3.png"},
        {with_avatar("1", ""), "https://cdn.discordapp.com/embed/avatars/0.png"},
        // The discriminator's leading digits count, modulo 5.
        {with_avatar("1", std::nullopt, "0005"), "https://cdn.discordapp.com/embed/avatars/0.png"},
        {with_avatar("1", std::nullopt, "7ab9"), "https://cdn.discordapp.com/embed/avatars/2.png"},
        {with_avatar("1", std::nullopt, "x12"), "https://cdn.discordapp.com/embed/avatars/0.png"},
        {with_avatar("1", "", "3"), "https://cdn.discordapp.com/embed/avatars/3.png"},
        // An id past 64 bits, or none, picks 0.
        {with_avatar("18446744073709551616", std::nullopt), "https://cdn.discordapp.com/embed/avatars/0.png"},
        {with_avatar("", std::nullopt), "https://cdn.discordapp.com/embed/avatars/0.png"},
        // "a_" marks a moving picture only at the start.
        {with_avatar("1", "1a_2"), "https://cdn.discordapp.com/avatars/1/1a_2.webp?size=128"},
        // An id that is no Discord id never goes into the address.
        {with_avatar("1/../2", "deadbeef", "3"), "https://cdn.discordapp.com/embed/avatars/3.png"},
        {with_avatar("123456789012345678901", "deadbeef"), "https://cdn.discordapp.com/embed/avatars/0.png"},
    };
    for (const Case& c : cases) {
        const QUrl url = avatar_url(c.user);
        EXPECT_EQ(url.toString().toStdString(), c.url) << c.user.id;
        // Every address avatar_url can give here, defaults included, must also pass the check that
        // the loader's requests are held to below.
        EXPECT_TRUE(is_avatar_address(url));
    }
    // The scheme, the port, a user part and the exact host all matter. A host that merely begins
    // with the right name, or another host of the same service, is refused.
    for (const char* other : {"http://cdn.discordapp.com/embed/avatars/0.png", "https://cdn.discordapp.com:8443/a.png",
                              "https://evil@cdn.discordapp.com/a.png", "https://cdn.discordapp.com.example/a.png",
                              "https://media.discordapp.net/a.png", "file:///etc/passwd"})
        EXPECT_FALSE(is_avatar_address(QUrl(QString::fromUtf8(other)))) << other;
}

TEST(LetterDisc, FirstGraphemeCappedAndAStableColour) {
    struct Case {
        std::string display, user;
        QString letter;
    };
    // One letter with 5000 combining accents is still a single grapheme, so taking the first
    // grapheme alone would not limit the length.
    const QString marks = QStringLiteral("e") + QString(5000, QChar(0x0301));
    // The display name comes first, then the user name, each without leading blanks; if both are
    // blank the letter is "?". The accent case keeps 8 code points, E and 7 marks. The limit
    // cannot be 8 UTF-16 units, since the joined family is 7 code points but 11 units and is kept
    // whole.
    const Case cases[] = {
        {"ana", "x", QStringLiteral("A")},
        {"", "ben", QStringLiteral("B")},
        {"  cid", "x", QStringLiteral("C")},
        {"", "   ", QStringLiteral("?")},
        {"\xF0\x9F\x98\x80 smile", "x", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {marks.toStdString(), "x", (QStringLiteral("E") + QString(7, QChar(0x0301)))},
        {"\xC3\xA5sa", "x", QString::fromUtf8("\xC3\x85")},
        // A whole emoji: with its skin tone, or a family joined into one.
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD fan", "x", QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6 home", "x",
         QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6")},
    };
    for (const Case& c : cases) {
        OverlayUser u = member("42", c.user);
        u.display_name = c.display;
        EXPECT_EQ(letter_disc(u).letter, c.letter) << c.display;
    }
    // The colour comes from the id, so a member who changes their name keeps it.
    EXPECT_EQ(letter_disc(member("42", "a")).colour, letter_disc(member("42", "b")).colour);
    // Neighbouring ids get different hues, all of one saturation and lightness.
    std::set<int> hues;
    // The first three ids have the same id >> 22 and so share a default avatar number. Their hues
    // must differ all the same, which means the low bits have to count.
    for (const char* id : {"80351110224678912", "80351110224678913", "80351110224678914", "1", "2"}) {
        const QColor c = letter_disc(member(id, "a")).colour;
        hues.insert(c.hslHue());
        EXPECT_NEAR(c.hslSaturationF(), 0.45, 0.01) << id;
        EXPECT_NEAR(c.lightnessF(), 0.42, 0.01) << id;
    }
    EXPECT_EQ(hues.size(), 5u);
}

TEST(AvatarCache, BoundedByCountAndBytesOldestUseFirst) {
    QImage small(8, 8, QImage::Format_ARGB32);  // 256 bytes
    // At most 3 pictures and 1024 bytes. Three small ones take 768, so the put of d below breaks
    // only the bound on the count.
    AvatarCache cache(3, 1024);
    cache.put("a", small);
    cache.put("b", small);
    cache.put("c", small);
    // Reading counts as use. The order from oldest to newest becomes b, c, a, which is why d
    // pushes out b and not a.
    ASSERT_NE(cache.get("a"), nullptr);  // a is now the newest
    cache.put("d", small);
    EXPECT_EQ(cache.get("b"), nullptr);
    EXPECT_EQ(cache.count(), 3u);
    // By last use the order here is c, a, d, with 768 bytes. Another 512 would make 1280 bytes in
    // four entries, past both bounds, so the oldest, c, goes first and a stays.
    cache.put("big", QImage(16, 8, QImage::Format_ARGB32));  // 512 bytes: c and d go
    EXPECT_LE(cache.bytes(), 1024u);
    EXPECT_NE(cache.get("a"), nullptr);
    EXPECT_NE(cache.get("big"), nullptr);
    EXPECT_EQ(cache.get("c"), nullptr);
    // 64 x 64 x 4 is 16384 bytes. It must be turned away without making room for it first, or the
    // pictures already held would be lost for nothing.
    cache.put("huge", QImage(64, 64, QImage::Format_ARGB32));  // above the whole bound: not kept
    EXPECT_EQ(cache.get("huge"), nullptr);
    EXPECT_NE(cache.get("a"), nullptr);
}

TEST(AvatarLoader, WebpFromTheImageHostThenTheDefaultThenTheLetter) {
    TableNetwork net;
    AvatarLoader loader(&net);
    const OverlayUser own = with_avatar("80351110224678912", "abc");
    const OverlayUser broken = with_avatar("80351110224678913", "gone");
    const OverlayUser lost = with_avatar("80351110224678914", "gone-too");
    net.pictures[avatar_url(own).toString()] = picture_bytes(Qt::red, "webp");
    ASSERT_FALSE(net.pictures.first().isEmpty()) << "no WebP writer: the image-format plugins are missing";

    // The first call has nothing to give yet but starts the load; later calls return the decoded
    // picture.
    EXPECT_FALSE(loader.picture(own));
    ASSERT_TRUE(wait_until([&] { return loader.picture(own).has_value(); }));
    const QColor decoded = loader.picture(own)->pixelColor(10, 10);  // lossy: about red
    EXPECT_GT(decoded.red(), 240);
    EXPECT_LT(decoded.green() + decoded.blue(), 16);

    // Its own picture fails: Discord's default avatar 0, once.
    net.pictures[fallback_avatar_url().toString()] = picture_bytes(Qt::blue, "png");
    // Called only to start the load. The table has no entry for this member's own address, so the
    // loader goes on to the default.
    loader.picture(broken);
    ASSERT_TRUE(wait_until([&] { return loader.picture(broken).has_value(); }));
    EXPECT_EQ(loader.picture(broken)->pixelColor(10, 10), QColor(Qt::blue));
    // A member shown with the default has not failed; failed() is for those left with no picture
    // at all.
    EXPECT_FALSE(loader.failed(broken));

    // Both fail (garbage where the default should be): the letter disc.
    net.pictures[fallback_avatar_url().toString()] = "not a picture";
    // The first loader already holds the blue default and would not ask for it again, so the
    // garbage can only be met by a new one.
    AvatarLoader fresh(&net);
    fresh.picture(lost);
    ASSERT_TRUE(wait_until([&] { return fresh.failed(lost); }));
    EXPECT_FALSE(fresh.picture(lost));
    // A new picture of that member is tried afresh.
    OverlayUser changed = lost;
    // The failure belongs to the picture, not to the member: a new hash means a new address, which
    // has not failed yet.
    changed.avatar = "new-one";
    // PNG bytes under an address ending in .webp: the format is told from the content, not from
    // the name.
    net.pictures[avatar_url(changed).toString()] = picture_bytes(Qt::green, "png");
    fresh.picture(changed);
    ASSERT_TRUE(wait_until([&] { return fresh.picture(changed).has_value(); }));
    EXPECT_EQ(fresh.picture(changed)->pixelColor(10, 10), QColor(Qt::green));

    // Both loaders share this network, so the list covers the requests of the whole test.
    for (const QUrl& url : net.asked) EXPECT_TRUE(is_avatar_address(url)) << url.toString().toStdString();
    // The shared default is fetched once per loader, not once per member.
    EXPECT_EQ(std::count(net.asked.begin(), net.asked.end(), fallback_avatar_url()), 2);
}

// A 4 x 4 GIF of two frames, red then blue, a tenth of a second each.
QByteArray two_frames() {
    return QByteArray::fromHex(
        "47494638396104000400800000ff00000000ff21ff0b4e45545343415045322e300301000000"
        "21f904000a0000002c0000000004000400000204848f090500"
        "21f904000a0000002c00000000040004000002048c8f190500"
        "3b");
}

TEST(AvatarLoader, MovingPicturesMoveUnlessMotionIsReduced) {
    for (bool reduce : {false, true}) {
        Overlay o;
        OverlayUser ana = with_avatar("80351110224678912", "a_moving");
        o.network.pictures[avatar_url(ana).toString()] = two_frames();
        o.model.set_view_options({.reduce_motion = reduce});
        o.model.set_state(in_channel({ana}));
        ASSERT_TRUE(wait_until([&] { return o.avatars.loaded(ana) != nullptr; }));
        ASSERT_EQ(o.avatars.loaded(ana)->frames.size(), 2);
        // Each frame lasts 100 ms, so 50 falls in the first and 150 in the second. This holds in
        // both passes: the loader ignores reduced motion, and keeping the picture still is left to
        // the view.
        EXPECT_EQ(o.avatars.picture(ana, 50)->pixelColor(0, 0), QColor(Qt::red));
        EXPECT_EQ(o.avatars.picture(ana, 150)->pixelColor(0, 0), QColor(Qt::blue));

        const QPoint centre = o.view.avatar_rect("80351110224678912").center();
        // The two shots are 100 ms apart, half of the 200 ms loop, so they fall in different
        // frames wherever the loop began.
        o.now = 20'050;
        const QColor first = o.shot().pixelColor(centre);
        // Must agree with the pixels: the view reports animation exactly in the pass where the two
        // shots differ.
        EXPECT_EQ(o.view.animating(), !reduce);
        o.now = 20'150;
        const QColor second = o.shot().pixelColor(centre);
        // Only a difference is asked for, not red and blue themselves; with reduced motion both
        // shots must show the same colour.
        EXPECT_EQ(first != second, !reduce) << first.name().toStdString() << " " << second.name().toStdString();
    }
}

}  // namespace
}  // namespace parlo::ui::views
