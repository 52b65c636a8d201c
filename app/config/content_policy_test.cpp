/*
 * Checks content_policy_text, which builds a content security policy from a set of endpoints, and
 * complete_page_policy, which swaps the nonce placeholders in a page for numbers and adds those
 * nonces and the given hashes to the policy. A helper pulls one directive out of the policy text
 * as a list of words, so the expectations compare sources in order. Where exact nonces matter, a
 * counter takes the place of the random source and the first nonce is 42. The other tests that
 * need a nonce read it back from the result.
 */
#include "app/config/content_policy.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace app {
namespace {

const ProductEndpoints endpoints{"https://auth.test", "https://api.test", "https://updates.test",
                                 "https://updates.test/web/stable/latest.json"};

// Splits the policy at "; " and returns the named directive as words, with the name itself at
// index 0 and the first source at index 1. An absent directive gives an empty list. The name has
// to be followed by a space or fill the whole part, which keeps "style-src" from matching
// "style-src-elem".
std::vector<std::string> directive(const std::string& policy, std::string_view name) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < policy.size()) {
    auto end = policy.find("; ", start);
    auto part = policy.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.starts_with(std::string(name) + " ") || part == name) {
      std::size_t i = 0;
      while (i <= part.size()) {
        auto j = part.find(' ', i);
        words.push_back(part.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
      }
      return words;
    }
    // After the last part end is npos, and npos + 2 would wrap round to 1 and restart the scan
    // near the beginning.
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return words;
}

// A counter instead of the random source, so the tests know which nonce went where.
struct Counter {
  // Incremented before it is returned, so the first draw gives 42 and the second 43.
  std::uint64_t next = 41;
  std::uint64_t operator()() { return ++next; }
};

TEST(ContentPolicy, HasTheEightDirectivesInOrderWithTheProductsEndpoints) {
  auto policy = content_policy_text(endpoints);
  std::vector<std::string> names;
  // Takes a name at the very start or after "; ", so words inside a source list are not picked up
  // as directives.
  const std::regex name_re(R"((?:^|; )([a-z-]+))");
  for (std::sregex_iterator it(policy.begin(), policy.end(), name_re), end; it != end; ++it) {
    names.push_back((*it)[1]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "img-src", "style-src", "script-src", "font-src",
                                             "connect-src", "frame-src", "worker-src"}));
  EXPECT_FALSE(policy.ends_with(";"));
  EXPECT_EQ(directive(policy, "script-src"), (std::vector<std::string>{"script-src", "'self'"}));
  EXPECT_EQ(directive(policy, "style-src"),
            (std::vector<std::string>{"style-src", "'self'", "'unsafe-inline'", "https://fonts.googleapis.com"}));
  auto connect = directive(policy, "connect-src");
  // The fixed indexes and end() - 4 below need enough words; this assertion stops the test before
  // they could reach outside the vector.
  ASSERT_GE(connect.size(), 5u);
  // The API address is expected twice, once as given and once with its scheme changed from https
  // to wss.
  EXPECT_EQ(
      std::vector<std::string>(connect.end() - 4, connect.end()),
      (std::vector<std::string>{"https://auth.test", "https://api.test", "wss://api.test", "https://updates.test"}));
  EXPECT_EQ(connect[2], "ipc:");
  EXPECT_EQ(connect[3], "ipc://localhost");
  auto frames = directive(policy, "frame-src");
  EXPECT_EQ(frames[2], "https://auth.test");
}

// The socket scheme follows the endpoint's: http turns into ws, with host and port kept.
TEST(ContentPolicy, APlainHttpApiGetsAPlainWebsocketTwin) {
  auto connect = directive(content_policy_text({"http://127.0.0.1:1", "http://127.0.0.1:2", "http://127.0.0.1:3", ""}),
                           "connect-src");
  EXPECT_NE(std::find(connect.begin(), connect.end(), "ws://127.0.0.1:2"), connect.end());
}

TEST(CompletePagePolicy, FillsEachPlaceholderWithItsOwnNonceInPageOrder) {
  const std::string policy = content_policy_text(endpoints);
  const std::string page = "<style nonce=\"__OVIK_STYLE_NONCE__\"></style><style nonce=\"__OVIK_STYLE_NONCE__\">";
  Counter counter;
  // std::ref makes the callee draw from this counter object instead of a copy.
  auto done = complete_page_policy(policy, {}, page, {}, std::ref(counter));
  EXPECT_EQ(done.page, "<style nonce=\"42\"></style><style nonce=\"43\">");
  EXPECT_EQ(directive(done.policy, "style-src"),
            (std::vector<std::string>{"style-src", "'self'", "'unsafe-inline'", "https://fonts.googleapis.com",
                                      "'nonce-42'", "'nonce-43'"}));
  // No script placeholder and no script hash: script-src is sent as configured.
  EXPECT_EQ(directive(done.policy, "script-src"), (std::vector<std::string>{"script-src", "'self'"}));
}

// No nonce source is passed, so the number can't be known beforehand: it is read from the policy
// and has to be the one the page carries. The five style-src words are the name, three configured
// sources and one nonce.
TEST(CompletePagePolicy, TheEntryPageGetsTheScriptHashesAndOneStyleNonce) {
  const std::string policy = content_policy_text(endpoints);
  const CspHash hashes[] = {{HashKind::script, "'sha256-a'"}, {HashKind::script, "'sha256-b'"}};
  auto done = complete_page_policy(policy, {}, "<style nonce=\"__OVIK_STYLE_NONCE__\">", hashes);
  EXPECT_EQ(directive(done.policy, "script-src"),
            (std::vector<std::string>{"script-src", "'self'", "'sha256-a'", "'sha256-b'"}));
  auto style = directive(done.policy, "style-src");
  ASSERT_EQ(style.size(), 5u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(style[4], m, std::regex("'nonce-([0-9]+)'")));
  EXPECT_EQ(done.page, "<style nonce=\"" + m[1].str() + "\">");
  // Directives that take neither nonces nor hashes must come out word for word as they went in.
  for (auto name : {"default-src", "img-src", "font-src", "connect-src", "frame-src", "worker-src"}) {
    EXPECT_EQ(directive(done.policy, name), directive(policy, name)) << name;
  }
}

TEST(CompletePagePolicy, TwoServesOfOnePageGetDifferentNonces) {
  const std::string policy = "style-src 'self'";
  // The page is nothing but the placeholder, so the completed page is the nonce itself and serves
  // to build the expected policy.
  auto a = complete_page_policy(policy, {}, "__OVIK_STYLE_NONCE__", {});
  auto b = complete_page_policy(policy, {}, "__OVIK_STYLE_NONCE__", {});
  EXPECT_NE(a.page, b.page);
  EXPECT_EQ(a.policy, "style-src 'self' 'nonce-" + a.page + "'");
  EXPECT_EQ(b.policy, "style-src 'self' 'nonce-" + b.page + "'");
}

// In the kept-directive row the script nonce is still 42, which shows that the untouched style
// placeholder before it used up no number. The 0xFF literal is split before "b" because b is a hex
// digit and would be read as part of the escape.
TEST(CompletePagePolicy, Cases) {
  struct Case {
    const char* what;
    std::string policy;
    ModificationSwitch modification;
    std::string page;
    std::vector<CspHash> hashes;
    std::string expected_page, expected_policy;
  };
  const Case cases[] = {
      {"no placeholder, no hash: the policy exactly as configured, spacing and all",
       "default-src  'self' ;script-src 'self'",
       {},
       "<p>",
       {},
       "<p>",
       "default-src  'self' ;script-src 'self'"},
      {"a script hash without script-src creates it with 'self'",
       "default-src 'self'",
       {},
       "",
       {{HashKind::script, "'sha256-x'"}},
       "",
       "default-src 'self'; script-src 'self' 'sha256-x'"},
      {"'self' is added where the directive lacks it",
       "script-src https://cdn.test",
       {},
       "__OVIK_SCRIPT_NONCE__",
       {},
       "42",
       "script-src https://cdn.test 'self' 'nonce-42'"},
      {"style hashes go to style-src, after its nonces",
       "style-src 'self'",
       {},
       "__OVIK_STYLE_NONCE__",
       {{HashKind::style, "'sha256-s'"}, {HashKind::script, "'sha256-j'"}},
       "42",
       "style-src 'self' 'nonce-42' 'sha256-s'; script-src 'self' 'sha256-j'"},
      {"a kept directive is neither filled nor changed",
       "style-src 'self'; script-src 'self'",
       {true, {"style-src"}},
       "__OVIK_STYLE_NONCE__ __OVIK_SCRIPT_NONCE__",
       {},
       "__OVIK_STYLE_NONCE__ 42",
       "style-src 'self'; script-src 'self' 'nonce-42'"},
      {"modification forbidden: nothing changes",
       "script-src 'self'",
       {false, {}},
       "__OVIK_SCRIPT_NONCE__",
       {{HashKind::script, "'sha256-x'"}},
       "__OVIK_SCRIPT_NONCE__",
       "script-src 'self'"},
      {"invalid UTF-8 in the page is replaced",
       "script-src 'self'",
       {},
       "a\xFF"
       "b",
       {},
       "a\xEF\xBF\xBD"
       "b",
       "script-src 'self'"},
  };
  for (const auto& c : cases) {
    // A new counter for each row makes its first nonce 42, whatever earlier rows drew.
    Counter counter;
    auto done = complete_page_policy(c.policy, c.modification, c.page, c.hashes, std::ref(counter));
    EXPECT_EQ(done.page, c.expected_page) << c.what;
    EXPECT_EQ(done.policy, c.expected_policy) << c.what;
  }
}

}  // namespace
}  // namespace app
