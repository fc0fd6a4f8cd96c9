// A property in the forms library's sense: reads like a data member, but
// reading calls a getter and assigning calls a setter on the owner, so that
// assigning a colour or a size can act (resize a bitmap, report to an
// observer) the moment it happens.
#pragma once

#include <type_traits>

template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(T) = nullptr>
class TProperty {
public:
    explicit TProperty(Owner* owner) : owner_(owner) {}
    TProperty(const TProperty&) = delete;
    TProperty& operator=(const TProperty& other) { return *this = static_cast<T>(other); }

    TProperty& operator=(T value)
    {
        static_assert(Set != nullptr, "this property is read-only");
        (owner_->*Set)(value);
        return *this;
    }

    operator T() const { return (owner_->*Get)(); }

    // Lets an object-valued property be followed like the pointer it holds.
    T operator->() const
        requires std::is_pointer_v<T>
    {
        return (owner_->*Get)();
    }

private:
    Owner* owner_;
};
