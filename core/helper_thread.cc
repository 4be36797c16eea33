/*
 * Runs one job at a time on a second thread, with busy_ and stopping_, guarded by one mutex,
 * marking each handover.
 */
#include "core/helper_thread.h"

#include <utility>

namespace corvane {

HelperThread::HelperThread() : thread_(&HelperThread::Run, this) {}

HelperThread::~HelperThread() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stopping_ = true;
    changed_.notify_all();
  }
  thread_.join();
}

void HelperThread::Start(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  job_ = std::move(job);
  busy_ = true;
  changed_.notify_all();
}

void HelperThread::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void HelperThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || busy_; });
    if (!busy_) return;  // stopping
    std::function<void()> job = std::move(job_);
    // The job runs unlocked so the caller can enter Wait meanwhile; busy_ is cleared under the
    // lock, so its writes are visible once Wait returns.
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace corvane
