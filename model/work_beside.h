#pragma once
// Work handed to a thread of its own so that it overlaps the caller's. When
// the system has no thread to give, the work is done at once in the caller;
// either way the returned future holds its outcome, an exception included.
#include <exception>
#include <functional>
#include <future>
#include <system_error>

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

}  // namespace quor
