// The update check's pieces: version tuples, the Fetch thread, and the update-information
// request and update download against a local HTTPS server with a certificate made for the test.
#include "app/fetch.h"
#include "app/update.h"

#include "support/test_util.h"
#include "update_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>

namespace {

using testsupport::TempDir;

// ---------------------------------------------------------------- version tuples

TEST(Vtuple, ReadsTheFirstFourRunsOfDigits) {
  // Runs of digits are picked out wherever they stand and leading zeros fall away: "2024-01-05
  // build 7" gives 2024, 1, 5, 7, and a fifth run is dropped. Empty text counts as 0, but text
  // without a digit gives the empty tuple. The 23-digit part must survive whole, so a part can't
  // be held in a machine integer.
  struct Case {
    QString text;
    app::VersionTuple want;
  } cases[] = {
      {"1.3.0", {"1", "3", "0"}},
      {"", {"0"}},
      {"abc", {}},
      {"2.10-beta3", {"2", "10", "3"}},
      {"1.02", {"1", "2"}},
      {"1.2.3.4.5", {"1", "2", "3", "4"}},
      {"2024-01-05 build 7", {"2024", "1", "5", "7"}},
      {QString::fromUtf8("۱.۴.۰"), {"1", "4", "0"}},  // Persian digits count by their value
      {"007.0000", {"7", "0"}},
      {"99999999999999999999999.1", {"99999999999999999999999", "1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::vtuple(c.text), c.want) << c.text.toStdString();
}

TEST(Vtuple, NewerThanOwnVersion) {
  const auto own = app::vtuple("1.3.0");
  struct Case {
    QString reported;
    bool newer;
  } cases[] = {
      {"1.3.0", false}, {"1.3", false},  {"1.3.0.0", true}, {"1.3.0-rc2", true},
      {"1.10", true},   {"2", true},     {"abc", false},    {"1.2.99", false},
      {"99999999999999999999999", true}, {"1.3.00", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::version_less(own, app::vtuple(c.reported)), c.newer) << c.reported.toStdString();
  EXPECT_TRUE(app::version_less({}, {"0"}));  // the empty tuple is smaller than every other
  // The order is strict: equal tuples are not less than each other, so a report of the own version
  // offers nothing.
  EXPECT_FALSE(app::version_less({}, {}));
}

// ---------------------------------------------------------------- file names and addresses

TEST(UpdateNames, FileNameOfAnAddress) {
  // The name is what follows the last slash or backslash, without the query. Percent escapes stay
  // encoded. A colon, a control character or a Persian letter becomes one underscore each, so the
  // three letters of the Persian name give "___". An address ending in a slash or in ".." has no
  // usable name and gives an empty one.
  struct Case {
    QString address, name;
  } cases[] = {
      {"https://x.example/dl/SETUP.EXE?x=1", "SETUP.EXE"},
      {"https://x.example/dl/Boardlift%20Setup.exe", "Boardlift%20Setup.exe"},
      {"https://x.example/dl/a:b.exe", "a_b.exe"},
      {"https://x.example/dl\\win\\b.zip", "b.zip"},
      {QString::fromUtf8("https://x.example/dl/نصب.exe"), "___.exe"},
      {"https://x.example/dl/..", ""},
      {"https://x.example/dl/", ""},
      {"https://x.example/a\tb\x01.exe", "a_b_.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::update_file_name(c.address), c.name) << c.address.toStdString();
}

TEST(UpdateNames, WhichAddressesAreDownloaded) {
  // The ending is judged without regard to case and with the query left aside. A fragment is not
  // left aside, so "b.exe#top" is no file.
  struct Case {
    QString address;
    bool file;
  } cases[] = {
      {"https://x.example/SETUP.EXE?x=1", true}, {"https://x.example/b.zip", true},
      {"https://x.example/b.msi", false},        {"https://x.example/b.exe#top", false},
      {"https://x.example/product/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(app::is_update_file(c.address), c.file) << c.address.toStdString();
}

// ---------------------------------------------------------------- the Fetch thread

TEST(Fetch, DeliversTheValueOnTheReceiversThreadOnce) {
  QThread* receiver_thread = nullptr;
  int calls = 0;
  QVariant got;
  // The receiver lives on the test's own thread, so a signal emitted from another thread is queued
  // for it instead of running the lambda there.
  QObject receiver;
  app::Fetch f([] { return QVariant(QStringLiteral("value")); });
  QObject::connect(&f, &app::Fetch::result, &receiver, [&](const QVariant& v) {
    ++calls;
    got = v;
    receiver_thread = QThread::currentThread();
  });
  f.start();
  ASSERT_TRUE(f.wait(5000));
  // The wait above blocks this thread without running its event loop, so the queued call is
  // delivered only here. Without this line the count would still be 0.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got.toString(), "value");
  EXPECT_EQ(receiver_thread, QCoreApplication::instance()->thread());
}

TEST(Fetch, AFailureGivesNone) {
  app::Fetch f([]() -> QVariant { throw std::runtime_error("boom"); });
  std::vector<QVariant> results;
  // The Fetch object itself belongs to the test's thread, so a default connection would queue the
  // call. The direct one fills the vector on the emitting thread, and the wait below ends before
  // it is read.
  QObject::connect(&f, &app::Fetch::result, &f, [&](const QVariant& v) { results.push_back(v); },
                   Qt::DirectConnection);
  f.start();
  ASSERT_TRUE(f.wait(5000));
  // A function that throws still brings exactly one result, an invalid QVariant, so a receiver is
  // not left waiting.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].isValid());
}

TEST(Fetch, DestroyingARunningFetchStopsItsFunction) {
  std::atomic<bool> started{false};
  // Made on the heap so that it can be destroyed at a chosen moment, while its function is still
  // running. The flag is atomic because the fetch thread sets it and this thread polls it.
  auto* f = new app::Fetch([&] {
    started = true;
    while (!QThread::currentThread()->isInterruptionRequested()) QThread::msleep(10);
    // Reached only once an interruption has been requested. Qt ends the process when a running
    // QThread is destroyed, so the destructor has to request the interruption and then wait for
    // the thread.
    return QVariant();
  });
  f->start();
  while (!started) QThread::msleep(1);
  delete f;  // must neither hang nor end the process
  SUCCEED();
}

// ---------------------------------------------------------------- against a local HTTPS server

using update_test::http;
using update_test::Reply;

// Each test fills the table of replies first and then calls start(), which gives the base address
// that the paths are appended to.
class UpdateServer : public ::testing::Test {
 protected:
  QString start() { return server_.start(); }
  // Runs even when an ASSERT has left the test early. InfoRequestAnswers has already stopped the
  // server by then, so stopping twice must be harmless.
  void TearDown() override { server_.stop(); }
  update_test::LocalHttps server_;
};

TEST_F(UpdateServer, InfoRequestAnswers) {
  // Wraps the inner text in that many pairs of brackets: nest(2, "1") is [[1]].
  auto nest = [](int levels, const QByteArray& inner) { return QByteArray(levels, '[') + inner + QByteArray(levels, ']'); };
  QVariant at_bound = QVariantList{1};  // 64 levels with the top-level object: as deep as is read
  // The first list and these 62 wraps make 63 levels, the same as nest(63, "1") in the /at-bound
  // reply.
  for (int i = 0; i < 62; ++i) at_bound = QVariantList{at_bound};
  // One filler is 61440 bytes and fits under the 65536 that are read, even with the JSON around
  // it. Two make 122880 and do not.
  const QByteArray filler(60 * 1024, 'x');
  // An error status fails even with a valid body, and so does a body shorter than announced:
  // /short promises 100 bytes and sends 20. The 4000 of /slow is above the 3000 given to the
  // request. In /too-big-unannounced no length is sent, so the bound has to hold for the bytes
  // that arrive, not just for the header.
  struct Case {
    const char* path;
    Reply reply;
    bool ok;
    QVariant want;  // compared when ok
  } cases[] = {
      {"/newer", {http(200, R"({"version": "1.4.0", "post_url": "https://x.example/p"})")}, true,
       QVariantMap{{"version", "1.4.0"}, {"post_url", "https://x.example/p"}}},
      {"/list", {http(200, "[1, 2]")}, true, QVariantList{1, 2}},
      {"/text", {http(200, "\"1.4\"")}, true, QString("1.4")},
      {"/null", {http(200, "null")}, true, QVariant()},
      {"/malformed", {http(200, R"({"version": )")}, false, {}},
      {"/bom", {http(200, "\xEF\xBB\xBF{\"version\": \"1.4.0\"}")}, false, {}},
      {"/badutf8", {http(200, "{\"version\": \"1.4\xff\"}")}, false, {}},
      // text holding a NUL byte is not JSON, whatever stands before it
      {"/nul-then-junk", {http(200, QByteArray("{\"version\": \"1.4.0\"}") + '\0' + "junk")}, false, {}},
      {"/nul-at-end", {http(200, QByteArray("{\"version\": \"1.4.0\"}") + '\0')}, false, {}},
      {"/empty-object-nul", {http(200, QByteArray("{}") + '\0' + "{\"version\": \"9\"}")}, false, {}},
      {"/missing", {http(404, R"({"version": "9"})")}, false, {}},
      {"/error", {http(500, R"({"version": "9"})")}, false, {}},
      {"/short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"version\": \"1.4.0\"}"}, false, {}},
      {"/slow", {http(200, R"({"version": "1.4.0"})"), 4000}, false, {}},
      {"/moved", {http(302, "", "Location: /newer\r\n")}, true,
       QVariantMap{{"version", "1.4.0"}, {"post_url", "https://x.example/p"}}},
      // nesting: a stack's worth of levels once ended the program on the fetch thread
      {"/deep", {http(200, "{\"version\": \"1.4.0\", \"x\": " + nest(100000, "") + "}")}, false, {}},
      {"/deep-unclosed", {http(200, QByteArray(200000, '['))}, false, {}},
      {"/at-bound", {http(200, "{\"version\": \"1.4.0\", \"x\": " + nest(63, "1") + "}")}, true,
       QVariantMap{{"version", "1.4.0"}, {"x", at_bound}}},
      {"/too-deep", {http(200, "{\"version\": \"1.4.0\", \"x\": " + nest(64, "1") + "}")}, false, {}},
      // size: a few hundred bytes are expected, 64 KiB are read at most
      {"/big", {http(200, "{\"version\": \"1.4.0\", \"x\": \"" + filler + "\"}")}, true,
       QVariantMap{{"version", "1.4.0"}, {"x", QString::fromLatin1(filler)}}},
      {"/too-big", {http(200, "{\"version\": \"1.4.0\", \"x\": \"" + filler + filler + "\"}")}, false, {}},
      {"/too-big-unannounced",
       {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"version\": \"1.4.0\", \"x\": \"" + filler + filler + "\"}"},
       false, {}},
  };
  // The whole table is in place before any request, since /moved sends the client on to /newer.
  for (const auto& c : cases) server_.replies[c.path] = c.reply;
  const QString base = start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh value for each case, so that a result left from the one before can't pass for this
    // one.
    QVariant got;
    const std::string err = testsupport::message_of(
        [&] { got = app::update_info_request(QUrl(base + c.path), "Olvenstra-boardlift/1.3.0", 3000); });
    if (c.ok) {
      EXPECT_EQ(err, "<no failure>");
      EXPECT_EQ(got, c.want);
    } else {
      EXPECT_NE(err, "<no failure>");
    }
  }
  server_.stop();
  EXPECT_EQ(server_.seen_ua["/newer"], "Olvenstra-boardlift/1.3.0");
}

TEST_F(UpdateServer, AnUntrustedCertificateFails) {
  // the same server seen under a name its certificate does not carry
  server_.replies["/newer"] = {http(200, R"({"version": "1.4.0"})")};
  const QString base = start();
  QString other = base;
  other.replace("127.0.0.1", "127.0.0.2");
  EXPECT_NE(testsupport::message_of([&] { app::update_info_request(QUrl(other + "/newer"), "ua", 2000); }),
            "<no failure>");
}

TEST_F(UpdateServer, DownloadSavesWholeFilesOnly) {
  // Far more than the 64 KiB an information request may read: that bound does not apply to
  // downloads.
  const QByteArray body(300000, 'x');
  server_.replies["/dl/SETUP.EXE"] = {http(200, body)};
  server_.replies["/dl/a:b%20c.exe"] = {http(200, "small")};
  server_.replies["/dl/short.exe"] = {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nonly a bit"};
  server_.replies["/dl/gone.exe"] = {http(404, "no")};
  server_.replies["/dl/moved.exe"] = {http(302, "", "Location: /dl/SETUP.EXE\r\n")};
  const QString base = start();
  TempDir tmp("update-dl");
  const QString folder = QString::fromStdString(tmp.str());

  QString path;
  ASSERT_EQ(testsupport::message_of([&] { path = app::download_update(base + "/dl/SETUP.EXE?x=1", folder); }),
            "<no failure>");
  EXPECT_EQ(path, folder + "/SETUP.EXE");
  EXPECT_EQ(QByteArray::fromStdString(testsupport::read_file(path.toStdString())), body);

  // The name on disk keeps %20 as it is in the address; only the colon is replaced.
  ASSERT_EQ(testsupport::message_of([&] { path = app::download_update(base + "/dl/a:b%20c.exe", folder); }),
            "<no failure>");
  EXPECT_EQ(QFileInfo(path).fileName(), "a_b%20c.exe");

  // an older file of the same name is replaced only by a whole new one
  testsupport::write_file(tmp / "short.exe", "older");
  // The reply announces 1000 bytes and sends 10. The older file must come through untouched, so
  // the incoming bytes can't be written straight over it.
  EXPECT_NE(testsupport::message_of([&] { app::download_update(base + "/dl/short.exe", folder); }), "<no failure>");
  EXPECT_EQ(testsupport::read_file(tmp / "short.exe"), "older");
  EXPECT_NE(testsupport::message_of([&] { app::download_update(base + "/dl/gone.exe", folder); }), "<no failure>");
  EXPECT_FALSE(QFile::exists(folder + "/gone.exe"));
  // The file is named after the address asked for, not the one redirected to: moved.exe holds the
  // 300000 bytes of SETUP.EXE.
  ASSERT_EQ(testsupport::message_of([&] { path = app::download_update(base + "/dl/moved.exe", folder); }),
            "<no failure>");
  EXPECT_EQ(QFileInfo(path).size(), body.size());

  // plain http is never downloaded
  QString plain = base;
  plain.replace("https:", "http:");
  // This file was served over https above, so only the scheme differs here.
  EXPECT_NE(testsupport::message_of([&] { app::download_update(plain + "/dl/SETUP.EXE", folder); }),
            "<no failure>");
  // nothing but the finished files is left in the folder
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  // QStringList sorts by case here, which puts SETUP.EXE before the lower-case names, as the list
  // below expects.
  names.sort();
  EXPECT_EQ(names, (QStringList{"SETUP.EXE", "a_b%20c.exe", "moved.exe", "short.exe"}));
}

// Each download apart keeps its own folder: the same address twice gives two files, and a
// failed download leaves no folder behind.
TEST_F(UpdateServer, DownloadsApartKeepAFolderEach) {
  server_.replies["/dl/SETUP.EXE"] = {http(200, "setup")};
  server_.replies["/dl/short.exe"] = {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\nonly a bit"};
  const QString base = start();
  TempDir tmp("update-apart");
  const QString parent = QString::fromStdString(tmp.str());
  QString a, b;
  ASSERT_EQ(testsupport::message_of([&] { a = app::download_update_apart(base + "/dl/SETUP.EXE", parent); }),
            "<no failure>");
  ASSERT_EQ(testsupport::message_of([&] { b = app::download_update_apart(base + "/dl/SETUP.EXE", parent); }),
            "<no failure>");
  EXPECT_NE(QFileInfo(a).absolutePath(), QFileInfo(b).absolutePath());
  for (const QString& p : {a, b}) {
    EXPECT_EQ(QFileInfo(p).fileName(), "SETUP.EXE");
    // The inner call gives the file's own folder and the outer one the folder above it, so each
    // download's folder must lie directly under the parent.
    EXPECT_EQ(QFileInfo(QFileInfo(p).absolutePath()).absolutePath(), parent);
    EXPECT_EQ(testsupport::read_file(p.toStdString()), "setup");
  }
  EXPECT_NE(testsupport::message_of([&] { app::download_update_apart(base + "/dl/short.exe", parent); }),
            "<no failure>");
  // The two entries are the folders of a and b. Hidden ones are counted as well, so a leftover of
  // the failed download would make it three.
  EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

}  // namespace
