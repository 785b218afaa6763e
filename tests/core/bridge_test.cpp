#include "bridge.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "fake_host.hpp"

namespace {

using krn::Bridge;
using krn::Completion;
using krn::test::FakeView;
using json = nlohmann::ordered_json;

const std::string kOrigin(krn::kAppOrigin);

std::string answer(std::int64_t id, bool ok, const json& v) { return krn::answerScript(id, ok, v); }

struct BridgeFixture : ::testing::Test {
  FakeView view;
  std::vector<std::string> logged;
  Bridge bridge{view, [this](const std::string& line) { logged.push_back(line); }};
  std::vector<Completion> parked;  // calls a test answers later

  void SetUp() override {
    bridge.bindTyped<std::string>("echo", [](std::string s, Completion done) { done.resolve(s); });
    bridge.bindTyped<double, double>("add", [](double a, double b, Completion done) { done.resolve(a + b); });
    bridge.bindTyped<>("fail", [](Completion done) { done.reject("it broke"); });
    bridge.bindTyped<>("later", [this](Completion done) { parked.push_back(std::move(done)); });
    bridge.bindTyped<>("silent", [](Completion) {});
    bridge.bindTyped<>("throws", [](Completion) { throw std::runtime_error("boom"); });
  }
  void send(const std::string& record) { bridge.handleMessage(record, kOrigin); }
};

TEST_F(BridgeFixture, CallRecordsAnswerAsDesigned) {
  struct Case {
    const char* record;
    bool answered;
    bool ok;
    json value;
  };
  const Case cases[] = {
      {R"({"id":1,"method":"echo","params":["hi"]})", true, true, "hi"},
      {R"({"id":2,"method":"add","params":[2,3.5]})", true, true, 5.5},
      {R"({"id":3,"method":"nobody","params":[1,2]})", true, true, nullptr},  // unbound: null
      {R"({"id":4,"method":"echo","params":[]})", true, false, "function arguments mismatch"},
      {R"({"id":5,"method":"echo","params":["a","b"]})", true, false, "function arguments mismatch"},
      {R"({"id":6,"method":"fail","params":[]})", true, false, "it broke"},
      {R"({"id":7,"method":"silent","params":[]})", true, false, "internal error: the call was not answered"},
      {R"({"id":8,"method":"throws","params":[]})", true, false, "internal error: the call was not answered"},
      {R"({"id":9,"method":"fail"})", true, false, "it broke"},  // no params: none given
  };
  for (const auto& c : cases) {
    view.evaluated.clear();
    send(c.record);
    ASSERT_EQ(view.evaluated.size(), 1u) << c.record;
    const auto id = json::parse(c.record)["id"].get<std::int64_t>();
    EXPECT_EQ(view.evaluated[0], answer(id, c.ok, c.value)) << c.record;
  }
}

TEST_F(BridgeFixture, UndecodableParameterRejectsWithTheDecodersMessage) {
  send(R"({"id":1,"method":"echo","params":[42]})");
  ASSERT_EQ(view.evaluated.size(), 1u);
  EXPECT_NE(view.evaluated[0].find(",false,"), std::string::npos);
  EXPECT_NE(view.evaluated[0].find("type must be string, but is number"), std::string::npos);
}

TEST_F(BridgeFixture, UnparsableRecordsAreLoggedAndNeverAnswered) {
  const char* records[] = {
      "not json", "{\"id\":1,", "[1,2]", R"({"method":"echo","params":["x"]})",
      R"({"id":"1","method":"echo","params":["x"]})", R"({"id":1,"params":["x"]})",
      R"({"id":1,"method":"echo","params":"x"})", "",
  };
  for (const char* r : records) {
    logged.clear();
    send(r);
    EXPECT_TRUE(view.evaluated.empty()) << r;
    ASSERT_EQ(logged.size(), 1u) << r;
    EXPECT_EQ(logged[0].rfind("invalid RPC message: ", 0), 0u) << logged[0];
    EXPECT_GT(logged[0].size(), std::string("invalid RPC message: ").size()) << "the parse error's text follows";
  }
}

TEST_F(BridgeFixture, MessagesFromAnotherOriginAreIgnored) {
  for (const char* origin : {"", "null", "https://evil.example", "https://kestrune.invalid.evil.example",
                             "http://kestrune.invalid", "https://kestrune.invalid:444"}) {
    bridge.handleMessage(R"({"id":1,"method":"echo","params":["x"]})", origin);
  }
  EXPECT_TRUE(view.evaluated.empty());
}

TEST_F(BridgeFixture, LaterCompletionsArriveOnTheWindowThreadExactlyOnce) {
  send(R"({"id":1,"method":"later","params":[]})");
  send(R"({"id":2,"method":"later","params":[]})");
  send(R"({"id":3,"method":"echo","params":["quick"]})");
  ASSERT_EQ(parked.size(), 2u);
  ASSERT_EQ(view.evaluated, std::vector<std::string>{answer(3, true, "quick")});

  // The second call finishes first, on another thread: nothing is evaluated
  // until the window's thread runs what was dispatched.
  std::thread([c = std::move(parked[1])]() mutable {
    c.resolve("second");
    c.resolve("again");  // ignored: exactly once
  }).join();
  EXPECT_EQ(view.evaluated.size(), 1u);
  EXPECT_EQ(view.pump(), 1u);
  std::thread([c = std::move(parked[0])]() mutable { c.reject("first failed"); }).join();
  view.pump();
  EXPECT_EQ(view.evaluated, (std::vector<std::string>{answer(3, true, "quick"), answer(2, true, "second"),
                                                      answer(1, false, "first failed")}));
}

// Ids start again at 1 in a new document: an answer owed to the old page must
// not settle the new page's call of the same id.
TEST_F(BridgeFixture, AnswersOwedToAnEarlierDocumentAreDropped) {
  send(R"({"id":1,"method":"later","params":[]})");  // settled on the window's thread
  send(R"({"id":2,"method":"later","params":[]})");  // settled on another thread
  send(R"({"id":3,"method":"later","params":[]})");  // dispatched before the reload, run after it
  ASSERT_EQ(parked.size(), 3u);
  std::thread([c = std::move(parked[2])]() mutable { c.resolve("queued for the old page"); }).join();

  bridge.newDocument();
  send(R"({"id":1,"method":"later","params":[]})");  // the new page's first call
  ASSERT_EQ(parked.size(), 4u);

  parked[0].resolve("old");
  std::thread([c = std::move(parked[1])]() mutable { c.reject("old failure"); }).join();
  view.pump();
  EXPECT_TRUE(view.evaluated.empty());

  parked[3].resolve("new");
  EXPECT_EQ(view.evaluated, std::vector<std::string>{answer(1, true, "new")});
  // A Completion of the old page dropped unanswered rejects nothing either.
  parked.clear();
  EXPECT_EQ(view.evaluated.size(), 1u);
}

// Nesting is refused before anything recurses over it: a 100,000-deep record
// would overflow the stack in a deep copy. 64 levels still pass.
TEST_F(BridgeFixture, DeeplyNestedRecordsAreRefusedUnparsed) {
  const auto nested = [](std::size_t depth, const std::string& open, const std::string& close) {
    std::string inner;
    for (std::size_t i = 0; i < depth; ++i) inner += open;
    for (std::size_t i = 0; i < depth; ++i) inner += close;
    return inner;
  };
  // The record's object and params make 2 levels; the argument adds the rest.
  const auto record = [](const std::string& arg) {
    return R"({"id":7,"method":"echo","params":[)" + arg + "]}";
  };
  struct Case {
    const char* name;
    std::string record;
    bool refused;
  };
  const Case cases[] = {
      {"100,000 arrays", record(nested(100000, "[", "]")), true},
      {"100,000 objects", record(nested(100000, "{\"a\":", "1") + std::string(100000, '}')), true},
      {"100,000 unclosed", record(std::string(100000, '[')), true},
      {"65 levels", record(nested(63, "[", "]")), true},
      {"64 levels", record(nested(62, "[", "]")), false},
      {"brackets in a string", record("\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\""), false},
  };
  for (const auto& c : cases) {
    logged.clear();
    view.evaluated.clear();
    send(c.record);
    if (c.refused) {
      EXPECT_TRUE(view.evaluated.empty()) << c.name;
      ASSERT_EQ(logged.size(), 1u) << c.name;
      EXPECT_EQ(logged[0], "invalid RPC message: the record nests deeper than 64 levels") << c.name;
    } else {
      EXPECT_TRUE(logged.empty()) << c.name << ": " << (logged.empty() ? "" : logged[0]);
      ASSERT_EQ(view.evaluated.size(), 1u) << c.name;  // parsed and answered (echo wants a string)
    }
  }
}

TEST(Bridge, AnAnswerAfterTheBridgeIsGoneIsDropped) {
  FakeView view;
  std::vector<Completion> parked;
  {
    Bridge bridge(view, [](const std::string&) {});
    bridge.bindTyped<>("later", [&](Completion done) { parked.push_back(std::move(done)); });
    bridge.handleMessage(R"({"id":1,"method":"later","params":[]})", std::string(krn::kAppOrigin));
  }
  std::thread([c = std::move(parked[0])]() mutable { c.resolve(1); }).join();
  EXPECT_EQ(view.pump(), 0u);
  EXPECT_TRUE(view.evaluated.empty());
}

TEST(Bridge, InitScriptsComeBeforeTheDocumentAndDefineEachName) {
  FakeView view;
  Bridge bridge(view, [](const std::string&) {});
  bridge.bindTyped<>("krnA", [](Completion) {});
  bridge.bindTyped<>("krnB", [](Completion) {});
  ASSERT_EQ(view.initScripts.size(), 3u);  // the shared prelude, then one per name
  EXPECT_NE(view.initScripts[0].find("function(s){window.fakePost(s)}"), std::string::npos);
  EXPECT_NE(view.initScripts[0].find("var next = 0"), std::string::npos);
  EXPECT_NE(view.initScripts[1].find("window[\"krnA\"]"), std::string::npos);
  EXPECT_NE(view.initScripts[2].find("window[\"krnB\"]"), std::string::npos);
}

// The answer script carries any text safely: it stays ASCII, never contains a
// raw '<', and reads back as the same value.
TEST(AnswerScript, IsSafeForHostileText) {
  const std::string hostile[] = {
      "plain",
      "quote \" and 'single' and `back`",
      "back\\slash \\u0041 \\\"",
      "line\nfeed\rreturn\ttab",
      "\xE2\x80\xA8 U+2028 and U+2029 \xE2\x80\xA9",
      "</script><script>alert(1)</script>",
      "<!-- comment --> ]]> &amp;",
      "${template} and )}; alert(1); ({",
      std::string("nul\0inside", 10),
      "bad utf-8 \xC3\x28 and \xFF",
      "\xF0\x9F\x98\x80 emoji",
  };
  for (const auto& text : hostile) {
    const std::string literal = krn::scriptLiteral(text);
    for (unsigned char c : literal) {
      EXPECT_LT(c, 0x80) << "non-ASCII byte in " << literal;
      EXPECT_TRUE(c >= 0x20) << "control byte in " << literal;
    }
    EXPECT_EQ(literal.find('<'), std::string::npos) << literal;
    EXPECT_EQ(literal.find('>'), std::string::npos) << literal;
    const json back = json::parse(literal);
    if (text.find('\xFF') == std::string::npos && text.find("\xC3\x28") == std::string::npos) {
      EXPECT_EQ(back.get<std::string>(), text);
    } else {
      EXPECT_NE(back.get<std::string>().find("\xEF\xBF\xBD"), std::string::npos) << "replacement character";
    }
    const std::string script = krn::answerScript(12, false, text);
    EXPECT_EQ(script, "(function(b){b&&b.answer(12,false," + literal + ")})(window[Symbol.for(\"krn.bridge\")]);");
  }
  // Objects keep their key order.
  json record = json::object();
  record["ok"] = true;
  record["current"] = "8.0.0.0";
  record["about"] = "<b>";
  EXPECT_EQ(krn::scriptLiteral(record), R"({"ok":true,"current":"8.0.0.0","about":"\u003cb\u003e"})");
}

}  // namespace
