#pragma once
// Everything this process writes to standard error (the log: platform::logLine)
// while a StderrCapture lives, read back by text(), which also ends the capture.

#include "support/temp_dir.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvendal::test {

// Everything written to standard error (the log) while it lives.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
#ifdef _WIN32
        saved_ = ::_dup(2);
        int fd = ::_wopen((file_.path() / "stderr").c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
        ::_dup2(fd, 2);
        ::_close(fd);
#else
        saved_ = ::dup(STDERR_FILENO);
        int fd = ::open((file_.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
#endif
    }
    ~StderrCapture() { restore(); }
    std::string text()
    {
        restore();
        return readFile(file_.path() / "stderr");
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
#ifdef _WIN32
        ::_dup2(saved_, 2);
        ::_close(saved_);
#else
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
#endif
        saved_ = -1;
    }
    TempDir file_;
    int saved_ = -1;
};

} // namespace orvendal::test
