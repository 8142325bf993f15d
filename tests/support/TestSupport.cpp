#include "support/TestSupport.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace nacre::test
{

namespace
{
juce::File& dataFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

void useTemporaryDataFolder()
{
    auto& folder = dataFolder();
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("nacre-test-data-" + juce::String ((int)::getpid()), {}, false);
    folder.createDirectory();
    ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    std::atexit ([] { dataFolder().deleteRecursively(); });
}

juce::File temporaryDataFolder()
{
    return dataFolder();
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

float peakLevel (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    return peak;
}

} // namespace nacre::test

// Allocation counting: replacements of the global allocation functions that count while the calling
// thread has asked for it, then forward to the C library. Under a sanitizer the sanitizer owns the heap,
// so its allocation hook counts instead.
namespace
{
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

inline void noteAllocation() noexcept
{
    if (countingAllocations)
        ++allocationCount;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
const int allocationHookInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, size_t) { noteAllocation(); }, [] (const volatile void*) {});
} // namespace
#else
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

extern "C" void free (void* pointer)
{
    __libc_free (pointer);
}

void* operator new (std::size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* pointer) noexcept
{
    __libc_free (pointer);
}

void operator delete[] (void* pointer) noexcept
{
    __libc_free (pointer);
}

void operator delete (void* pointer, std::size_t) noexcept
{
    __libc_free (pointer);
}

void operator delete[] (void* pointer, std::size_t) noexcept
{
    __libc_free (pointer);
}
#endif

namespace nacre::test
{

ScopedAllocationCounter::ScopedAllocationCounter()
{
    start = allocationCount;
    countingAllocations = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingAllocations = false;
}

long ScopedAllocationCounter::count() const noexcept
{
    return allocationCount - start;
}

} // namespace nacre::test
