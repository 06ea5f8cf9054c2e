// Result of an operation that can fail with a message for the user or the log.
#pragma once

#include <optional>
#include <string>
#include <utility>

// A value or an error text. The error text is meant to be shown or logged as it stands.
template <typename T> class Result {
public:
    Result(T value) : value_(std::move(value)) {}

    static Result Fail(std::string message)
    {
        Result r;
        r.error_ = std::move(message);
        return r;
    }

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }

    const T& Value() const& { return *value_; }
    T& Value() & { return *value_; }
    T&& Value() && { return std::move(*value_); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }

    // Empty when Ok().
    const std::string& Error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

// Success or an error text, for operations that return nothing.
class Status {
public:
    Status() = default;
    static Status Fail(std::string message)
    {
        Status s;
        s.failed_ = true;
        s.error_ = std::move(message);
        return s;
    }
    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    const std::string& Error() const { return error_; }

private:
    bool failed_ = false;
    std::string error_;
};
