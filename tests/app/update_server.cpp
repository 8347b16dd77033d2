/*
 * Runs a TLS server on its own thread and answers each path with the bytes set for it, or with a
 * 404. start() builds the Server there, whose constructor calls keys() and so makes the
 * certificates on first use, and blocks until the port is known. serve() then gathers a request,
 * notes its user agent and sends the Reply after its delay. The two maps are shared between the
 * threads without a lock, which is why the test touches them only while the server thread is not
 * running.
 */
#include "update_server.h"

#include "support/test_util.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <stdexcept>

namespace update_test {

namespace {

struct Keys {
  QSslCertificate cert;
  QSslKey key;
};

// One certificate authority and a server certificate for 127.0.0.1, made once per process; the
// authority joins the process's trusted certificates.
const Keys& keys() {
  static const Keys k = [] {
    // Static, so the key files outlive this lambda; if a step below throws, k stays unset and the
    // next keys() call tries again.
    static testsupport::TempDir dir("update-tls");
    const QString d = QString::fromStdString(dir.str());
    auto run = [&](const QStringList& args) {
      QProcess p;
      p.setWorkingDirectory(d);
      p.start("openssl", args);
      if (!p.waitForFinished(30000) || p.exitCode() != 0)
        throw std::runtime_error("openssl failed: " + p.readAllStandardError().toStdString());
    };
    run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
         "-subj", "/CN=Test update CA"});
    run({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=127.0.0.1"});
    testsupport::write_file(dir.path() / "ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    run({"x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "srv.pem",
         "-days", "2", "-extfile", "ext.cnf"});
    // The default configuration is a copy and has to be set back; sockets created afterwards take
    // it up.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(d + "/ca.pem");
    QSslConfiguration::setDefaultConfiguration(conf);
    QFile c(d + "/srv.pem"), key(d + "/srv.key");
    if (!c.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) throw std::runtime_error("no certificate");
    return Keys{QSslCertificate(c.readAll()), QSslKey(key.readAll(), QSsl::Rsa)};
  }();
  return k;
}

}  // namespace

// Content-Length comes from the body given, 2 for "no"; a short body is made by cutting the result
// afterwards. The blank line follows extra directly, so each extra line must bring its own line
// end.
QByteArray http(int status, const QByteArray& body, const QByteArray& extra) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

class LocalHttps::Server : public QObject {
 public:
  explicit Server(LocalHttps& owner) : owner_(owner) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(keys().cert);
    conf.setPrivateKey(keys().key);
    // This is the server's side: it asks the client for no certificate. The client's own check is
    // unaffected.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(conf);
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
      while (auto* s = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) serve(s);
    });
  }
  quint16 listen() {
    server_.listen(QHostAddress::LocalHost, 0);
    return server_.serverPort();
  }

 private:
  void serve(QSslSocket* s) {
    // Shared, because the connected handler is a copy of the one called directly below, and both
    // must add to the same bytes.
    auto buffer = std::make_shared<QByteArray>();
    auto handle = [this, s, buffer] {
      buffer->append(s->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      // A request may arrive in pieces, so nothing is answered before the blank line that ends the
      // headers.
      if (end < 0 || buffer->startsWith("done")) return;
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      QByteArray path = lines.value(0).split(' ').value(1);
      // "/v.json?x=1" has its '?' at 7 and is cut to "/v.json", the form used as key in both maps.
      path.truncate(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'));
      for (const QByteArray& l : lines)
        if (l.toLower().startsWith("user-agent:")) owner_.seen_ua[path] = l.mid(11).trimmed();
      const auto it = owner_.replies.find(path);
      const Reply r = it == owner_.replies.end() ? Reply{http(404, "no")} : it->second;
      buffer->prepend("done");  // one answer per connection
      // The socket is the timer's context, so an answer still waiting is dropped if the socket
      // goes first.
      QTimer::singleShot(r.delay_ms, s, [s, r] {
        s->write(r.raw);
        s->disconnectFromHost();
      });
    };
    connect(s, &QSslSocket::readyRead, s, handle);
    connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
    handle();  // the request may have come with the handshake, before readyRead was connected
  }

  LocalHttps& owner_;
  QSslServer server_;
};

LocalHttps::LocalHttps() = default;

LocalHttps::~LocalHttps() { stop(); }

// The server is made, serves and goes on its own thread, so that none of its sockets is ever
// touched from the test's thread.
QString LocalHttps::start() {
  // The blocking call below needs this thread's event loop running, and the lambda may use the
  // caller's locals by reference because the caller waits for it.
  thread_.start();
  QObject here;
  here.moveToThread(&thread_);
  quint16 port = 0;
  QMetaObject::invokeMethod(
      &here,
      [&] {
        server_ = std::make_unique<Server>(*this);
        port = server_->listen();
        here.moveToThread(nullptr);  // so that the test's thread may destroy it
      },
      Qt::BlockingQueuedConnection);
  return "https://127.0.0.1:" + QString::number(port);
}

void LocalHttps::stop() {
  // Makes a second call harmless, as when the destructor follows a stop() by the test.
  if (!thread_.isRunning()) return;
  QObject there;
  there.moveToThread(&thread_);
  QMetaObject::invokeMethod(
      &there,
      [&] {
        server_.reset();
        there.moveToThread(nullptr);
      },
      Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

}  // namespace update_test
