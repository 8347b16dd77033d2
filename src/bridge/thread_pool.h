// The job's pool of download threads: a fixed number of workers that start queued tasks in the
// order they were queued, and a shutdown that either waits for everything or drops the queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace bridge {

// Thrown by submit once the pool has been shut down.
class PoolClosed : public std::runtime_error {
 public:
  PoolClosed() : std::runtime_error("cannot queue a download: the pool is shut down") {}
};

class ThreadPool {
 public:
  explicit ThreadPool(int workers);
  ~ThreadPool();  // drops what is still queued and joins the workers
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues one task; throws PoolClosed after shutdown. A task's exceptions are swallowed.
  void submit(std::function<void()> task);

  // Takes no further work. wait: every queued and running task ends before this returns.
  // Otherwise the queue is dropped (its tasks never run) and running tasks go on to their end
  // on their own; the destructor joins them.
  void shutdown(bool wait);

  bool closed() const;

 private:
  void work();

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace bridge
