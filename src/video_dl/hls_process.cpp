#include "video_dl/hls_process.h"

#include <QProcess>
#include <QStringList>

#include <stdexcept>

#include "platform/command_search.h"

namespace video_dl {

namespace {

// The creation flags are a Windows notion; QProcess offers the hook only there.
void keep_console_hidden(QProcess& p) {
#ifdef Q_OS_WIN
  using Flags = decltype(QProcess::CreateProcessArguments::flags);
  const auto flags = static_cast<Flags>(platform::no_window_creation_flags());
  p.setCreateProcessArgumentsModifier(
      [flags](QProcess::CreateProcessArguments* a) { a->flags |= flags; });
#else
  (void)p;
#endif
}

}  // namespace

ProcessOutcome _run_process(const std::string& program, const std::vector<std::string>& args,
                            bool no_window, const StopTest& stop) {
  QProcess p;
  QStringList list;
  list.reserve(static_cast<qsizetype>(args.size()));
  for (const auto& a : args) list << QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
  p.setProgram(QString::fromUtf8(program.data(), static_cast<qsizetype>(program.size())));
  p.setArguments(list);
  p.setInputChannelMode(QProcess::ForwardedInputChannel);
  if (no_window) keep_console_hidden(p);
  p.start();
  if (!p.waitForStarted(-1)) throw std::runtime_error(p.errorString().toStdString());
  // Waits in short steps, so that a stop of the job ends the child within a moment.
  while (!p.waitForFinished(100) && p.state() != QProcess::NotRunning) {
    const bool stopped = stop && stop();
    if (!stopped && p.error() == QProcess::Timedout) continue;
    // Stopped, or the wait broke off while the child still runs: it is ended rather than left
    // behind, and the run is a failure, never an exit status of 0 that it did not give.
    const std::string why = stopped ? std::string("stopped") : p.errorString().toStdString();
    p.kill();
    p.waitForFinished(-1);
    throw std::runtime_error(why);
  }
  ProcessOutcome r;
  const QByteArray out = p.readAllStandardOutput();
  const QByteArray err = p.readAllStandardError();
  r.out.assign(out.constData(), static_cast<size_t>(out.size()));
  r.err.assign(err.constData(), static_cast<size_t>(err.size()));
  r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return r;
}

}  // namespace video_dl
