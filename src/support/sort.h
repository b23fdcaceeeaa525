// Sorting of records that only the caller knows.
//
// The sort routines see records as 1-based indices into an opaque record
// array and leave every comparison and every move to routines the caller
// passes in, together with the record array and a few opaque values that are
// handed on unchanged.  Every callback of the family has one shape: the two
// indices, the record array and four opaque values (a routine that takes
// fewer opaque values passes 0 for the others).
//
// The interval stacks, the text scratch and the run-file table are locals of
// each call, so the routines are re-entrant (a compare routine may sort).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/text.h"

namespace drav {

// An opaque value handed on to the callbacks (wide enough for a pointer).
using SortArg = std::intptr_t;

// Returns < 0, 0 or > 0 as record i sorts before, equal to or after record j.
using SortCompareFn = int (*)(int i, int j, void* records, SortArg a1, SortArg a2, SortArg a3,
                              SortArg a4);
// SORT_QUICK and QSORT: exchanges records i and j.  HSORT and SORT_EXTSORT:
// moves record i onto record j, index 0 standing for a one-record scratch slot.
using SortSwapFn = void (*)(int i, int j, void* records, SortArg a1, SortArg a2, SortArg a3,
                            SortArg a4);

// Iterative quicksort (median of three, smaller part first) of records 1..n.
// The callbacks receive (i, j, records, a1, a2, a3, a4).  Status always 0.
void SORT_QUICK(void* records, SortArg a1, int n, SortArg a2, SortCompareFn compare,
                SortSwapFn swap, SortArg a3, SortArg a4, StatusCode& status);

// Compare routine for an array of fixed-length texts of length `record_length`
// (record k starting at (k - 1) * record_length): STR_COMPARE_NOCASE
// (case_flag != 0) or STR_COMPARE of records i and j over compare_length,
// negated when order_flag != 0 (descending order).
int SORT_COMPARE_TEXT(int i, int j, void* records, SortArg record_length, SortArg compare_length,
                      SortArg case_flag, SortArg order_flag);
// Swap routine for the same arrays: exchanges texts i and j.
void SORT_SWAP_TEXT(int i, int j, void* records, SortArg record_length, SortArg unused2,
                    SortArg unused3, SortArg unused4);

// The algorithm of SORT_QUICK with three opaque values (the callbacks get
// (i, j, records, a1, a2, a3, 0)); counts the comparisons and exchanges of
// the partitioning and writes them to the console at debug level 2 or more.
// Status always 0.
void QSORT(void* records, int n, SortArg a1, SortCompareFn compare, SortSwapFn swap, SortArg a2,
           SortArg a3, StatusCode& status);

// Heapsort of records 1..n; all moves go through `move` with record 0 as the
// scratch slot, so the record array must have room for a record 0.  The
// callbacks receive (i, j, records, a1, a2, a3, a4).  Status always 0.
void HSORT(void* records, int n, SortArg a1, SortCompareFn compare, SortSwapFn move, SortArg a2,
           SortArg a3, SortArg a4, StatusCode& status);

// Input routine of SORT_EXTSORT: stores up to `capacity` records at indices
// 1..capacity of `records` and returns how many it stored, 0 at the end of
// the input.  A nonzero status stops the sort with that status.
using SortInputFn = int (*)(void* records, int capacity, SortArg a1, SortArg a2, SortArg a3,
                            StatusCode& status);
// Output routine of SORT_EXTSORT: takes records 1..count of `records`, the
// next `count` records of the sorted sequence.  A nonzero status stops the
// sort with that status.
using SortOutputFn = void (*)(void* records, int count, SortArg a1, SortArg a2, SortArg a3,
                              StatusCode& status);

// External merge sort for record sets larger than memory.  `work` holds the
// records as consecutive slots of record_size bytes, slot 0 being the scratch
// slot of HSORT; it must hold B blocks of 512 records besides slot 0 with B
// at least merge_order + 1 (merge_order clamped to 2..6), else status -2.
// The callbacks receive (i, j, slot array, a1, a2, a3, 0).  Sorted runs go to
// run files in the current directory, named from a temporary name
// (FILE_TEMP_NAME) with the extensions .000, .001 ... (names that a file has
// already are passed over), written and read through the byte-stream
// routines (support/blkio.h) and deleted before the routine returns,
// whatever its status; `run_name` receives the name of the last run file
// (blank when none was needed).  Status 0, -2, a nonzero status of a
// callback, or the status of a failed run-file operation: the open's, a
// transfer's (-1 a short one), the close's or the deletion's (Windows error
// numbers), 80 when no free run-file name is left.
void SORT_EXTSORT(SortInputFn input, SortOutputFn output, std::span<std::byte> work,
                  int record_size, int merge_order, SortCompareFn compare, SortSwapFn move,
                  SortArg a1, SortArg a2, SortArg a3, TextOut run_name, StatusCode& status);

namespace detail {
// What one quicksort did: the deepest interval stack it used and, for
// QSORT, the counts of its partitioning.
struct QuickSortTrace {
    int max_depth = 0;
    long long comparisons = 0;
    long long exchanges = 0;
};
// The quicksort walk shared by SORT_QUICK and QSORT.
void sort_quick_walk(void* records, int n, SortCompareFn compare, SortSwapFn swap, SortArg a1,
                     SortArg a2, SortArg a3, SortArg a4, QuickSortTrace& trace);
}  // namespace detail

}  // namespace drav
