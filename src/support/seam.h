// A seam: a routine that a lower folder calls and a higher one provides.
// The lower folder declares the seam with its name; the program's wiring
// (program/wiring.h) binds it before anything runs.  A seam called before
// it was bound ends the program at once with "seam NAME used before it was
// bound" on standard error, rather than doing nothing or something else.
//
// A seam holds a plain function pointer and is built at compile time, so a
// binding made while static objects are built always finds it ready.
#pragma once

#include <utility>

namespace drav {

// Write "seam NAME used before it was bound" to standard error and abort.
[[noreturn]] void seam_unbound(const char* name);

template <class Signature>
class Seam;

template <class R, class... Args>
class Seam<R(Args...)> {
public:
    using Routine = R (*)(Args...);

    constexpr explicit Seam(const char* name, Routine routine = nullptr) : name_(name), routine_(routine) {}

    void bind(Routine routine) { routine_ = routine; }
    bool bound() const { return routine_ != nullptr; }
    const char* name() const { return name_; }

    // The bound routine (aborts when there is none).
    Routine routine() const {
        if (routine_ == nullptr) seam_unbound(name_);
        return routine_;
    }

    template <class... Given>
    R operator()(Given&&... args) const {
        return routine()(std::forward<Given>(args)...);
    }

private:
    const char* name_;
    Routine routine_;
};

}  // namespace drav
