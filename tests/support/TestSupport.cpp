/*
 * Test helpers: a temporary folder for this process that is deleted at normal exit, a DISPLAY
 * taken from a file named in the environment, checks on audio buffers, a /proc scan for child
 * processes, a scoped environment override and a per-thread allocation counter. The counter works
 * by replacing the global allocation functions, or by installing a sanitizer malloc hook. Either
 * way, a thread_local count goes up only while a ScopedAllocationCounter on that thread has
 * switched counting on. Call useTemporaryDataFolder before temporaryDataFolder.
 */
#include "support/TestSupport.h"

#include "support/ProcessFolder.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <new>
#include <unistd.h>
#include <utility>

namespace nacre::test
{

namespace
{
juce::File& processFolder()
{
    // A function-local static, so the setter, the getter and the exit handler all share one
    // folder.
    static juce::File folder;
    return folder;
}
} // namespace

void useTemporaryDataFolder()
{
    processFolder() = makeProcessFolder ("nacre-test-");
    // The lambda captures nothing, so it converts to the plain function pointer atexit takes. The
    // folder is removed only on normal exit, not on a crash or _exit.
    std::atexit ([] { processFolder().deleteRecursively(); });
}

juce::File temporaryDataFolder()
{
    return processFolder().getChildFile ("data");
}

void useTestDisplay()
{
    const char* file = std::getenv ("NACRE_DISPLAY_FILE");
    if (file == nullptr)
        return;
    // Trimming drops the newline a writer usually leaves. A missing or empty file reads as empty
    // text, which leaves DISPLAY as it was.
    const auto display = juce::File (juce::String::fromUTF8 (file)).loadFileAsString().trim();
    if (display.isNotEmpty())
        ::setenv ("DISPLAY", display.toRawUTF8(), 1);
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

juce::Array<int> childProcesses()
{
    // Field 4 of /proc/<pid>/stat is the parent's id; the name before it is in parentheses and may
    // hold spaces, so the fields are counted from the last ')'.
    juce::Array<int> children;
    const auto self = (int)::getpid();
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // Only numeric names are process directories, so entries such as sys or bus are skipped.
        if (!entry.getFileName().containsOnly ("0123456789"))
            continue;
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        // The size check guards the index when the stat file could not be read, for example
        // because the process vanished during the scan.
        if (fields.size() > 2 && fields[2].getIntValue() == self)
            children.add (entry.getFileName().getIntValue());
    }
    return children;
}

// Only the name pointer is kept, not a copy, so the caller's string must outlive this object.
ScopedEnvironment::ScopedEnvironment (const char* name, const char* value) : variable (name)
{
    // The old value is copied into a juce::String at once, because a later setenv may overwrite
    // the storage getenv pointed to.
    if (const char* old = std::getenv (name))
    {
        hadValue = true;
        previous = juce::String::fromUTF8 (old);
    }
    if (value != nullptr)
        ::setenv (name, value, 1);
    else
        ::unsetenv (name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Restores the saved text, or removes a variable that did not exist before the scope, so
    // nothing set inside the scope outlasts it.
    if (hadValue)
        ::setenv (variable, previous.toRawUTF8(), 1);
    else
        ::unsetenv (variable);
}

} // namespace nacre::test

// Allocation counting: replacements of the global allocation functions (plain and aligned new, the
// malloc family, memalign, aligned_alloc and posix_memalign) that count while the calling thread has
// asked for it, then forward to the C library. Under a sanitizer the sanitizer owns the heap,
// so its allocation hook counts instead.
namespace
{
// thread_local, so a counter on one thread never sees allocations made by other threads; plain
// types are enough because only the owning thread touches them.
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;

inline void noteAllocation() noexcept
{
    // Runs inside malloc and new, so it must never allocate itself.
    if (countingAllocations)
        ++allocationCount;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NACRE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NACRE_UNDER_SANITIZER 1
#endif
#endif

#if NACRE_UNDER_SANITIZER
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
// The hook is installed during static initialisation. The free hook does nothing because only
// allocations are counted.
const int allocationHookInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, size_t) { noteAllocation(); }, [] (const volatile void*) {});
} // namespace
#else
// The replacements forward to these glibc entry points rather than to malloc, so they never call
// back into themselves.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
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
    // Counts every call, including a shrink or a call with a null pointer.
    noteAllocation();
    return __libc_realloc (pointer, size);
}

extern "C" void free (void* pointer)
{
    __libc_free (pointer);
}

extern "C" void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

extern "C" void* aligned_alloc (size_t alignment, size_t size)
{
    // Routed through memalign, so each call is counted exactly once.
    return memalign (alignment, size);
}

extern "C" int posix_memalign (void** result, size_t alignment, size_t size)
{
    // For example, alignment 24 gives 24 & 23 = 16, which is not zero, so EINVAL; on a 64-bit
    // build, alignment 4 is below 8, also EINVAL. *result is left untouched on any failure.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* operator new (std::size_t size)
{
    noteAllocation();
    // A zero-byte request becomes one byte so that new still returns a distinct non-null pointer.
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    // For example, alignment 4 is raised to 8 on a 64-bit build, while 64 stays 64. Counting
    // happens inside memalign.
    const auto a = juce::jmax (sizeof (void*), (size_t)alignment);
    if (auto* p = memalign (a, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return operator new (size, alignment);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return memalign (juce::jmax (sizeof (void*), (size_t)alignment), size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new (size, alignment, tag);
}

void operator delete (void* pointer, std::align_val_t) noexcept
{
    __libc_free (pointer);
}

void operator delete[] (void* pointer, std::align_val_t) noexcept
{
    __libc_free (pointer);
}

void operator delete (void* pointer, std::size_t, std::align_val_t) noexcept
{
    __libc_free (pointer);
}

void operator delete[] (void* pointer, std::size_t, std::align_val_t) noexcept
{
    __libc_free (pointer);
}

// Every delete form frees with __libc_free, matching new's use of __libc_malloc and
// __libc_memalign.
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
    // start is captured before counting is switched on, so count() begins at zero.
    start = allocationCount;
    countingAllocations = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    countingAllocations = false;
}

long ScopedAllocationCounter::count() const noexcept
{
    // The shared count is never reset, so subtracting start isolates the allocations made during
    // this instance's scope.
    return allocationCount - start;
}

} // namespace nacre::test
