#pragma once

#include <atomic>

// A pointer that one thread replaces while others read it: each use loads it once, so a reader
// sees either the old or the new object, never a torn value.
template <class T> class AtomicPointer
{
public:
    AtomicPointer() = default;
    AtomicPointer(const AtomicPointer &) = delete;
    AtomicPointer &operator=(const AtomicPointer &) = delete;

    AtomicPointer &operator=(T *pointer) noexcept
    {
        m_pointer.store(pointer, std::memory_order_release);
        return *this;
    }
    T *get() const noexcept { return m_pointer.load(std::memory_order_acquire); }
    operator T *() const noexcept { return get(); }
    T *operator->() const noexcept { return get(); }
    T &operator*() const noexcept { return *get(); }

private:
    std::atomic<T *> m_pointer = nullptr;
};
