#pragma once
// A type-erased callable held by value in fixed in-place storage: constructing, copying,
// moving and destroying one never allocates, so tasks can be handed between the audio thread
// and workers. The callable must fit the storage (checked at compile time) and copy and move
// without throwing.
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Volmane::stlutils {

template <class R, class... Args>
class stack_function_base {
public:
    virtual R invoke(Args... args) = 0;
    virtual void copy_into(void* destination) const noexcept = 0;
    virtual void move_into(void* destination) noexcept = 0;
    // Destroys the callable; the storage itself is never freed (the flag is always false).
    virtual void destroy(bool freeStorage) noexcept = 0;

protected:
    ~stack_function_base() = default;
};

template <class F, class R, class... Args>
class stack_function_impl final : public stack_function_base<R, Args...> {
public:
    template <class G>
    explicit stack_function_impl(G&& fn) : mFn(std::forward<G>(fn))
    {
    }
    stack_function_impl(const stack_function_impl&) = default;
    stack_function_impl(stack_function_impl&&) = default;

    R invoke(Args... args) override { return mFn(std::forward<Args>(args)...); }
    void copy_into(void* destination) const noexcept override { ::new (destination) stack_function_impl(*this); }
    void move_into(void* destination) noexcept override { ::new (destination) stack_function_impl(std::move(*this)); }
    void destroy(bool) noexcept override { this->~stack_function_impl(); }

private:
    F mFn;
};

template <class Signature, std::size_t N>
class stack_function;

template <class R, class... Args, std::size_t N>
class stack_function<R(Args...), N> {
    using Base = stack_function_base<R, Args...>;

public:
    static constexpr std::size_t kStorageSize = N;

    stack_function() noexcept { std::memset(mStorage, 0, N); }

    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, stack_function> && std::is_invocable_r_v<R, D&, Args...>>>
    stack_function(F&& fn) noexcept(std::is_nothrow_constructible_v<D, F&&>) // NOLINT: implicit on purpose
    {
        using Impl = stack_function_impl<D, R, Args...>;
        static_assert(sizeof(Impl) <= N, "callable does not fit the stack_function's storage");
        static_assert(alignof(Impl) <= 16, "callable needs more than 16-byte alignment");
        static_assert(std::is_nothrow_copy_constructible_v<D> && std::is_nothrow_move_constructible_v<D>,
                      "a stack_function callable must copy and move without throwing");
        std::memset(mStorage, 0, N);
        ::new (static_cast<void*>(mStorage)) Impl(std::forward<F>(fn));
        mEmpty = false;
    }

    stack_function(const stack_function& other) noexcept
    {
        std::memset(mStorage, 0, N);
        mEmpty = other.mEmpty;
        if (!other.mEmpty)
            other.Callable()->copy_into(mStorage);
    }

    stack_function(stack_function&& other) noexcept
    {
        std::memset(mStorage, 0, N);
        mEmpty = other.mEmpty;
        if (!other.mEmpty)
            other.Callable()->move_into(mStorage);
    }

    stack_function& operator=(const stack_function& other) noexcept
    {
        if (this != &other) {
            reset();
            mEmpty = other.mEmpty;
            if (!other.mEmpty)
                other.Callable()->copy_into(mStorage);
        }
        return *this;
    }

    stack_function& operator=(stack_function&& other) noexcept
    {
        if (this != &other) {
            reset();
            mEmpty = other.mEmpty;
            if (!other.mEmpty)
                other.Callable()->move_into(mStorage);
        }
        return *this;
    }

    ~stack_function() { reset(); }

    // Destroys the callable; the wrapper is empty afterwards.
    void reset() noexcept
    {
        if (!mEmpty) {
            mEmpty = true;
            Callable()->destroy(false);
        }
    }

    bool empty() const noexcept { return mEmpty; }
    explicit operator bool() const noexcept { return !mEmpty; }

    // Calling an empty wrapper is the caller's error.
    R operator()(Args... args) { return Callable()->invoke(std::forward<Args>(args)...); }

private:
    Base* Callable() noexcept { return std::launder(reinterpret_cast<Base*>(mStorage)); }
    const Base* Callable() const noexcept { return std::launder(reinterpret_cast<const Base*>(mStorage)); }

    alignas(16) unsigned char mStorage[N];
    bool mEmpty = true;
};

} // namespace Volmane::stlutils
