// The settings file: what is read, what is written, and that a save never loses the old file.
#include "app/settings.h"

#include "app/meta.h"
#include "browsers/browsers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

using app::AppSettings;
using json = nlohmann::ordered_json;

// The child that a test kills between writing the new text and moving it into place.
int settings_child_main(int argc, char** argv) {
  if (argc < 3) return 2;
  AppSettings d = AppSettings::object();
  d["url"] = "https://www.pinterest.com/new/";
  d["folder"] = std::string(200000, 'x');
  app::set_save_hook_for_tests([] {
    std::puts("written");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
  });
  return app::save_settings_to(d, argv[2]) ? 0 : 1;
}

namespace {

std::string read_bytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
  return f.readAll().toStdString();
}

void write_bytes(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

class SettingsFile : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path() const { return dir.filePath("Olvenstra/Boardlift/settings.json"); }
  std::string spath() const { return path().toStdString(); }
};

// What a first form save of the window writes, byte for byte.
TEST_F(SettingsFile, WrittenForm) {
  AppSettings d = AppSettings::object();
  d["url"] = "https://www.pinterest.com/pin/1/";
  d["folder"] = "/home/u/تصاویر";
  d["limit"] = 100;
  d["delay"] = 1;
  d["lang"] = "fa";
  d["content"] = "both";
  d["mode"] = "show";
  d["hide_tray"] = true;
  d["proxy_mode"] = "system";
  d["proxy_custom"] = "a\"b\\c\td";
  d["browser"] = "chrome";
  d["profile"] = json::object();
  d["profile"]["chrome"] = "Profile 1";
  d["list"] = json::array({1, 2.5, nullptr});
  d["empty"] = json::object();
  d["none"] = json::array();
  ASSERT_TRUE(app::save_settings_to(d, spath()));
  const std::string want =
      "{\r\n"
      "  \"url\": \"https://www.pinterest.com/pin/1/\",\r\n"
      "  \"folder\": \"/home/u/تصاویر\",\r\n"
      "  \"limit\": 100,\r\n"
      "  \"delay\": 1,\r\n"
      "  \"lang\": \"fa\",\r\n"
      "  \"content\": \"both\",\r\n"
      "  \"mode\": \"show\",\r\n"
      "  \"hide_tray\": true,\r\n"
      "  \"proxy_mode\": \"system\",\r\n"
      "  \"proxy_custom\": \"a\\\"b\\\\c\\td\",\r\n"
      "  \"browser\": \"chrome\",\r\n"
      "  \"profile\": {\r\n"
      "    \"chrome\": \"Profile 1\"\r\n"
      "  },\r\n"
      "  \"list\": [\r\n"
      "    1,\r\n"
      "    2.5,\r\n"
      "    null\r\n"
      "  ],\r\n"
      "  \"empty\": {},\r\n"
      "  \"none\": []\r\n"
      "}";
  EXPECT_EQ(read_bytes(path()), want);
  EXPECT_EQ(app::settings_text(d), want);
  // Read back: the same record, keys in the same order.
  const AppSettings back = app::load_settings_from(spath());
  EXPECT_EQ(back.dump(), d.dump());
  EXPECT_EQ(app::settings_text(AppSettings::object()), "{}");
}

// It may hold a proxy password: only its owner can read it, also when it was readable before.
TEST_F(SettingsFile, OwnerOnly) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).path()));
  write_bytes(path(), "{}");
  QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(app::save_settings_to(AppSettings{{"proxy_custom", "http://u:secret@127.0.0.1:8080"}}, spath()));
    EXPECT_EQ(QFile::permissions(path()) & 0x0777,  // the Unix bits only
              QFileDevice::ReadUser | QFileDevice::WriteUser)
        << std::hex << int(QFile::permissions(path()));
    EXPECT_EQ(QFileInfo(path()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  }
}

// Unknown keys and other members of "profile" survive a load and a save unchanged.
TEST_F(SettingsFile, UnknownKeysSurvive) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).path()));
  write_bytes(path(), "{\"zeta\": {\"a\": [1, {\"b\": null}]}, \"profile\": {\"edge\": \"P\", \"chrome\": \"Default\"}, \"url\": 5}");
  AppSettings d = app::load_settings_from(spath());
  d["profile"]["chrome"] = "Profile 2";
  d["limit"] = 7;
  ASSERT_TRUE(app::save_settings_to(d, spath()));
  const AppSettings back = app::load_settings_from(spath());
  EXPECT_EQ(back.dump(), R"({"zeta":{"a":[1,{"b":null}]},"profile":{"edge":"P","chrome":"Profile 2"},"url":5,"limit":7})");
}

// Anything that is not a strict UTF-8 JSON object reads as an empty record.
TEST_F(SettingsFile, UnreadableFilesAreEmptyRecords) {
  auto nest = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;  // the record as compact JSON
  };
  const Case cases[] = {
      {"valid", "{\"lang\": \"fa\", \"folder\": \"تصاویر\"}", R"({"lang":"fa","folder":"تصاویر"})"},
      {"valid with CR LF", "{\r\n  \"limit\": 3\r\n}", R"({"limit":3})"},
      {"byte-order mark", "\xEF\xBB\xBF{\"lang\": \"fa\"}", R"({"lang":"fa"})"},
      {"byte-order mark alone", "\xEF\xBB\xBF", "{}"},
      {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "{}"},
      {"byte-order mark, then Latin-1", "\xEF\xBB\xBF{\"folder\": \"caf\xE9\"}", "{}"},
      {"nested as deep as is read", "{\"lang\": \"en\", \"notes\": " + nest(63) + "}",
       R"({"lang":"en","notes":)" + nest(63) + "}"},
      {"nested a level deeper", "{\"lang\": \"en\", \"notes\": " + nest(64) + "}", "{}"},
      {"nested 100,000 levels", "{\"lang\": \"en\", \"notes\": " + nest(100000) + "}", "{}"},
      {"invalid byte in a text", "{\"folder\": \"a\xFF\"}", "{}"},
      {"Latin-1 text", "{\"folder\": \"caf\xE9\"}", "{}"},
      {"overlong form", "{\"folder\": \"\xC0\xAF\"}", "{}"},
      {"encoded surrogate", "{\"folder\": \"\xED\xA0\x80\"}", "{}"},
      {"cut-off sequence", "{\"folder\": \"\xD8\"}", "{}"},
      {"truncated file", "{\r\n  \"url\": \"https://www.pin", "{}"},
      {"not JSON", "lang=fa", "{}"},
      {"a list", "[{\"lang\": \"fa\"}]", "{}"},
      {"a number", "42", "{}"},
      {"a text", "\"fa\"", "{}"},
      {"null", "null", "{}"},
      {"empty file", "", "{}"},
      {"two objects", "{} {}", "{}"},
      // the parser took a NUL byte for the end of the text and read the record before it
      {"a NUL after the record", std::string("{\"lang\": \"fa\"}") + '\0' + "{\"url\": 1}", "{}"},
      {"a NUL at the end", std::string("{\"lang\": \"fa\"}") + '\0', "{}"},
      {"a NUL in a text", std::string("{\"folder\": \"a") + '\0' + "b\"}", "{}"},
  };
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).path()));
  for (const Case& c : cases) {
    EXPECT_EQ(app::parse_settings(c.bytes).dump(), c.want) << c.name;
    write_bytes(path(), c.bytes);
    EXPECT_EQ(app::load_settings_from(spath()).dump(), c.want) << c.name;
  }
  EXPECT_EQ(app::load_settings_from(dir.filePath("absent.json").toStdString()).dump(), "{}");
  EXPECT_EQ(app::load_settings_from(dir.path().toStdString()).dump(), "{}") << "a folder";
}

// A file that cannot be read is copied aside before anything replaces it; a readable, empty or
// absent one is not. The copy holds the file's bytes as they were and replaces an older copy.
TEST_F(SettingsFile, UnreadableFilesAreKeptAside) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
    bool kept;
  };
  const Case cases[] = {
      {"no file", std::nullopt, false},
      {"empty file", "", false},
      {"valid", "{\"lang\": \"fa\"}", false},
      {"valid after a byte-order mark", "\xEF\xBB\xBF{\"lang\": \"fa\"}", false},
      {"Latin-1 in the folder", "{\"lang\": \"fa\", \"folder\": \"C:\\\\Bilder\\\\caf\xE9\", \"tour_done\": true}", true},
      {"truncated", "{\"url\": \"https://www.pin", true},
      {"a list", "[1]", true},
      {"nested too deep", "{\"notes\": " + std::string(100000, '[') + std::string(100000, ']') + "}", true},
      {"a NUL after the record", std::string("{\"lang\": \"fa\"}") + '\0' + "junk", true},
  };
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).path()));
  const QString copy = QFileInfo(path()).dir().filePath("settings.unreadable.json");
  EXPECT_EQ(app::unreadable_copy_path(spath()), copy.toStdString());
  for (const Case& c : cases) {
    QFile::remove(path());
    write_bytes(copy, "an older copy");
    if (c.bytes) write_bytes(path(), *c.bytes);
    const std::optional<std::string> kept = app::keep_unreadable_settings(spath());
    EXPECT_EQ(kept.has_value(), c.kept) << c.name;
    EXPECT_EQ(read_bytes(copy), c.kept ? *c.bytes : "an older copy") << c.name;
    if (kept) {
      EXPECT_EQ(*kept, copy.toStdString()) << c.name;
    }
    if (c.bytes) {
      EXPECT_EQ(read_bytes(path()), *c.bytes) << c.name << ": the file itself is left as it is";
    }
  }
}

// Every key read from an empty record, and values of the right and the wrong kinds.
TEST(SettingsValues, AbsentValues) {
  const AppSettings none = AppSettings::object();
  EXPECT_EQ(app::cfg_text(none, "url"), "");
  EXPECT_EQ(app::cfg_text(none, "folder"), "");
  EXPECT_EQ(app::cfg_int(none, "limit"), 100);
  EXPECT_EQ(app::cfg_int(none, "delay"), 1);
  EXPECT_EQ(app::cfg_text(none, "lang"), "");
  EXPECT_EQ(app::cfg_text(none, "content"), "both");
  EXPECT_EQ(app::cfg_text(none, "mode"), "show");
  EXPECT_TRUE(app::cfg_flag(none, "hide_tray"));
  EXPECT_EQ(app::cfg_text(none, "proxy_mode"), "system");
  EXPECT_EQ(app::cfg_text(none, "proxy_custom"), "");
  EXPECT_FALSE(app::cfg_flag(none, "tour_done"));
  EXPECT_FALSE(app::cfg_flag(none, "lang_asked"));
  EXPECT_EQ(app::cfg_int(none, "runs"), 0);
  EXPECT_FALSE(app::cfg_flag(none, "reviewed"));
  EXPECT_EQ(app::cfg_int(none, "review_due"), 2);
  EXPECT_EQ(app::cfg_text(none, "post_url"), QString::fromUtf8(app::meta::PRODUCT_URL));
  // The form's keys, in the order a first form save writes them.
  std::vector<std::string> order;
  for (const auto& k : app::setting_keys()) order.emplace_back(k.key);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 12),
            (std::vector<std::string>{"url", "folder", "limit", "delay", "lang", "content", "mode", "hide_tray",
                                      "proxy_mode", "proxy_custom", "browser", "profile"}));
  EXPECT_EQ(app::setting_key("nothing"), nullptr);
}

TEST(SettingsValues, StoredValuesByKind) {
  struct Case {
    const char* key;
    json stored;
    const char* want;  // the value as the window reads it, as text
  };
  const Case cases[] = {
      {"limit", 250, "250"},
      {"limit", 100001, "100000"},
      {"limit", -5, "0"},
      {"limit", 7.9, "7"},
      {"limit", -0.5, "0"},
      {"limit", 1e300, "100000"},
      {"limit", 18446744073709551615ull, "100000"},
      {"limit", "50", "100"},
      {"limit", nullptr, "100"},
      {"limit", true, "100"},
      {"delay", 61, "60"},
      {"delay", 0, "0"},
      {"runs", 5, "5"},
      {"review_due", 8.2, "8"},
      {"lang", "fa", "fa"},
      {"lang", "en", "en"},
      {"lang", "", ""},
      {"lang", 0, ""},
      {"lang", false, ""},
      {"lang", nullptr, ""},
      {"lang", "de", ""},
      {"content", "images", "images"},
      {"content", "videos", "videos"},
      {"content", "pictures", "both"},
      {"content", json::array({"images"}), "both"},
      {"mode", "background", "background"},
      {"mode", "hidden", "show"},
      {"proxy_mode", "custom", "custom"},
      {"proxy_mode", "socks", "system"},
      {"url", "https://www.pinterest.com/pin/1/", "https://www.pinterest.com/pin/1/"},
      {"url", 12, ""},
      {"folder", "  D:\\تصاویر  ", "  D:\\تصاویر  "},
      {"post_url", "https://example.org/review/", "https://example.org/review/"},
      {"post_url", "", app::meta::PRODUCT_URL},
      {"post_url", nullptr, app::meta::PRODUCT_URL},
  };
  for (const Case& c : cases) {
    const AppSettings d{{c.key, c.stored}};
    const app::SettingKey* row = app::setting_key(c.key);
    ASSERT_NE(row, nullptr) << c.key;
    const QString got = row->kind == app::SettingKind::whole ? QString::number(app::cfg_int(d, c.key))
                                                              : app::cfg_text(d, c.key);
    EXPECT_EQ(got, QString::fromUtf8(c.want)) << c.key << " = " << c.stored.dump();
  }
}

TEST(SettingsValues, LooseTruth) {
  const std::pair<json, bool> cases[] = {
      {nullptr, false}, {false, false}, {0, false}, {0.0, false}, {"", false},
      {json::array(), false}, {json::object(), false}, {true, true}, {1, true}, {-1, true},
      {0.1, true}, {"0", true}, {"false", true}, {json::array({0}), true}, {json{{"a", 0}}, true},
  };
  for (const auto& [v, want] : cases) {
    EXPECT_EQ(app::truthy(v), want) << v.dump();
    EXPECT_EQ(app::cfg_flag(AppSettings{{"hide_tray", v}}, "hide_tray"), want) << v.dump();
    EXPECT_EQ(app::cfg_flag(AppSettings{{"tour_done", v}}, "tour_done"), want) << v.dump();
  }
}

// A failed save reports nothing to the user, leaves the old file whole and keeps the record in
// memory, so that the next save that can write writes it all.
TEST_F(SettingsFile, FailedSavesLoseNothing) {
  const AppSettings old{{"url", "old"}};
  const AppSettings now{{"url", "new"}, {"limit", 5}};
  ASSERT_TRUE(app::save_settings_to(old, spath()));
  const std::string before = read_bytes(path());

  // The folder cannot be made: a file stands where it should be.
  write_bytes(dir.filePath("blocker"), "x");
  EXPECT_FALSE(app::save_settings_to(now, dir.filePath("blocker/Boardlift/settings.json").toStdString()));
  // The file's place is taken by a folder.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("taken/settings.json")));
  EXPECT_FALSE(app::save_settings_to(now, dir.filePath("taken/settings.json").toStdString()));
  EXPECT_TRUE(QFileInfo(dir.filePath("taken/settings.json")).isDir());
  // A record that is not text-safe (a text that is not UTF-8) is never half-written.
  AppSettings broken = now;
  broken["folder"] = std::string("\xFF\xFE");
  EXPECT_FALSE(app::save_settings_to(broken, spath()));
  EXPECT_EQ(read_bytes(path()), before);

  // A folder the user may not write into (root may write anywhere, so only as another user).
#ifndef _WIN32
  if (geteuid() != 0) {
    QFile::setPermissions(QFileInfo(path()).path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(app::save_settings_to(now, spath()));
    EXPECT_EQ(read_bytes(path()), before);
    QFile::setPermissions(QFileInfo(path()).path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
#endif
  EXPECT_EQ(now.dump(), R"({"url":"new","limit":5})");
  ASSERT_TRUE(app::save_settings_to(now, spath()));
  EXPECT_EQ(app::load_settings_from(spath()).dump(), now.dump());
}

// A save killed after writing the new text and before moving it into place leaves the old file.
TEST_F(SettingsFile, KilledSaveLeavesTheOldFile) {
  const AppSettings old{{"url", "https://www.pinterest.com/old/"}, {"lang", "fa"}};
  ASSERT_TRUE(app::save_settings_to(old, spath()));
  const std::string before = read_bytes(path());
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {"--settings-child", path()});
  ASSERT_TRUE(child.waitForStarted(10000));
  QByteArray said;
  while (!said.contains("written") && child.waitForReadyRead(20000)) said += child.readAllStandardOutput();
  ASSERT_TRUE(said.contains("written")) << said.toStdString();
  child.kill();
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(read_bytes(path()), before);
  EXPECT_EQ(app::load_settings_from(spath()).dump(), old.dump());
  // The next save of the program replaces it as usual.
  ASSERT_TRUE(app::save_settings_to(AppSettings{{"lang", "en"}}, spath()));
  EXPECT_EQ(app::load_settings_from(spath()).dump(), R"({"lang":"en"})");
}

TEST(SettingsPath, InThePerUserFolder) {
  const std::string want = browsers::APP_DIR + "/settings.json";
  EXPECT_EQ(QDir::cleanPath(QString::fromStdString(app::SETTINGS)), QDir::cleanPath(QString::fromStdString(want)));
  EXPECT_TRUE(QString::fromStdString(app::SETTINGS).endsWith("Olvenstra/Boardlift/settings.json"));
}

}  // namespace

namespace {

TEST(SettingsPath, FollowsTheEnvironmentForTests) {
  QTemporaryDir dir;
  const QByteArray old = qgetenv("LOCALAPPDATA");
  qputenv("LOCALAPPDATA", dir.path().toUtf8());
  app::reload_environment();
  EXPECT_EQ(QDir::cleanPath(QString::fromStdString(app::SETTINGS)), dir.filePath("Olvenstra/Boardlift/settings.json"));
  // The program's own save makes the folders and writes there.
  app::save_settings(AppSettings{{"lang", "en"}});
  EXPECT_EQ(app::load_settings().dump(), R"({"lang":"en"})");
  if (old.isNull())
    qunsetenv("LOCALAPPDATA");
  else
    qputenv("LOCALAPPDATA", old);
  app::reload_environment();
}

}  // namespace
