// One blocking job (a network request, a file download) on a thread of its own, and the version
// comparison of the update check. Neither knows anything of updates.
#pragma once

#include <QThread>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

namespace app {

// Runs `fn` once on its own thread and hands back what it returned through `result`, or an
// empty QVariant when it threw. Created with the window as parent and never started twice.
class Fetch : public QThread {
  Q_OBJECT
 public:
  explicit Fetch(std::function<QVariant()> fn, QObject* parent = nullptr);
  // Asks a function still running to give up (it polls isInterruptionRequested()) and waits for
  // it, so that quitting never destroys a running thread.
  ~Fetch() override;

  std::function<QVariant()> fn;

 signals:
  void result(const QVariant& value);

 protected:
  void run() override;
};

// A version number: its first four runs of decimal digits (digits of any script), in order.
// Each number is kept as its digits without leading zeros, so that any length compares by value.
using VersionTuple = std::vector<std::string>;

VersionTuple vtuple(const QString& v);

// a < b as version tuples: element by element, a beginning before the longer tuple.
bool version_less(const VersionTuple& a, const VersionTuple& b);

}  // namespace app
