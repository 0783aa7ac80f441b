#pragma once
// What the processor offers beyond what the build assumes, asked once each:
// the text and Base64 conversions choose their widest form by it.
#if defined(__x86_64__) && defined(__GNUC__)
#define QM_X86_VECTORS 1

namespace qm::CpuFeatures {

inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// AVX-512 with byte and word operations.
inline bool HasAvx512Bw()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

// The same with the byte permutations.
inline bool HasAvx512Vbmi()
{
    static const bool has = HasAvx512Bw() && __builtin_cpu_supports("avx512vbmi");
    return has;
}

} // namespace qm::CpuFeatures
#endif
