#pragma once

#include "strata/dsp/FFT.h"

#include <atomic>
#include <cstdint>
#include <juce_core/juce_core.h>
#include <memory>
#include <semaphore.h>
#include <vector>

namespace strata
{

// An owned array whose memory is 16-byte aligned (the spectrum arithmetic loads four floats at
// a time). Allocation failure throws std::bad_alloc and leaves the buffer empty.
template <typename T> class Buffer
{
public:
    Buffer() = default;
    Buffer (const Buffer&) = delete;
    Buffer& operator= (const Buffer&) = delete;
    virtual ~Buffer() { release(); }

    void resizeAndZero (uint64_t n)
    {
        if (n != count)
        {
            release();
            if (n != 0)
            {
                data = static_cast<T*> (::operator new (n * sizeof (T), std::align_val_t (16)));
                count = n;
            }
        }
        zero();
    }

    void zero() noexcept
    {
        if (count != 0)
            std::fill (data, data + count, T());
    }

    void release() noexcept
    {
        if (data != nullptr)
            ::operator delete (data, std::align_val_t (16));
        data = nullptr;
        count = 0;
    }

    void swapWith (Buffer& other) noexcept
    {
        std::swap (data, other.data);
        std::swap (count, other.count);
    }

    // Copies as many elements as both buffers hold.
    void copyFrom (const Buffer& other) noexcept
    {
        const auto n = std::min (count, other.count);
        if (n != 0)
            std::copy (other.data, other.data + n, data);
    }

    bool isEmpty() const noexcept { return count == 0; }

    T* data = nullptr;
    uint64_t count = 0;
};

// A spectrum in split form.
struct ComplexBuffer
{
    void allocate (uint64_t n)
    {
        real.resizeAndZero (n);
        imag.resizeAndZero (n);
        size = n;
    }

    void zero() noexcept
    {
        real.zero();
        imag.zero();
    }

    void clear() noexcept
    {
        real.release();
        imag.release();
        size = 0;
    }

    uint64_t size = 0;
    Buffer<float> real;
    Buffer<float> imag;
};

namespace details
{
// re += a * b, element-wise complex. Four elements at a time on 16-byte-aligned arrays.
void complexMultiplyAccumulate (float* re, float* im, const float* aRe, const float* aIm, const float* bRe,
                                const float* bIm, int length) noexcept;
void complexMultiplyAccumulate (ComplexBuffer& result, const ComplexBuffer& a, const ComplexBuffer& b) noexcept;

// out = a + b; writes nothing when a source is null.
void sum (float* out, const float* a, const float* b, int length) noexcept;

// A counting semaphore whose post never blocks or allocates (it is called on the audio thread).
class Semaphore
{
public:
    Semaphore() { sem_init (&semaphore, 0, 0); }
    ~Semaphore() { sem_destroy (&semaphore); }
    Semaphore (const Semaphore&) = delete;
    Semaphore& operator= (const Semaphore&) = delete;

    void post() noexcept { sem_post (&semaphore); }
    void wait() noexcept;
    bool tryWait() noexcept { return sem_trywait (&semaphore) == 0; }

private:
    sem_t semaphore;
};
} // namespace details

// Uniformly partitioned FFT convolver (overlap-add) with no latency: every call transforms the
// partly filled current block.
class SingleConvolver
{
public:
    SingleConvolver() = default;
    virtual ~SingleConvolver() = default;
    SingleConvolver (const SingleConvolver&) = delete;
    SingleConvolver& operator= (const SingleConvolver&) = delete;

    // With roundAndStrip, trailing samples below 1e-6 are dropped and the block size is rounded
    // up to a power of two; an empty or silent IR leaves the stage not ready. Meant for a fresh
    // or reset object. Throws std::bad_alloc when memory runs out.
    bool init (int blockSize, const float* ir, int irLength, bool roundAndStrip);

    // Overwrites output[0, length) with the convolution; input and output may be the same array.
    void process (const float* input, float* output, int length) noexcept;

    // Forgets the input history and keeps the IR.
    void clear() noexcept;

    void reset() noexcept;

    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    int getBlockSize() const noexcept { return blockSize; }
    int getSegmentCount() const noexcept { return segmentCount; }

private:
    std::atomic<bool> ready{false};
    std::atomic<bool> clearing{false};
    int blockSize = 0;
    int fftSize = 0;
    int segmentCount = 0;
    uint64_t spectrumSize = 0;
    int currentSegment = 0;
    int inputFill = 0;
    std::vector<std::unique_ptr<ComplexBuffer>> inputSpectra;
    std::vector<std::unique_ptr<ComplexBuffer>> impulseSpectra;
    ComplexBuffer pastSum;
    ComplexBuffer blockSum;
    Buffer<float> fftWork;
    Buffer<float> overlap;
    Buffer<float> inputBlock;
    details::FftFrontEnd fft;
};

// Zero-latency convolver of three stages: a head of small blocks over IR samples [0, T), a near
// tail of small blocks over [T, 2T) played one tail block late, and a far tail of large blocks
// over [2T, L) computed one tail block ahead of when it is played.
class DoubleConvolver
{
public:
    DoubleConvolver() = default;
    virtual ~DoubleConvolver() = default;
    DoubleConvolver (const DoubleConvolver&) = delete;
    DoubleConvolver& operator= (const DoubleConvolver&) = delete;

    // Call once on a fresh (or reset) object, off the audio thread. The IR is copied. Both sizes
    // are rounded up to powers of two; a tail size below the head size is raised to it. Throws
    // std::bad_alloc when memory runs out.
    bool init (int headBlockSize, int tailBlockSize, const float* ir, int irLength);

    // Any length per call; input and output must not overlap. Does nothing while not ready.
    void process (const float* input, float* output, int length) noexcept;

    void clear() noexcept;
    void reset() noexcept;
    void markNotReady() noexcept { ready.store (false, std::memory_order_release); }
    void resetStages() noexcept;

    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    int getImpulseLength() const noexcept { return impulseLength; }
    int getHeadSize() const noexcept { return headSize; }
    int getTailSize() const noexcept { return tailSize; }
    bool hasNearTail() const noexcept { return !nearPlayback.isEmpty(); }
    bool hasFarTail() const noexcept { return !farPlayback.isEmpty(); }

protected:
    virtual void startTailJob() noexcept;
    virtual void waitForTailJob() noexcept {}

    void runFarTailJob() noexcept;

private:
    std::atomic<bool> ready{false};
    int impulseLength = 0;
    int headSize = 0;
    int tailSize = 0;
    int tailFill = 0;
    int playPosition = 0;
    SingleConvolver headStage;
    SingleConvolver nearStage;
    SingleConvolver farStage;
    Buffer<float> nearResult;
    Buffer<float> nearPlayback;
    Buffer<float> farResult;
    Buffer<float> farPlayback;
    Buffer<float> tailBlock;
    Buffer<float> farInput;
};

class Convolver;

// Runs one convolver's far-tail jobs.
class ConvolverBackgroundThread : public juce::Thread
{
public:
    explicit ConvolverBackgroundThread (Convolver& ownerToUse);
    ~ConvolverBackgroundThread() override;

    void run() override;

    // Tells the thread to exit and wakes it.
    void requestExit() noexcept;

private:
    Convolver& owner;
};

// A DoubleConvolver whose far tail runs on its own "ConvolutionBackground" thread, started on
// construction. The audio thread hands a tail block over with a semaphore post (never blocks
// or allocates); it waits only when the previous job has not finished a whole tail block later.
class Convolver : public DoubleConvolver
{
public:
    Convolver();
    ~Convolver() override;

    // Times the audio thread had to wait for the background thread (the job was late).
    int getLateJobCount() const noexcept { return lateJobs.load (std::memory_order_relaxed); }

protected:
    void startTailJob() noexcept override;
    void waitForTailJob() noexcept override;

private:
    friend class ConvolverBackgroundThread;

    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
    details::Semaphore wake;
    details::Semaphore jobDone;
    std::atomic<bool> jobPending{false};
    std::atomic<int> lateJobs{0};
};

} // namespace strata
