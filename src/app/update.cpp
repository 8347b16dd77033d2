#include "app/update.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "json_read/json_read.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace app {

namespace {

// The operating system's proxy settings for every request of one manager (the job's own proxy
// choice never applies to the update).
class SystemProxies : public QNetworkProxyFactory {
 public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    return QNetworkProxyFactory::systemProxyForQuery(query);
  }
};

QNetworkRequest make_request(const QUrl& url, int wait_ms) {
  QNetworkRequest req(url);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setTransferTimeout(wait_ms);  // without a byte for this long: give up (connecting included)
  return req;
}

// Runs the reply's own event loop until it finishes or the thread is asked to stop.
void wait_for(QNetworkReply* reply) {
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer poll;
  // The loop blocks the thread, so the interruption flag has to be polled; abort() makes the reply
  // emit finished, which ends the loop within about 100 ms of the request to stop.
  QObject::connect(&poll, &QTimer::timeout, reply, [reply] {
    if (QThread::currentThread()->isInterruptionRequested()) reply->abort();
  });
  poll.start(100);
  if (!reply->isFinished()) loop.exec();
}

// Call only after wait_for. A transport error is reported first, with Qt's own text; a reply
// without an HTTP status reads as 0 and is refused by the range test.
void check_status(QNetworkReply* reply) {
  if (reply->error() != QNetworkReply::NoError)
    throw UpdateError(reply->errorString().toStdString());
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status < 200 || status > 299) throw UpdateError("HTTP status " + std::to_string(status));
}

// The update information is a few hundred bytes; an answer larger than this is not one.
constexpr qint64 MAX_ANSWER_BYTES = 64 * 1024;

// Recurses once per level: only for values read through json_read, whose nesting is bounded.
QVariant to_variant(const nlohmann::ordered_json& j) {
  using T = nlohmann::ordered_json::value_t;
  switch (j.type()) {
    case T::object: {
      QVariantMap m;
      // QVariantMap sorts by key, so the order of the JSON members is lost here.
      for (const auto& [k, v] : j.items()) m.insert(QString::fromStdString(k), to_variant(v));
      return m;
    }
    case T::array: {
      QVariantList l;
      for (const auto& v : j) l.append(to_variant(v));
      return l;
    }
    case T::string: return QString::fromStdString(j.get<std::string>());
    case T::boolean: return j.get<bool>();
    case T::number_integer: return QVariant::fromValue(j.get<qint64>());
    // The parser stores non-negative integers as unsigned: 5 arrives here and -5 in the signed
    // case, so values above the qint64 range keep their value.
    case T::number_unsigned: return QVariant::fromValue(j.get<quint64>());
    case T::number_float: return j.get<double>();
    default: return {};
  }
}

}  // namespace

QVariant update_info_request(const QUrl& api, const QByteArray& user_agent, int wait_ms) {
  const QString scheme = api.scheme().toLower();
  // Other schemes are refused before the manager sees them, since it would also open a file:
  // address.
  if (!api.isValid() || (scheme != "http" && scheme != "https")) throw UpdateError("not a web address");
  QNetworkAccessManager net;
  // The manager takes ownership of the factory.
  net.setProxyFactory(new SystemProxies);
  QNetworkRequest req = make_request(api, wait_ms);
  req.setHeader(QNetworkRequest::UserAgentHeader, user_agent);
  std::unique_ptr<QNetworkReply> reply(net.get(req));
  // An answer announced or arriving larger than the bound is given up at once, unread.
  bool too_large = false;
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received, qint64 total) {
    // An unknown total is reported as -1 and passes, so the received count alone bounds such an
    // answer. The flag keeps a signal raised during abort() from aborting again.
    if (too_large || (received <= MAX_ANSWER_BYTES && total <= MAX_ANSWER_BYTES)) return;
    too_large = true;
    reply->abort();
  });
  wait_for(reply.get());
  const auto too_large_error = [] {
    return UpdateError("the answer is larger than " + std::to_string(MAX_ANSWER_BYTES) + " bytes");
  };
  // Tested before check_status, which would report the abort only as a cancelled operation.
  if (too_large) throw too_large_error();
  check_status(reply.get());
  const QByteArray body = reply->readAll();
  // Measured again on the real body, so the bound does not depend on a progress signal having come
  // for the last bytes.
  if (body.size() > MAX_ANSWER_BYTES) throw too_large_error();
  if (body.startsWith("\xEF\xBB\xBF")) throw UpdateError("byte-order mark before the JSON");
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder works lazily: the conversion to QString is what runs it, so hasError() means
  // something only afterwards. Being stateless, it counts a sequence cut off at the end as an
  // error instead of keeping it for a next call.
  const QString text = utf8(body);
  if (utf8.hasError()) throw UpdateError("the answer is not UTF-8");
  const std::optional<nlohmann::ordered_json> j =
      json_read::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  if (!j) throw UpdateError("the answer is not JSON, or nested too deep");
  return to_variant(*j);
}

QString update_file_name(const QString& address) {
  QString name = address.left(address.indexOf(u'?') < 0 ? address.size() : address.indexOf(u'?'));
  const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  name = name.mid(cut + 1);
  for (QChar& c : name) {
    const char16_t u = c.unicode();
    const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                      u == '-' || u == '_' || u == '%';
    if (!keep) c = u'_';
  }
  // These two would name the folder itself or its parent, not a file in it.
  if (name == "." || name == "..") return {};
  return name;
}

bool is_update_file(const QString& address) {
  QString a = address.toLower();
  // With the query cut, "A.ZIP?v=2" counts, while "get?file=a.zip" does not.
  if (const qsizetype q = a.indexOf(u'?'); q >= 0) a.truncate(q);
  return a.endsWith(".zip") || a.endsWith(".exe");
}

QString download_update(const QString& address, const QString& folder, int stall_ms) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != "https" || url.host().isEmpty())
    throw UpdateError("the update is downloaded over https only");
  const QString name = update_file_name(address);
  if (name.isEmpty()) throw UpdateError("the address names no file");
  const QString dest = QDir(folder).absoluteFilePath(name);

  QSaveFile out(dest);  // a temporary file beside dest, renamed over it by commit()
  // Opened before the request, so a folder that cannot be written fails without any network
  // traffic. Until commit(), any throw below destroys the QSaveFile and its temporary file,
  // leaving an older dest untouched.
  if (!out.open(QIODevice::WriteOnly)) throw UpdateError(out.errorString().toStdString());

  QNetworkAccessManager net;
  net.setProxyFactory(new SystemProxies);
  std::unique_ptr<QNetworkReply> reply(net.get(make_request(url, stall_ms)));
  bool write_failed = false;
  qint64 written = 0;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
    // Chunks go to disk as they arrive, so a large update is not gathered in memory.
    const QByteArray chunk = reply->readAll();
    if (out.write(chunk) != chunk.size()) {
      write_failed = true;
      reply->abort();
    }
    written += chunk.size();
  });
  wait_for(reply.get());
  // Must come before check_status: the abort after a failed write would otherwise hide the disk
  // error behind a cancelled request.
  if (write_failed) throw UpdateError(out.errorString().toStdString());
  check_status(reply.get());
  // Takes whatever is still buffered once the reply has finished, so that written is the full
  // count for the length test.
  const QByteArray rest = reply->readAll();
  if (out.write(rest) != rest.size()) throw UpdateError(out.errorString().toStdString());
  written += rest.size();
  if (reply->url().scheme().toLower() != "https") throw UpdateError("redirected away from https");
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  // A length of 1000 with 900 bytes written is refused; without the header there is nothing to
  // compare. An encoded body is exempt because its length counts the encoded bytes, while written
  // may count decoded ones.
  if (length.isValid() && written < length.toLongLong() &&
      reply->rawHeader("Content-Encoding").isEmpty())
    throw UpdateError("the download ended early");
  if (!out.commit()) throw UpdateError(out.errorString().toStdString());
  return dest;
}

QString download_update_apart(const QString& address, const QString& parent, int stall_ms) {
  QTemporaryDir own(QDir(parent).filePath(QStringLiteral("boardlift-update-XXXXXX")));
  if (!own.isValid()) throw UpdateError(own.errorString().toStdString());
  const QString path = download_update(address, own.path(), stall_ms);  // on failure the folder goes
  // Reached only after a complete download; from here on the folder and its file are the caller's
  // to remove.
  own.setAutoRemove(false);
  return path;
}

namespace {

// Both values are read and changed under m; opens counts only while check is set.
struct StartStandIns {
  std::mutex m;
  std::function<platform::Signature(const std::string&)> check;
  bool opens = false;
};

StartStandIns& stand_ins() {
  static StartStandIns s;
  return s;
}

}  // namespace

platform::Signature update_signature(const platform::HeldFile& file, const std::string& path,
                                     const std::string& publisher) {
  // A file that is not held is invalid even when a test has set a check.
  if (!file.held()) return platform::Signature::invalid;
  std::function<platform::Signature(const std::string&)> check;
  {
    std::lock_guard lock(stand_ins().m);
    // Copied under the lock and called after it is released, so a slow check blocks no other
    // thread and may itself call set_update_start_for_tests without deadlocking.
    check = stand_ins().check;
  }
  return check ? check(path) : file.check_signature(publisher);
}

bool update_shell_opens() {
  std::lock_guard lock(stand_ins().m);
  // Whether check is set decides for both questions, so a test replaces the two answers together
  // or not at all.
  return stand_ins().check ? stand_ins().opens : platform::shell_opens_downloads();
}

void set_update_start_for_tests(std::function<platform::Signature(const std::string& path)> check, bool opens) {
  std::lock_guard lock(stand_ins().m);
  stand_ins().check = std::move(check);
  stand_ins().opens = opens;
}

}  // namespace app
