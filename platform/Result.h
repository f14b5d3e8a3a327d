// The one way a failure travels up to the person at the bench: success, or a
// reason in words the user can act on. Window texts are Russian; kkmsim's
// command line writes English.
#pragma once

#include <string>
#include <utility>

namespace platform {

class [[nodiscard]] Result {
public:
    static Result Ok() { return Result(); }
    static Result Fail(std::string reason) { return Result(std::move(reason)); }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Empty on success.
    const std::string& reason() const { return reason_; }

private:
    Result() = default;
    explicit Result(std::string reason) : failed_(true), reason_(std::move(reason)) {}

    bool failed_ = false;
    std::string reason_;
};

}  // namespace platform
