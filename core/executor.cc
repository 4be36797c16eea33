#include "core/executor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>

namespace corvane {

namespace {

std::atomic<int> run_threads{0};

// One run of units: which have been pulled, started, finished and handed
// over. Unit k lives in slot k % window until it is handed over, so at most
// `window` units are pulled and not yet handed over.
class RunState {
 public:
  RunState(size_t window, size_t cells_in_flight, const Executor::Steps& steps)
      : window_(window),
        max_cells_in_flight_(cells_in_flight),
        steps_(steps),
        done_(window),
        errors_(window),
        cells_(window) {}

  // The loop of a pool thread: pulls and works until the run stops.
  void Help() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      if (!Step(&lock)) changed_.wait(lock);
    }
    --helpers_;
    changed_.notify_all();
  }

  // The loop of the calling thread: hands units over in order, and pulls
  // and works whenever the next unit is not ready.
  bool Drive() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      if (delivered_ < pulled_ && done_[delivered_ % window_]) {
        if (!Deliver(&lock)) return false;
        continue;
      }
      if (delivered_ == pulled_ && !pulling_) {
        if (source_error_) std::rethrow_exception(source_error_);
        if (source_failed_) {
          PrintMessages(source_message_);
          return false;
        }
        if (source_end_) return true;
      }
      if (!Step(&lock)) changed_.wait(lock);
    }
  }

  void AddHelpers(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    helpers_ += count;
  }

  // Tells the pool threads to stop and waits until none is still inside a
  // unit, so that the slots may go.
  void Stop() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return helpers_ == 0; });
  }

 private:
  bool CanPull() const {
    return !pulling_ && !source_end_ && !source_failed_ && !source_error_ &&
           pulled_ - delivered_ < window_ &&
           cells_in_flight_ < max_cells_in_flight_;
  }

  // Pulls the next unit or works on the oldest unit not yet started; false
  // when neither can be done now.
  bool Step(std::unique_lock<std::mutex>* lock) {
    if (stopping_) return false;
    if (CanPull()) {
      Pull(lock);
      return true;
    }
    if (started_ < pulled_) {
      Work(lock);
      return true;
    }
    return false;
  }

  void Pull(std::unique_lock<std::mutex>* lock) {
    pulling_ = true;
    const size_t k = pulled_;
    lock->unlock();
    std::string message;
    corvane::Pull pulled = corvane::Pull::kEnd;
    std::exception_ptr error;
    try {
      pulled = steps_.pull(k, &message);
    } catch (...) {
      error = std::current_exception();
    }
    lock->lock();
    pulling_ = false;
    if (error) {
      source_error_ = error;
    } else if (pulled == corvane::Pull::kUnit) {
      if (steps_.cells) {
        cells_[k % window_] = steps_.cells(k);
        cells_in_flight_ += cells_[k % window_];
      }
      ++pulled_;
    } else if (pulled == corvane::Pull::kEnd) {
      source_end_ = true;
    } else {
      source_failed_ = true;
      source_message_ = std::move(message);
    }
    changed_.notify_all();
  }

  void Work(std::unique_lock<std::mutex>* lock) {
    const size_t k = started_++;
    lock->unlock();
    std::exception_ptr error;
    try {
      steps_.work(k);
    } catch (...) {
      error = std::current_exception();
    }
    lock->lock();
    errors_[k % window_] = error;
    done_[k % window_] = 1;
    changed_.notify_all();
  }

  bool Deliver(std::unique_lock<std::mutex>* lock) {
    const size_t k = delivered_;
    std::exception_ptr error = errors_[k % window_];
    if (error) std::rethrow_exception(error);
    lock->unlock();
    const bool delivered = steps_.deliver(k);
    lock->lock();
    done_[k % window_] = 0;
    cells_in_flight_ -= cells_[k % window_];
    cells_[k % window_] = 0;
    ++delivered_;
    changed_.notify_all();
    return delivered;
  }

  const size_t window_;
  const size_t max_cells_in_flight_;
  const Executor::Steps& steps_;

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t pulled_ = 0;
  size_t started_ = 0;
  size_t delivered_ = 0;
  std::vector<char> done_;
  std::vector<std::exception_ptr> errors_;
  std::vector<size_t> cells_;  // of each unit in flight, when told
  size_t cells_in_flight_ = 0;
  bool pulling_ = false;
  bool source_end_ = false;
  bool source_failed_ = false;
  std::string source_message_;
  std::exception_ptr source_error_;
  bool stopping_ = false;
  int helpers_ = 0;
};

}  // namespace

void SetRunThreads(int threads) { run_threads = threads; }

int RunThreads() {
  const int set = run_threads;
  if (set > 0) return set;
  const int machine = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, std::min(machine, Executor::kMaxUsefulThreads));
}

void PrintMessages(const std::string& text) {
  if (!text.empty()) std::cout << text << std::flush;
}

// Threads beside the calling one, kept for the executor's lifetime so that
// each run does not start threads anew.
class Executor::Pool {
 public:
  explicit Pool(int count) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Loop(); });
  }

  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quitting_ = true;
      changed_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
  }

  int size() const { return static_cast<int>(threads_.size()); }

  void Start(RunState* run) {
    run->AddHelpers(size());
    std::lock_guard<std::mutex> lock(mutex_);
    run_ = run;
    ++generation_;
    changed_.notify_all();
  }

 private:
  void Loop() {
    size_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [&] { return quitting_ || generation_ != seen; });
      if (quitting_) return;
      seen = generation_;
      RunState* run = run_;
      lock.unlock();
      run->Help();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  RunState* run_ = nullptr;
  size_t generation_ = 0;
  bool quitting_ = false;
  std::vector<std::thread> threads_;
};

Executor::Executor() : Executor(RunThreads()) {}

Executor::Executor(int threads) : threads_(std::max(1, threads)) {
  if (threads_ > 1) pool_ = std::make_unique<Pool>(threads_ - 1);
}

Executor::~Executor() = default;

bool Executor::Run(const Steps& steps) {
  RunState run(window(), kCellsInFlightPerThread * threads_, steps);
  if (pool_) pool_->Start(&run);
  // The pool threads leave the run before its slots go, on every way out.
  struct Stopper {
    RunState* run;
    ~Stopper() { run->Stop(); }
  } stopper{&run};
  return run.Drive();
}

}  // namespace corvane
