#pragma once
// Small helpers shared by the test programs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace quor::testutil {

// The message of the exception `f` raises, "(no error)" when it raises none.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A file's bytes ("" when it cannot be read).
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fields of a line split at `sep`; a line that ends in it has an empty
// last field.
inline std::vector<std::string> splitOn(const std::string& line, char sep) {
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        const size_t at = line.find(sep, start);
        out.push_back(line.substr(start, at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

// A fresh folder under /tmp, removed with everything in it afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char templ[] = "/tmp/quor_test_XXXXXX";
        path = mkdtemp(templ);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const char* name) const { return (path / name).string(); }
};

// Reads what a started child writes on `out` and, when it is open (>= 0),
// on `second`, to their ends, closes both, then reaps the child. It waits
// on what can be seen; the five-minute guard only ends a hang, by killing
// the child. The status is returned as a shell gives it (128 + the signal
// of a killed child).
inline int collectChild(pid_t pid, int out, int second, std::string& output, std::string& onSecond) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    std::vector<pollfd> fds = {{out, POLLIN, 0}};
    if (second >= 0) fds.push_back({second, POLLIN, 0});
    std::string* sinks[] = {&output, &onSecond};
    size_t open = fds.size();
    while (open > 0 && std::chrono::steady_clock::now() < guard) {
        if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
                continue;
            }
            ::close(fds[i].fd);
            fds[i].fd = -1;
            --open;
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) ::close(p.fd);
    int raw = 0;
    while (::waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > guard) ::kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
}

// Stops the child `pid` and waits until it has stopped: true then, false
// when it ended first. The child is left unreaped for its parent's own wait.
inline bool stopChild(pid_t pid) {
    if (::kill(pid, SIGSTOP) != 0) return false;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0)
        if (errno != EINTR) return false;
    return info.si_code == CLD_STOPPED;
}

// Runs `f` (returning a std::string) in a forked copy of this process that
// leads a process group of its own, so that what it sends to its group
// reaches no test runner. Returns what `f` returned; `status` gets the
// copy's status as collectChild gives it (0 when `f` returned).
template <class F>
std::string inOwnProcessGroup(F&& f, int& status) {
    std::string report, none;
    int fds[2];
    status = -1;
    if (::pipe2(fds, O_CLOEXEC) != 0) return report;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::setpgid(0, 0);
        const std::string r = f();
        for (size_t done = 0; done < r.size();) {
            const ssize_t n = ::write(fds[1], r.data() + done, r.size() - done);
            if (n <= 0) ::_exit(1);
            done += static_cast<size_t>(n);
        }
        ::_exit(0);  // no exit handlers: they belong to the test program
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return report;
    }
    status = collectChild(pid, fds[0], -1, report, none);
    return report;
}

// True when something answers on the X socket of display `n` (the
// abstract one or the one in /tmp/.X11-unix).
inline bool xServerAnswers(int n) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    for (bool abstract : {true, false}) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.data(), path.size());
        const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
        ::close(fd);
        if (ok) return true;
    }
    return false;
}

// A virtual X server of the test's own (/usr/bin/Xvfb), with `extra`
// arguments after its own (-noreset: it does not reset itself when its
// last client leaves, and so never refuses a connection meanwhile). The
// server writes its display number once it takes connections: no waiting
// on the clock; the guard only keeps a broken server from hanging the test.
// It ends with this object, or with the test program however that ends.
// `display` (":N") is empty when it did not start; `installed` says whether
// there was a server to start.
class XvfbServer {
public:
    explicit XvfbServer(std::vector<std::string> extra = {}) {
        installed = ::access(kPath, X_OK) == 0;
        if (!installed) return;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            if (fds[1] == 3) ::fcntl(3, F_SETFD, 0);
            else ::dup2(fds[1], 3);
            const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::execv(kPath, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return;
        }
        std::string number;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < guard) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') != std::string::npos) display = ":" + number.substr(0, number.find('\n'));
    }
    ~XvfbServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool installed = false;
    std::string display;

private:
    static constexpr const char* kPath = "/usr/bin/Xvfb";
    pid_t pid_ = -1;
};

#ifdef QUOR_REAL_FILES_DIR
// A file of the real-files folder; QUOR_REAL_FILES_DIR in the environment wins
// over the build's default, so a checkout that does not sit beside the shared
// folder can still run the tests that read them.
inline std::string realFile(const std::string& name) {
    const char* env = std::getenv("QUOR_REAL_FILES_DIR");
    return std::string(env && *env ? env : QUOR_REAL_FILES_DIR) + "/" + name;
}
#endif

}  // namespace quor::testutil
