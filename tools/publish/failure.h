#pragma once
// How the publisher's operations report failure: a result carries either a
// value or a Failure, whose code becomes the process exit status and whose
// message (naming the file and the reason) is printed on stderr.

#include <optional>
#include <string>
#include <utility>

namespace orvendal::publish {

enum class ExitCode : int {
    Success = 0,
    Usage = 1,              // unknown subcommand or option, missing or malformed value
    InputProblem = 2,       // game directory, key, launcher or news file unusable or refused
    VerificationFailed = 3, // verify found at least one problem
    OutputProblem = 4,      // the tree or key files could not be written, or exist already
    SigningFailed = 5,      // OpenSSL could not generate a key or sign a document
};

struct Failure {
    ExitCode code;
    std::string message;
};

// nullopt on success.
using Status = std::optional<Failure>;

template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // Only meaningful when the result holds no value.
    const Failure& failure() const { return failure_; }

private:
    std::optional<T> value_;
    Failure failure_{ExitCode::Success, {}};
};

} // namespace orvendal::publish
