// A second thread for work split in two: the caller hands one part to the
// helper, does the other itself, then waits. One thread serves every split
// of a run, so its memory and caches are not set up anew each time.

#ifndef CORVANE_CORE_HELPER_THREAD_H_
#define CORVANE_CORE_HELPER_THREAD_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane {

class HelperThread {
 public:
  HelperThread();
  // Waits for a job still running, then ends the thread.
  ~HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  // Starts `job` on the helper; the previous job must have been waited for.
  void Start(std::function<void()> job);
  // Returns once the job given to Start has finished.
  void Wait();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last, so that it starts after the rest is ready
};

}  // namespace corvane

#endif  // CORVANE_CORE_HELPER_THREAD_H_
