/*
 * Replaces the test program's global operator new and delete with malloc and free, charging every
 * allocation made on a thread to the innermost TAllocationBudget standing on it. Budgets nest
 * through a thread-local pointer: the constructor pushes itself and the destructor restores the
 * outer one, so they must end in reverse order of their start, and only the innermost is charged.
 */
#include "AllocationBudget.h"

#include <cstdlib>
#include <new>

namespace qm::test {
namespace {
thread_local TAllocationBudget* tBudget = nullptr;
} // namespace

TAllocationBudget::TAllocationBudget(std::size_t budget) : FBudget(budget), FOuter(tBudget) { tBudget = this; }
TAllocationBudget::~TAllocationBudget() { tBudget = FOuter; }

bool TAllocationBudget::Take(std::size_t size)
{
    // FBytes never passes FBudget, so the remainder cannot wrap, and comparing against it avoids
    // overflowing FBytes + size; budget 100 with 90 taken refuses 20, adding 20 to FRefused and
    // leaving FBytes at 90.
    if (size > FBudget - FBytes) {
        FRefused += size;
        return false;
    }
    FBytes += size;
    return true;
}

} // namespace qm::test

// The test program's operator new and delete: malloc and free, with the
// budget of the thread, if any, counted and kept.
namespace {
void* BudgetedAllocate(std::size_t size)
{
    if (qm::test::TAllocationBudget* budget = qm::test::tBudget; budget && !budget->Take(size))
        throw std::bad_alloc();
    // One byte is asked for on zero so a zero-size new still gets a distinct non-null pointer.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* BudgetedAllocateOrNull(std::size_t size) noexcept
{
    // The nothrow forms turn either refusal, budget or malloc, into a null result.
    try {
        return BudgetedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
} // namespace

void* operator new(std::size_t size) { return BudgetedAllocate(size); }
void* operator new[](std::size_t size) { return BudgetedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return BudgetedAllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return BudgetedAllocateOrNull(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
