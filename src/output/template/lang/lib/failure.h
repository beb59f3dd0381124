#pragma once
// How the library reports a failure of a template's own making (a bad format
// spec, a wrong argument): a kind named like the language's exception classes
// ("ValueError") and CPython's message. The evaluator adds the template line.
#include <stdexcept>
#include <string>

namespace spinwatch::lang::lib {

class Failure : public std::runtime_error {
public:
    Failure(std::string kind, std::string message)
        : std::runtime_error(kind + ": " + message), kind_(std::move(kind)),
          message_(std::move(message)) {}
    const std::string& kind() const { return kind_; }
    const std::string& message() const { return message_; }

private:
    std::string kind_;
    std::string message_;
};

[[noreturn]] void fail(std::string kind, std::string message);

}  // namespace spinwatch::lang::lib
