#pragma once
// The widest vector instructions the program's scanning loops may use on this processor.
// Every such loop has a plain path and an AVX2 one; the needle finder and the UTF-8 check
// also have an AVX-512 one (the others take their AVX2 path there). Tests lower the
// ceiling to run the narrower paths too.
namespace morvessa {

enum class VectorWidth { None, Avx2, Avx512 };

// What this processor offers, at most the ceiling.
VectorWidth vectorWidth();
// Sets the ceiling (for tests); returns the one before.
VectorWidth limitVectorWidth(VectorWidth ceiling);

} // namespace morvessa
