/*
 * Carries a blocking function's value from a worker thread to whoever is connected to the signal,
 * and turns version strings into comparable tuples. Starting the thread leads to run(), which
 * emits exactly one result, so receivers must connect before the start. Separately, vtuple()
 * produces the digit strings that version_less() orders.
 */
#include "app/fetch.h"

#include <QChar>

namespace app {

Fetch::Fetch(std::function<QVariant()> f, QObject* parent) : QThread(parent), fn(std::move(f)) {}

Fetch::~Fetch() {
  if (isRunning()) {
    requestInterruption();
    // Every function the program gives a Fetch polls the interruption at least every 100 ms,
    // so this returns at once; destroying a thread that still runs would end the process.
    wait();
  }
}

void Fetch::run() {
  QVariant value;
  // An exception leaving run() would end the process, so a throw or an empty function becomes an
  // empty QVariant.
  try {
    if (fn) value = fn();
  } catch (...) {
    value = QVariant();
  }
  emit result(value);
}

// "v1.02-rc3" gives {"1", "2", "3"}; text without digits gives an empty tuple.
VersionTuple vtuple(const QString& v) {
  const QString text = v.isEmpty() ? QStringLiteral("0") : v;
  VersionTuple out;
  std::string run;
  bool in_run = false;
  auto close_run = [&] {
    if (!in_run) return;
    const std::size_t nz = run.find_first_not_of('0');
    out.push_back(nz == std::string::npos ? "0" : run.substr(nz));
    run.clear();
    in_run = false;
  };
  for (qsizetype i = 0; i < text.size() && out.size() < 4; ++i) {
    char32_t c = text.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      ++i;
    }
    const int d = QChar::digitValue(c);
    if (QChar::category(c) == QChar::Number_DecimalDigit && d >= 0) {
      run += static_cast<char>('0' + d);
      in_run = true;
    } else {
      close_run();
    }
  }
  if (out.size() < 4) close_run();
  return out;
}

bool version_less(const VersionTuple& a, const VersionTuple& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Without leading zeros the longer number is larger: "9" < "10", though plain text order says
    // otherwise.
    if (a[i].size() != b[i].size()) return a[i].size() < b[i].size();
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

}  // namespace app
