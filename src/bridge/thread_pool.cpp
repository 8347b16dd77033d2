/*
 * Workers sleep on one condition variable and take tasks from the front of a shared queue; m_
 * guards the queue and closed_, and is released while a task runs, so a task may itself call
 * submit.
 */
#include "bridge/thread_pool.h"

namespace bridge {

ThreadPool::ThreadPool(int workers) {
  threads_.reserve(workers);
  try {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // ends the program, so the threads already started are joined here.
    shutdown(true);
    throw;
  }
}

ThreadPool::~ThreadPool() {
  shutdown(false);
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void ThreadPool::submit(std::function<void()> task) {
  {
    std::lock_guard g(m_);
    if (closed_) throw PoolClosed();
    queue_.push_back(std::move(task));
  }
  cv_.notify_one();
}

void ThreadPool::shutdown(bool wait) {
  {
    std::lock_guard g(m_);
    closed_ = true;
    if (!wait) queue_.clear();
  }
  cv_.notify_all();
  if (!wait) return;
  // A task may call this, and a thread cannot join itself.
  for (auto& t : threads_)
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

bool ThreadPool::closed() const {
  std::lock_guard g(m_);
  return closed_;
}

void ThreadPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock g(m_);
      cv_.wait(g, [this] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closed and drained
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
    }
  }
}

}  // namespace bridge
