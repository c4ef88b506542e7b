#pragma once

/* The spectrum frame's last step is the block's one burst, and its loops are what it spends:
   a function marked with this also gets a clone built for AVX2, twice the vector width, which
   the loader picks where the CPU has it. Each lane does the same single-precision operations as
   before, and the build never contracts a multiply and an add into one rounding, so results
   keep every bit on every machine. QM_NO_CPU_CLONES (the build's QM_CPU_CLONES=OFF, and every
   sanitizer build, whose runtime is not ready when the loader runs the clones' resolver) leaves
   the plain code alone. */
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__)) \
    && ! defined(QM_NO_CPU_CLONES)
 #define QM_AVX2_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
 #define QM_AVX2_CLONES
#endif
