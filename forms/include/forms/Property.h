// A property in the forms library's sense: reads like a data member, but
// reading calls a getter and assigning calls a setter on the owner, so that
// assigning a colour or a size can act (resize a bitmap, report to an
// observer) the moment it happens.
#pragma once

#include <type_traits>

// A property that can only be read.
template <class Owner, class T, T (Owner::*Get)() const>
class TReadProperty {
public:
    explicit TReadProperty(Owner* owner) : owner_(owner) {}
    TReadProperty(const TReadProperty&) = delete;
    TReadProperty& operator=(const TReadProperty&) = delete;

    operator T() const { return (owner_->*Get)(); }

    // Lets an object-valued property be followed like the pointer it holds.
    T operator->() const
        requires std::is_pointer_v<T>
    {
        return (owner_->*Get)();
    }

protected:
    Owner* owner_;
};

template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(T)>
class TProperty : public TReadProperty<Owner, T, Get> {
public:
    using TReadProperty<Owner, T, Get>::TReadProperty;
    TProperty& operator=(const TProperty& other) { return *this = static_cast<T>(other); }

    TProperty& operator=(T value)
    {
        (this->owner_->*Set)(value);
        return *this;
    }
};
