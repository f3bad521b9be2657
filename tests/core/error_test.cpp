/*
 * Pins how an Error gathers context: each context wraps the earlier error as its cause, plain()
 * gives the outermost text, chain() joins the texts with colons, and equality looks at both chain
 * and kind.
 */
#include "base/error.hpp"

#include <gtest/gtest.h>

namespace parlo::base {
namespace {

TEST(Error, PlainShowsOutermostAndChainJoinsAllOutermostFirst) {
    Error root("The system cannot find the file specified. (os error 2)");
    Error mid = root.context("could not open pipe");
    Error top = mid.context("no Discord IPC pipe found");
    EXPECT_EQ(root.plain(), root.chain());
    EXPECT_EQ(top.plain(), "no Discord IPC pipe found");
    EXPECT_EQ(top.chain(),
              "no Discord IPC pipe found: could not open pipe: The system cannot find the file specified. (os error 2)");
    // Adding context leaves the original untouched.
    EXPECT_EQ(mid.chain(), "could not open pipe: The system cannot find the file specified. (os error 2)");
}

TEST(Error, WithContextOnlyTouchesFailures) {
    // The success must come through with its value, while the failure gains "saving" in front of
    // its text.
    Result<int> ok = 7;
    Result<int> bad = fail("disk full");
    EXPECT_EQ(with_context(ok, "saving").value(), 7);
    auto r = with_context(bad, "saving");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain(), "saving: disk full");
}

TEST(Error, EqualMeansTheSameKindAndTheSameChain) {
    const Error refused("no", ErrorKind::rpc_refused);
    EXPECT_EQ(refused, Error("no", ErrorKind::rpc_refused));
    EXPECT_NE(refused, Error("no")) << "the same text of another kind";
    // Both chains read "asking: no"; the two differ only in the kind that comes from the cause.
    EXPECT_NE(refused.context("asking"), Error("asking", Error("no")));
    EXPECT_EQ(refused.context("asking"), Error("asking", Error("no", ErrorKind::rpc_refused)))
        << "a context keeps its cause's kind";
    EXPECT_NE(refused.context("asking"), refused.context("telling"));
}

}  // namespace
}  // namespace parlo::base
