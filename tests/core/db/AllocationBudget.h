#pragma once
#include <cstddef>

namespace qm::test {

// While it stands, operator new on this thread counts what it hands out,
// and fails (std::bad_alloc) once more than the budget would be handed out
// in all: a reader whose memory is to be bounded by its file is run under a
// budget figured from the file. (The test program's operator new is ours,
// AllocationBudget.cpp; other threads and malloc are not counted.)
class TAllocationBudget {
public:
    explicit TAllocationBudget(std::size_t budget);
    ~TAllocationBudget();
    TAllocationBudget(const TAllocationBudget&) = delete;
    TAllocationBudget& operator=(const TAllocationBudget&) = delete;

    std::size_t Bytes() const { return FBytes; }     // handed out in all
    std::size_t Refused() const { return FRefused; } // asked for beyond the budget

    // (for operator new) whether size more fits, counted if so
    bool Take(std::size_t size);

private:
    std::size_t FBudget;
    std::size_t FBytes = 0;
    std::size_t FRefused = 0;
    TAllocationBudget* FOuter;
};

} // namespace qm::test
