// The bridge's small parts: the reply JSON text, the pool, and what is read out of posted pins.
#include <gtest/gtest.h>

#include "bridge/json_text.h"
#include "bridge/pins.h"
#include "bridge/thread_pool.h"
#include "json_read/json_read.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

using bridge::to_json_text;
using json = nlohmann::ordered_json;

TEST(JsonText, SeparatorsEscapesAndOrder) {
  struct Case {
    json value;
    std::string text;
  } cases[] = {
      {json::object(), "{}"},
      {{{"stop", false}}, "{\"stop\": false}"},
      {{{"content", "both"}, {"limit", 0}, {"delay", 2}, {"mode", "show"}},
       "{\"content\": \"both\", \"limit\": 0, \"delay\": 2, \"mode\": \"show\"}"},
      {{{"z", 1}, {"a", 2}}, "{\"z\": 1, \"a\": 2}"},
      {{{"error", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xac"}}, "{\"error\": \"caf\\u00e9 \\u2014 \\ud83c\\udfac\"}"},
      {{{"e", "q\"b\\s/\n\r\t\x01\x7f"}}, "{\"e\": \"q\\\"b\\\\s/\\n\\r\\t\\u0001\\u007f\"}"},
      {{{"bad", std::string("a\xff" "b")}}, "{\"bad\": \"a\\ufffdb\"}"},
      {json::array({1, true, nullptr, 1.5}), "[1, true, null, 1.5]"},
      {{{"n", -7}, {"u", 18446744073709551615ull}}, "{\"n\": -7, \"u\": 18446744073709551615}"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json_text(c.value), c.text);
  // The length is a count of bytes with the separator's space included: seven up to the closing
  // quote of the key, two for colon and space, five for false and one for the brace.
  EXPECT_EQ(to_json_text({{"stop", false}}).size(), 15u);
}

// The one reader of outside JSON: brackets count by their nesting only outside strings, and text
// that is not JSON or not UTF-8 reads as none, never as an exception.
TEST(JsonRead, NestingBoundAndStrictText) {
  // Builds a balanced text of empty lists, so nest(3) is "[[[]]]" and its depth equals the
  // argument.
  auto nest = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  struct Case {
    const char* name;
    std::string text;
    // The deepest nesting allowed, inclusive: 64 levels pass a limit of 64 and 65 do not. A scalar
    // has no brackets and so passes a limit of 0.
    int limit;
    bool read;
  } cases[] = {
      {"at the bound", nest(64), 64, true},
      {"one deeper", nest(65), 64, false},
      {"objects count too", "{\"a\":{\"b\":{\"c\":1}}}", 2, false},
      {"brackets in a string do not count", "[\"[[[[{{{{\"]", 1, true},
      {"an escaped quote does not end the string", R"(["\"[[[["])", 1, true},
      {"a million levels", nest(1000000), 64, false},
      {"unclosed and deep", std::string(100000, '['), 64, false},
      {"not JSON", "{\"a\":", 64, false},
      {"not UTF-8 in a string", "[\"a\xff\"]", 64, false},
      {"empty", "", 64, false},
      {"a scalar", "7", 0, true},
      // the parser takes a NUL byte for the end of the text: what follows one was never looked at
      {"a NUL after the value", std::string(R"({"version":"1.4.0"})") + '\0' + "anything", 64, false},
      {"a NUL after an empty object", std::string("{}") + '\0' + "{{{", 64, false},
      {"a NUL at the end", std::string("[1]") + '\0', 64, false},
      {"a NUL before the value", std::string(1, '\0') + "[1]", 64, false},
      {"a NUL in a string", std::string("[\"a") + '\0' + "b\"]", 64, false},
      {"NUL escaped in a string", R"(["a\u0000b"])", 64, true},
  };
  // Only whether a value came back is checked here. The million-level row also has to end in a
  // plain refusal, without a crash from recursing that deep.
  for (const Case& c : cases) EXPECT_EQ(json_read::parse(c.text, c.limit).has_value(), c.read) << c.name;
  EXPECT_EQ(*json_read::parse(R"({"z":1,"a":[2]})"), json({{"z", 1}, {"a", {2}}}));  // keys in the text's order
}

// The value read is the one the library's own ordered reader gives: keys in the text's order, a
// key given twice in its first place with the later value, at every level and in wide objects
// (whose keys are found through an index) as in narrow ones.
TEST(JsonRead, OrderAndRepeatedKeysAsTheLibraryReadsThem) {
  // Writes an object whose keys k0 to k(keys-1) come in a scattered order: 7919 is prime and
  // divides none of the sizes used, so i * 7919 % keys hits each number once. Every
  // repeat_every-th key is then given again with an object as its value, and "last" closes the
  // text with a small object that repeats "b".
  auto wide = [](int keys, int repeat_every) {
    std::string t = "{";
    for (int i = 0; i < keys; ++i) t += "\"k" + std::to_string((i * 7919) % keys) + "\":" + std::to_string(i) + ",";
    for (int i = 0; i < keys; i += repeat_every) t += "\"k" + std::to_string(i) + "\":{\"again\":" + std::to_string(i) + "},";
    t += "\"last\":[{\"b\":1,\"a\":2,\"b\":3}]}";
    return t;
  };
  // For two levels this gives {"z":0,"a":[0],"in":{"z":1,"a":[1],"in":null,"z":-1},"z":-1}. The
  // second "z" comes after the inner object has closed, so the reader must return to the outer
  // object and replace the value in its first place. The list under "a" adds one level to the
  // innermost object, which is why the table asks for MAX_DEPTH - 1 objects.
  auto nested_objects = [](int levels) {
    std::string t;
    for (int i = 0; i < levels; ++i) t += "{\"z\":" + std::to_string(i) + ",\"a\":[" + std::to_string(i) + "],\"in\":";
    t += "null";
    for (int i = 0; i < levels; ++i) t += ",\"z\":-1}";
    return t;
  };
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"objects nested as deep as is read", nested_objects(json_read::MAX_DEPTH - 1)},
      {"order of the text", R"({"z":1,"a":2,"m":{"y":true,"b":null}})"},
      {"a repeated key", R"({"a":1,"b":2,"a":3})"},
      {"a repeated key takes a list", R"({"a":{"x":1},"b":0,"a":[2,{"q":1}]})"},
      {"a repeated key takes a scalar", R"({"a":[1,[2]],"b":{},"a":"t"})"},
      {"repeated keys inside lists", R"([{"b":1,"a":2,"b":3},{"a":[{"c":1,"c":{"d":2}}]},[]])"},
      {"empty values", R"({"a":{},"b":[],"c":"","d":[{}],"":0,"":1})"},
      {"every kind of scalar", R"([0,-1,18446744073709551615,-9223372036854775808,1.5e300,true,false,null,"\u00e9"])"},
      {"a scalar at the top", "\"text\""},
      {"16 keys and a repeat", R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9,"k":10,"l":11,"m":12,"n":13,"o":14,"p":15,"a":16})"},
      {"17 keys and a repeat", R"({"a":0,"b":1,"c":2,"d":3,"e":4,"f":5,"g":6,"h":7,"i":8,"j":9,"k":10,"l":11,"m":12,"n":13,"o":14,"p":15,"q":16,"a":17})"},
      {"a wide object with repeats", wide(3000, 7)},
      {"wide objects side by side and nested", "[" + wide(500, 3) + ",{\"in\":" + wide(800, 5) + "}," + wide(40, 1) + "]"},
  };
  for (const Case& c : cases) {
    // No limit is passed, so the default depth applies. The assertion below must stop the test on
    // an empty result, because the later lines dereference it.
    const std::optional<json> got = json_read::parse(c.text);
    ASSERT_TRUE(got) << c.name;
    const json want = json::parse(c.text);
    EXPECT_EQ(*got, want) << c.name;  // an ordered value compares its members in their order
    // Equality alone would let a change of number kind through, since the library holds 1 and 1.0
    // equal. The dumped text tells them apart.
    EXPECT_EQ(got->dump(), want.dump()) << c.name;
  }
  const json w = *json_read::parse(wide(3000, 7));
  // The 3000 generated keys plus "last". The repeated keys must not add members of their own.
  ASSERT_EQ(w.size(), 3001u);
  // The ordered object type is a vector of pairs underneath, so its members can be checked by
  // position.
  const json::object_t::value_type* members = w.get_ref<const json::object_t&>().data();
  EXPECT_EQ(members[0], json::object_t::value_type("k0", {{"again", 0}}));  // repeated last, kept in its first place
  // The second key written is k1919, as 7919 % 3000 is 1919. That is no multiple of 7, so it is
  // not repeated and keeps its value 1.
  EXPECT_EQ(members[1], json::object_t::value_type("k" + std::to_string(7919 % 3000), 1));
  EXPECT_EQ(members[3000].first, "last");
}

// The vector needs no lock: the single worker is the one thread that writes to it, and the test
// reads it after shutdown(true) has waited for the tasks.
TEST(ThreadPool, QueuedTasksStartInTheirOrder) {
  bridge::ThreadPool pool(1);  // one worker shows the queue's order exactly
  std::vector<int> started;
  // The number is captured by value because the loop variable has moved on, or is gone, by the
  // time the task runs.
  for (int i = 0; i < 30; ++i) pool.submit([&started, i] { started.push_back(i); });
  pool.shutdown(true);
  std::vector<int> expect(30);
  std::iota(expect.begin(), expect.end(), 0);
  EXPECT_EQ(started, expect);
}

// The first tasks hold their workers until three are inside together, so a pool that ran fewer at
// once would never finish this test. The peak count in most would show a fourth.
TEST(ThreadPool, ThreeWorkersRunAtOnceAndNoMore) {
  bridge::ThreadPool pool(3);
  std::mutex m;
  std::condition_variable cv;
  int running = 0, most = 0;
  bool release = false;
  for (int i = 0; i < 9; ++i)
    pool.submit([&] {
      // The lock guards running, most and release. Waiting on the condition variable gives it up,
      // which lets the next task in to raise the count.
      std::unique_lock g(m);
      most = std::max(most, ++running);
      cv.notify_all();
      cv.wait(g, [&] { return release || running == 3; });
      // The flag has to stay set: as soon as one task leaves, running drops to 2, and those still
      // waiting would find the count condition false again. It also frees the last tasks, which
      // may have no two others left to meet.
      release = true;  // once three ran together, let everything go
      cv.notify_all();
      --running;
    });
  pool.shutdown(true);
  EXPECT_EQ(most, 3);
}

TEST(ThreadPool, ShutdownWithoutWaitDropsTheQueueAndRefusesWork) {
  // Held by pointer so that the test can destroy the pool, and so join its workers, before it
  // reads the count and before the locals used by the tasks go away.
  auto pool = std::make_unique<bridge::ThreadPool>(3);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> ran{0};
  // Three blockers take all three workers, so the ten tasks submitted after them stay in the
  // queue.
  for (int i = 0; i < 3; ++i)
    pool->submit([&] {
      std::unique_lock g(m);
      cv.wait(g, [&] { return release; });
      ++ran;
    });
  for (int i = 0; i < 10; ++i) pool->submit([&] { ++ran; });
  // A blocker still in the queue at shutdown would be dropped with the rest, and the count at the
  // end would fall short of 3.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the three blockers start
  // This has to return while the blockers are still held, since release is set further down. If it
  // waited for them, the test would hang here.
  pool->shutdown(false);
  EXPECT_THROW(pool->submit([] {}), bridge::PoolClosed);
  {
    // The flag is set under the mutex so that a blocker cannot check it, miss the change and then
    // sleep through the notification.
    std::lock_guard g(m);
    release = true;
  }
  cv.notify_all();
  pool.reset();  // joins the running ones
  // The three blockers finished, and none of the ten queued tasks ran, which would have made it up
  // to 13.
  EXPECT_EQ(ran.load(), 3);
}

TEST(ThreadPool, ShutdownWithWaitRunsEverythingQueued) {
  bridge::ThreadPool pool(3);
  std::atomic<int> ran{0};
  // With a millisecond of sleep per task and three workers, much of the queue is still waiting
  // when shutdown is called, so a count of 50 shows that the queue was run down first.
  for (int i = 0; i < 50; ++i) pool.submit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++ran;
  });
  pool.shutdown(true);
  EXPECT_EQ(ran.load(), 50);
  EXPECT_THROW(pool.submit([] {}), bridge::PoolClosed);
}

// An id may be a number or a string. Its text is kept as given: a leading zero stays, a 19-digit
// number loses no digits, and digits of another script are accepted without being converted.
TEST(Pins, IdRules) {
  struct Case {
    json id;
    // True passes a null pointer, as for a pin with no id member. That differs from a member which
    // is there and holds JSON null, though neither is usable.
    bool absent;
    std::string text;
    bool usable;
  } cases[] = {
      {123, false, "123", true},
      {"123", false, "123", true},
      {"0123", false, "0123", true},
      {"12a", false, "12a", false},
      {"", false, "", false},
      {-5, false, "-5", false},
      {1.5, false, "", false},
      {true, false, "", false},
      {nullptr, false, "", false},
      {json::array({1}), false, "", false},
      {nullptr, true, "", false},
      {"\xd9\xa1\xd9\xa2", false, "\xd9\xa1\xd9\xa2", true},  // Arabic-Indic digits
      {"1 2", false, "1 2", false},
      {"../1", false, "../1", false},
      {1234567890123456789ull, false, "1234567890123456789", true},
  };
  for (const auto& c : cases) {
    const std::string t = bridge::id_text(c.absent ? nullptr : &c.id);
    // The text is compared for strings, whole numbers and usable ids. For other kinds, such as 1.5
    // or true, it is enough that the result is not a pin id.
    if (c.usable || c.id.is_string() || c.id.is_number_integer()) {
      EXPECT_EQ(t, c.text) << c.id.dump();
    }
    EXPECT_EQ(bridge::is_pin_id(t), c.usable) << c.id.dump();
  }
}

// Emptiness and zero make a value false, whatever its type. A container counts by its size and not
// by its contents, so a list holding 0 is true. A null pointer, meaning no such member, is false.
TEST(Pins, Truthiness) {
  const json falsy[] = {nullptr, false, 0, 0.0, "", json::array(), json::object()};
  const json truthy[] = {true, 1, -1, 0.5, "x", json::array({0}), json{{"a", 0}}};
  for (const auto& v : falsy) EXPECT_FALSE(bridge::truthy(&v)) << v.dump();
  for (const auto& v : truthy) EXPECT_TRUE(bridge::truthy(&v)) << v.dump();
  EXPECT_FALSE(bridge::truthy(nullptr));
}

// The scheme and the host decide, in either letter case. The host must be pinimg.com or end in it
// after a dot, so notpinimg.com fails. The name does not count in a path, in a query, before an @
// or as the front of a longer host.
TEST(Pins, MediaUrlFilterKeepsHttpUrlsOnTheMediaDomainOnly) {
  struct Case {
    std::string url;
    bool kept;
  } cases[] = {
      {"https://v1.pinimg.com/videos/mc/720p/a.mp4", true},
      {"http://i.pinimg.com/x.m3u8", true},
      {"https://pinimg.com/x.mp4", true},
      {"HTTPS://V.PINIMG.COM/x.mp4", true},
      {"file:///etc/passwd?x=pinimg.com", false},
      {"https://evil.example/pinimg.com/x.mp4", false},
      {"https://pinimg.com.evil.example/x.mp4", false},
      {"https://notpinimg.com/x.mp4", false},
      {"https://pinimg.com@evil.example/x.mp4", false},
      {"ftp://v.pinimg.com/x.mp4", false},
      {"concat:https://v.pinimg.com/a.ts|file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::is_media_url(c.url), c.kept) << c.url;

  // Items that are not strings or not media URLs are skipped one by one, while order and
  // duplicates are kept.
  json list = json::array({"https://v.pinimg.com/a.mp4", 5, "https://x.example/b.mp4", "https://v.pinimg.com/a.mp4"});
  EXPECT_EQ(bridge::media_urls(list),
            (std::vector<std::string>{"https://v.pinimg.com/a.mp4", "https://v.pinimg.com/a.mp4"}));
  // A bare string gives no URLs, even when it is a media URL itself.
  EXPECT_TRUE(bridge::media_urls(json("https://v.pinimg.com/a.mp4")).empty());
  // An object is walked by its keys, and the value beside a key does not matter.
  EXPECT_EQ(bridge::media_urls(json{{"https://v.pinimg.com/k.mp4", 1}}),
            std::vector<std::string>{"https://v.pinimg.com/k.mp4"});
  // These kinds cannot be walked at all, so they throw, even null and false. It is read_pin that
  // lets a false value stand for no urls.
  for (const json& bad : {json(3), json(true), json(nullptr), json(false)})
    EXPECT_THROW(bridge::media_urls(bad), std::runtime_error) << bad.dump();
}

TEST(Pins, ExtensionsAndSafeFileNames) {
  struct Case {
    std::string url, ext, file_ext;
  } cases[] = {
      {"http://h/a/b.jpg", ".jpg", ".jpg"},
      {"http://h/a/b.JPG", ".JPG", ".JPG"},
      {"http://h/a/b", "", ".jpg"},
      {"http://h/a/.jpg", "", ".jpg"},
      {"http://h/a/..jpg", "", ".jpg"},
      {"http://h/a/b.tar.gz", ".gz", ".gz"},
      {"http://h/a\\b.png", ".png", ".png"},
      {"http://h/a/b.jp:g", ".jp:g", ".jpg"},
      {"http://h/a/b.jpg#x y", ".jpg#x y", ".jpg"},
      {"http://h/a/b.abcdef", ".abcdef", ".jpg"},
      {"http://h/a/b.", ".", ".jpg"},
      {"http://h/a/b.webp", ".webp", ".webp"},
  };
  // The two functions work in a chain. The first takes the raw ending of the last path segment, in
  // which leading dots start no extension. The second makes it fit for a file name and gives .jpg
  // where the ending is missing, too long or a lone dot.
  for (const auto& c : cases) {
    EXPECT_EQ(bridge::url_extension(c.url), c.ext) << c.url;
    EXPECT_EQ(bridge::file_extension(bridge::url_extension(c.url)), c.file_ext) << c.url;
  }
}

TEST(Pins, PictureCandidates) {
  using L = std::vector<std::pair<std::string, std::string>>;
  // The query is dropped and the size segment becomes "originals". The picture's own extension is
  // tried first, then the other known ones.
  EXPECT_EQ(bridge::image_candidates("https://i.pinimg.com/236x/ab/cd/x.jpg?w=1"),
            (L{{"https://i.pinimg.com/originals/ab/cd/x.jpg", ".jpg"},
               {"https://i.pinimg.com/originals/ab/cd/x.png", ".png"},
               {"https://i.pinimg.com/originals/ab/cd/x.webp", ".webp"},
               {"https://i.pinimg.com/originals/ab/cd/x.gif", ".gif"}}));
  // The extension keeps its case, yet .JPG counts as .jpg, so no second .jpg candidate follows.
  EXPECT_EQ(bridge::image_candidates("http://h/736x1104/x.JPG"),
            (L{{"http://h/originals/x.JPG", ".JPG"},
               {"http://h/originals/x.png", ".png"},
               {"http://h/originals/x.webp", ".webp"},
               {"http://h/originals/x.gif", ".gif"}}));
  // Without an extension the URL is tried as it stands, to be saved as .jpg, and then with each of
  // the four extensions added.
  EXPECT_EQ(bridge::image_candidates("http://h/p/x"),
            (L{{"http://h/p/x", ".jpg"},
               {"http://h/p/x.jpg", ".jpg"},
               {"http://h/p/x.png", ".png"},
               {"http://h/p/x.webp", ".webp"},
               {"http://h/p/x.gif", ".gif"}}));
  // size segments are replaced left to right without overlapping; a size's digits are any
  // decimal digits, its x is small
  struct Case {
    const char* src;
    const char* first;
  } sizes[] = {
      {"http://h/1x/2x3/4x/a.png", "http://h/originals/2x3/originals/a.png"},
      {"http://h//236x//a.png", "http://h//originals//a.png"},
      {"http://h/236x", "http://h/236x"},
      {"http://h/x/a.png", "http://h/x/a.png"},
      {"http://h/236X/a.png", "http://h/236X/a.png"},
      {"http://h/2x3y/a.png", "http://h/2x3y/a.png"},
      {"http://236x/a.png", "http://originals/a.png"},
      {"http://h/\xd9\xa2\xd9\xa3\xd9\xa6x/a.png", "http://h/originals/a.png"},
      {"http://h/caf\xc3\xa9/236x/a.png", "http://h/caf\xc3\xa9/originals/a.png"},
      {"http://h/\xff/236x/a.png", "http://h/\xef\xbf\xbd/originals/a.png"},
  };
  // A match takes in the slashes on both sides. In /1x/2x3/4x/ the first match uses up the slash
  // before 2x3, so that segment stays and 4x is replaced. A size at the very end has no closing
  // slash and stays as well.
  for (const auto& c : sizes) EXPECT_EQ(bridge::image_candidates(c.src)[0].first, c.first) << c.src;
  // The dot in the query must not be taken for the start of an extension.
  EXPECT_EQ(bridge::last_resort_extension("http://h/p/x.gif?a=b.c"), ".gif");
  EXPECT_EQ(bridge::last_resort_extension("http://h/p/x:y?a"), ".jpg");
}

TEST(Pins, SecretsAndTokens) {
  // Only an exact match passes: a shared beginning, a longer text or another letter case is not
  // enough.
  EXPECT_TRUE(bridge::same_secret("abc", "abc"));
  EXPECT_FALSE(bridge::same_secret("abd", "abc"));
  EXPECT_FALSE(bridge::same_secret("ab", "abc"));
  EXPECT_FALSE(bridge::same_secret("abcd", "abc"));
  EXPECT_FALSE(bridge::same_secret("ABC", "abc"));
  EXPECT_FALSE(bridge::same_secret("", "abc"));
  std::set<std::string> seen;
  // The tokens are 32 lowercase hex digits, or 128 bits, so a repeat among 50 would mean that they
  // are not drawn afresh.
  for (int i = 0; i < 50; ++i) {
    const std::string t = bridge::new_token();
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 50u);
  // The limit counts characters: two of them are four bytes here, and a cut after two bytes would
  // leave just one.
  EXPECT_EQ(bridge::cut_chars("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9");
}

// The first line of the message is kept, without its line ending and cut to 140 characters. An
// empty message becomes "?".
TEST(Pins, VideoFailureText) {
  const std::string e140(140, 'e');
  // 150 two-byte characters make 300 bytes. The cut at 140 characters leaves 280, where a cut at
  // 140 bytes would leave 70 characters.
  const std::string accents = [] {
    std::string s;
    for (int i = 0; i < 150; ++i) s += "\xc3\xa9";
    return s;
  }();
  struct Case {
    std::string msg, text;
  } cases[] = {
      {"", "?"},
      {"no video url", "no video url"},
      {"first\nsecond", "first"},
      {"first\r\nsecond", "first"},
      {e140 + "xyz", e140},
      {accents, accents.substr(0, 280)},  // characters, not bytes
      {"\nsecond", ""},                   // a message that is there, with an empty first line
  };
  for (const auto& c : cases) EXPECT_EQ(bridge::video_failure_text(c.msg), c.text) << c.msg;
}

TEST(Pins, JobParamsText) {
  // The member order is part of the expected text, and a whole delay is written as 2, not 2.0,
  // while a fraction is kept.
  EXPECT_EQ(to_json_text(bridge::JobParams{"images", 5, 2, "background"}.to_json()),
            "{\"content\": \"images\", \"limit\": 5, \"delay\": 2, \"mode\": \"background\"}");
  EXPECT_EQ(to_json_text(bridge::JobParams{"both", 0, 0.5, "show"}.to_json()),
            "{\"content\": \"both\", \"limit\": 0, \"delay\": 0.5, \"mode\": \"show\"}");
}

TEST(Pins, ReadPin) {
  // A numeric id is turned into text, any true value sets video, urls outside the media domain are
  // dropped and unknown members are ignored.
  auto p = bridge::read_pin({{"id", 42}, {"src", "http://i.pinimg.com/a.jpg"}, {"video", "yes"},
                             {"urls", {"https://v.pinimg.com/a.mp4", "https://x.example/b.mp4"}}, {"other", 1}});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->id, "42");
  EXPECT_EQ(p->src, "http://i.pinimg.com/a.jpg");
  EXPECT_TRUE(p->video);
  EXPECT_EQ(p->urls, std::vector<std::string>{"https://v.pinimg.com/a.mp4"});
  // Wrong or missing optional members do not cost the pin: a src that is not a string reads as
  // empty, no video member means false, and urls of 0 counts as none.
  p = bridge::read_pin({{"id", "1"}, {"src", 5}, {"urls", 0}});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->src, "");
  EXPECT_FALSE(p->video);
  // a bad id drops the pin before its urls are looked at
  EXPECT_FALSE(bridge::read_pin({{"id", "x"}, {"urls", 5}}));
  // With a good id, a true value that cannot be walked as a list is an error for the caller, not a
  // dropped pin.
  EXPECT_THROW(bridge::read_pin({{"id", "1"}, {"urls", 5}}), std::runtime_error);
  EXPECT_THROW(bridge::read_pin(json::array()), std::runtime_error);
}
