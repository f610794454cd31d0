#pragma once
// Work handed to a thread of its own so that it overlaps the caller's. When
// the system has no thread to give, the work is done at once in the caller;
// either way the outcome reaches the caller, an exception included.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace quor {

inline std::future<void> runBeside(const std::function<void()>& work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        std::promise<void> done;
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
        return done.get_future();
    }
}

// One thread that does the tasks it is given one after the other, in the
// order given, beside its owner. The owner sees a failure at its next Wait;
// tasks given after a failure are still done (each stands on its own), and
// the first failure is the one reported. The thread starts with the first
// task; when none can be started, every task runs at once in the caller.
class TWorkBeside {
public:
    TWorkBeside() = default;
    TWorkBeside(const TWorkBeside&) = delete;
    TWorkBeside& operator=(const TWorkBeside&) = delete;
    // Finishes what was given and stops. A failure nobody waited for is
    // dropped here: the owner is going and has nobody to tell.
    ~TWorkBeside() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable() && !inline_) {
                try {
                    thread_ = std::thread([this] { serve(); });
                } catch (const std::system_error&) {
                    inline_ = true;
                }
            }
            if (!inline_) {
                queue_.push_back(std::move(task));
                wake_.notify_all();
                return;
            }
        }
        try {
            task();
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
    }

    // Until every task given so far is done; then rethrows the first failure
    // since the last Wait, if any.
    void Wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return queue_.empty() && !busy_; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing left
            std::function<void()> task = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            std::exception_ptr failed;
            try {
                task();
            } catch (...) {
                failed = std::current_exception();
            }
            lock.lock();
            if (failed && !failure_) failure_ = failed;
            busy_ = false;
            if (queue_.empty()) done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    bool inline_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace quor
