#pragma once

#include "strata/dsp/Buffer.h"
#include "strata/dsp/FFT.h"

#include <atomic>
#include <cstdint>
#include <juce_core/juce_core.h>
#include <memory>
#include <semaphore.h>

namespace strata
{

// A spectrum in split form.
struct ComplexBuffer
{
    void allocate (uint64_t n, bool resident = false)
    {
        if (resident)
        {
            real.resizeResident (n);
            imag.resizeResident (n);
        }
        else
        {
            real.resizeAndZero (n);
            imag.resizeAndZero (n);
        }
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
// re += a * b, element-wise complex, as wide as the processor allows (ConvolutionKernels.h).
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

// The spectra of one response cut into partitions of one block size, and its first partition as
// samples (reversed) for blocks that arrive in pieces. Never changed once made, so any number of
// convolvers may share it.
class PartitionSpectra
{
public:
    // Throws std::bad_alloc when memory runs out.
    static std::shared_ptr<const PartitionSpectra> create (int blockSize, const float* ir, int irLength);

    int getBlockSize() const noexcept { return blockSize; }
    int getSegmentCount() const noexcept { return segmentCount; }
    uint64_t getSpectrumSize() const noexcept { return spectrumSize; }
    uint64_t getStride() const noexcept { return stride; }
    const float* real (int segment) const noexcept { return spectra.data + (uint64_t)segment * 2 * stride; }
    const float* imag (int segment) const noexcept { return real (segment) + stride; }
    const float* firstPartitionReversed() const noexcept { return firstReversed.data; }

private:
    int blockSize = 0;
    int segmentCount = 0;
    uint64_t spectrumSize = 0;
    uint64_t stride = 0; // floats from one real part to its imaginary part, a multiple of four
    Buffer<float> spectra;
    Buffer<float> firstReversed;
};

// A response split for a DoubleConvolver's three stages, never changed once made: any number of
// convolvers may play it, each with its own input history.
class PartitionedResponse
{
public:
    // Sizes as DoubleConvolver::init takes them. A response that is empty or silent below 1e-6
    // gives an impulse length of 0. Throws std::bad_alloc when memory runs out.
    static std::shared_ptr<const PartitionedResponse> create (int headBlockSize, int tailBlockSize, const float* ir,
                                                              int irLength);

    int impulseLength = 0;
    int headSize = 0;
    int tailSize = 0;
    std::shared_ptr<const PartitionSpectra> head, near, far; // near and far only where the response reaches
};

// Uniformly partitioned FFT convolver (overlap-add) with no latency. A whole block given in one
// call costs one forward and one inverse transform. A block that arrives in pieces costs, per
// block, three transforms and a direct convolution with the first partition for the samples so
// far, so tiny calls cost about what whole blocks cost.
class SingleConvolver
{
public:
    SingleConvolver() = default;
    virtual ~SingleConvolver() = default;
    SingleConvolver (const SingleConvolver&) = delete;
    SingleConvolver& operator= (const SingleConvolver&) = delete;

    // With roundAndStrip, trailing samples below 1e-6 are dropped and the block size is rounded
    // up to a power of two; an empty or silent IR leaves the stage not ready. Throws
    // std::bad_alloc when memory runs out.
    bool init (int blockSize, const float* ir, int irLength, bool roundAndStrip);
    // Plays shared partitions with an input history of its own; null leaves the stage not ready.
    // Without touchNow the history's memory is left to be paged in by whichever thread first runs
    // the stage.
    bool init (std::shared_ptr<const PartitionSpectra> partitions, bool touchNow = true);

    // Overwrites output[0, length) with the convolution; input and output may be the same array.
    void process (const float* input, float* output, int length) noexcept;

    // A whole block whose spectrum another stage of the same block size has already made (real
    // parts, then imaginary parts spectrumStride floats later): the same as process with that
    // block, without the forward transform. Does nothing unless a block starts here.
    void processWholeBlock (const float* spectrum, uint64_t spectrumStride, float* output) noexcept;
    // The spectrum of the block the last call ended with, when that call ended with a whole block
    // given at once; null otherwise. Valid until the next call.
    const float* lastWholeBlockSpectrum() const noexcept;
    uint64_t getSpectrumStride() const noexcept { return stride; }

    // Forgets the input history and keeps the IR.
    void clear() noexcept;

    void reset() noexcept;

    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    int getBlockSize() const noexcept { return blockSize; }
    int getSegmentCount() const noexcept { return segmentCount; }

private:
    void computePastSum() noexcept;
    // The block whose spectrum is in the ring at currentSegment: overlap-add into output and on.
    void convolveWholeBlock (float* output) noexcept;
    // Transforms the current block, as far as it has arrived, into the ring and leaves its
    // convolution with the first partition in fftWork.
    void convolveBlockSoFar() noexcept;
    void advanceSegment() noexcept;
    float* inputReal (int segment) const noexcept { return inputSpectra.data + (uint64_t)segment * 2 * stride; }
    float* inputImag (int segment) const noexcept { return inputReal (segment) + stride; }

    std::atomic<bool> ready{false};
    std::atomic<bool> clearing{false};
    int blockSize = 0;
    int fftSize = 0;
    int segmentCount = 0;
    uint64_t spectrumSize = 0;
    uint64_t stride = 0;
    int currentSegment = 0;
    int inputFill = 0;
    int lastWholeSlot = -1; // ring slot of the whole block the last call ended with
    std::shared_ptr<const PartitionSpectra> impulse;
    Buffer<float> inputSpectra; // a ring of segmentCount spectra of past input blocks
    ComplexBuffer pastSum;      // partitions 1 to N-1 for the current block
    ComplexBuffer blockSum;
    Buffer<float> fftWork;
    Buffer<float> overlap;
    Buffer<float> inputBlock;
    Buffer<float> pastWave; // the current block's output from earlier blocks, while it arrives in pieces
    details::FftFrontEnd fft;
};

// Zero-latency convolver of three stages: a head of small blocks over IR samples [0, T), a near
// tail of small blocks over [T, 2T) played one tail block late, and a far tail of large blocks
// over [2T, L) computed one tail block ahead of when it is played.
//
// The far tail is handed over in whole tail blocks to runTailJobs(), which runs at once in this
// class and on a background thread in Convolver. In real time the audio thread never waits for
// it: a far tail not finished when it falls due is counted as late and that tail block plays
// without it, and a block handed over while the worker is still several blocks behind reaches it
// as silence. Rendering offline, where exact output matters more than time, it waits.
class DoubleConvolver
{
public:
    DoubleConvolver() = default;
    virtual ~DoubleConvolver() = default;
    DoubleConvolver (const DoubleConvolver&) = delete;
    DoubleConvolver& operator= (const DoubleConvolver&) = delete;

    // Off the audio thread. The IR is copied. Both sizes are rounded up to powers of two; a tail
    // size below the head size is raised to it. Throws std::bad_alloc when memory runs out.
    bool init (int headBlockSize, int tailBlockSize, const float* ir, int irLength);
    // Plays a shared response with an input history of its own.
    bool init (std::shared_ptr<const PartitionedResponse> response);

    // Any length per call; input and output must not overlap. Does nothing while not ready.
    void process (const float* input, float* output, int length) noexcept;

    // On the audio thread; never waits for the far tail's worker.
    void clear() noexcept;
    // Off the audio thread.
    void reset() noexcept;
    void markNotReady() noexcept { ready.store (false, std::memory_order_release); }
    void resetStages() noexcept;

    bool isReady() const noexcept { return ready.load (std::memory_order_acquire); }
    int getImpulseLength() const noexcept { return impulseLength; }
    int getHeadSize() const noexcept { return headSize; }
    int getTailSize() const noexcept { return tailSize; }
    bool hasNearTail() const noexcept { return !nearPlayback.isEmpty(); }
    bool hasFarTail() const noexcept { return !farPlayback.isEmpty(); }

    // Far tails that were not ready when they fell due, or blocks the worker could not take.
    int getLateTailCount() const noexcept { return lateTails.load (std::memory_order_relaxed); }
    // Offline rendering: wait for a late far tail instead of leaving it out. Any thread.
    void setWaitsForLateTails (bool shouldWait) noexcept { waitsForLateTails.store (shouldWait); }

    // Tail blocks handed over that the worker has not finished yet.
    bool tailJobsPending() const noexcept
    {
        return finished.load (std::memory_order_acquire) < handedOver.load (std::memory_order_acquire);
    }

protected:
    // Called on the audio thread after each hand-over: must not block.
    virtual void startTailJob() noexcept;
    // Off the audio thread: returns once every block handed over has been worked through.
    virtual void waitForTailJob() noexcept {}
    // Offline rendering only: returns once the worker has finished the first `count` blocks.
    virtual void waitForTailBlocks (uint64_t count) noexcept;

    // The far tail's worker: convolves every block handed over and not yet done, in order.
    void runTailJobs() noexcept;
    uint64_t finishedTailBlocks() const noexcept { return finished.load (std::memory_order_acquire); }

private:
    static constexpr int tailSlots = 3;

    void handOverTailBlock() noexcept;
    void releaseBuffers() noexcept;

    std::atomic<bool> ready{false};
    int impulseLength = 0;
    int headSize = 0;
    int tailSize = 0;
    int tailFill = 0;
    int playPosition = 0;
    std::shared_ptr<const PartitionedResponse> response;
    SingleConvolver headStage;
    SingleConvolver nearStage;
    SingleConvolver farStage; // touched only by the worker once the convolver runs
    Buffer<float> nearResult;
    Buffer<float> nearPlayback;
    Buffer<float> farPlayback;
    Buffer<float> tailBlock;

    // Far-tail blocks in flight: block k's input and result live in slot k % tailSlots. Blocks are
    // numbered from 0 since init; a clear makes the worker skip the blocks before it and start the
    // far stage afresh.
    Buffer<float> slotInput[tailSlots];
    Buffer<float> slotResult[tailSlots];
    std::atomic<uint64_t> slotBlock[tailSlots]{};
    std::atomic<uint64_t> handedOver{0}; // blocks handed over, counting those the worker could not take
    std::atomic<uint64_t> finished{0};   // blocks the worker is done with
    std::atomic<uint64_t> clearedFrom{0};
    uint64_t audioClearedFrom = 0;  // the audio thread's copy
    uint64_t workerClearedFrom = 0; // the clear the worker has applied
    std::atomic<int> lateTails{0};
    std::atomic<bool> waitsForLateTails{false};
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
// construction at real-time priority where the system allows. The audio thread hands a tail block
// over with a semaphore post and never waits for the thread.
class Convolver : public DoubleConvolver
{
public:
    Convolver();
    ~Convolver() override;

    bool hasRealtimeThread() const noexcept { return backgroundThread != nullptr && backgroundThread->isRealtime(); }

protected:
    void startTailJob() noexcept override;
    void waitForTailJob() noexcept override;
    void waitForTailBlocks (uint64_t count) noexcept override;

private:
    friend class ConvolverBackgroundThread;

    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
    bool threadRunning = false;
    details::Semaphore wake;
    details::Semaphore jobsDone; // posted after each pass of the worker
};

} // namespace strata
