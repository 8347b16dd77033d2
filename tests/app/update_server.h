// A local HTTPS server for the update check's tests: answers each path with bytes the test
// gives, on its own thread, with a certificate made for 127.0.0.1 by openssl at test time and
// trusted by this test process only (certificate verification stays on).
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <map>
#include <memory>

namespace update_test {

// What the server sends for one path (the query is ignored): the raw bytes of an answer, sent
// after `delay_ms`; the connection is closed afterwards, so a Content-Length larger than what
// is sent makes a short body.
struct Reply {
  QByteArray raw;
  int delay_ms = 0;
};

// An answer with its status, Content-Length and extra header lines ("Name: value\r\n" each).
QByteArray http(int status, const QByteArray& body, const QByteArray& extra = {});

class LocalHttps {
 public:
  LocalHttps();
  ~LocalHttps();
  // Starts serving; returns the base address ("https://127.0.0.1:PORT").
  QString start();
  void stop();

  std::map<QByteArray, Reply> replies;       // set before start()
  std::map<QByteArray, QByteArray> seen_ua;  // path -> User-Agent, read after stop()

 private:
  class Server;
  std::unique_ptr<Server> server_;
  QThread thread_;
};

}  // namespace update_test
