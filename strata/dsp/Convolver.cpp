#include "strata/dsp/Convolver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>
#include <xmmintrin.h>

namespace strata
{

namespace details
{

void complexMultiplyAccumulate (float* re, float* im, const float* aRe, const float* aIm, const float* bRe,
                                const float* bIm, int length) noexcept
{
    if (length <= 0)
        return;

    const int wide = length & ~3;
    int i = 0;
    for (; i < wide; i += 4)
    {
        const __m128 ar = _mm_load_ps (aRe + i);
        const __m128 ai = _mm_load_ps (aIm + i);
        const __m128 br = _mm_load_ps (bRe + i);
        const __m128 bi = _mm_load_ps (bIm + i);
        const __m128 r = _mm_sub_ps (_mm_add_ps (_mm_load_ps (re + i), _mm_mul_ps (ar, br)), _mm_mul_ps (ai, bi));
        const __m128 m = _mm_add_ps (_mm_add_ps (_mm_load_ps (im + i), _mm_mul_ps (ar, bi)), _mm_mul_ps (ai, br));
        _mm_store_ps (re + i, r);
        _mm_store_ps (im + i, m);
    }

    for (; i < length; ++i)
    {
        re[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
        im[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}

void complexMultiplyAccumulate (ComplexBuffer& result, const ComplexBuffer& a, const ComplexBuffer& b) noexcept
{
    const auto n = std::min ({result.size, a.size, b.size});
    complexMultiplyAccumulate (result.real.data, result.imag.data, a.real.data, a.imag.data, b.real.data, b.imag.data,
                               (int)n);
}

void sum (float* out, const float* a, const float* b, int length) noexcept
{
    if (a == nullptr || b == nullptr || out == nullptr)
        return;

    int i = 0;
    for (; i + 4 <= length; i += 4)
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
    for (; i < length; ++i)
        out[i] = a[i] + b[i];
}

void Semaphore::wait() noexcept
{
    while (sem_wait (&semaphore) != 0 && errno == EINTR)
    {
    }
}

} // namespace details

namespace
{
int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

int strippedLength (const float* ir, int length) noexcept
{
    if (ir == nullptr)
        return 0;
    while (length > 0 && std::abs (ir[length - 1]) < 1.0e-6f)
        --length;
    return length;
}
} // namespace

//==============================================================================
bool SingleConvolver::init (int newBlockSize, const float* ir, int irLength, bool roundAndStrip)
{
    // A clear on another thread must not overlap the rebuild; it ends within microseconds.
    for (int tries = 0; tries < 15 && clearing.load (std::memory_order_acquire); ++tries)
        juce::Time::waitForMillisecondCounter (juce::Time::getMillisecondCounter() + 110);

    // A second init without a reset would leave the old partitions in the lists.
    if (!impulseSpectra.empty() || !inputSpectra.empty() || blockSize != 0)
        reset();

    irLength = std::max (0, irLength);

    if (roundAndStrip)
    {
        irLength = strippedLength (ir, irLength);
        if (irLength == 0)
            return true;
        newBlockSize = nextPowerOfTwo (newBlockSize);
    }

    if (ir == nullptr)
        irLength = 0;

    newBlockSize = std::max (1, newBlockSize);

    blockSize = newBlockSize;
    fftSize = 2 * blockSize;
    segmentCount = (int)std::ceil ((float)irLength / (float)blockSize);
    spectrumSize = details::FftFrontEnd::spectrumSize ((size_t)fftSize);
    fft.init ((size_t)fftSize);
    fftWork.resizeAndZero ((uint64_t)fftSize);

    for (int j = 0; j < segmentCount; ++j)
    {
        inputSpectra.push_back (std::make_unique<ComplexBuffer>());
        inputSpectra.back()->allocate (spectrumSize);
    }

    for (int j = 0; j < segmentCount; ++j)
    {
        const int offset = j * blockSize;
        const int count = std::max (0, std::min (blockSize, irLength - offset));
        fftWork.zero();
        if (count > 0)
            std::copy (ir + offset, ir + offset + count, fftWork.data);

        auto spectrum = std::make_unique<ComplexBuffer>();
        spectrum->allocate (spectrumSize);
        fft.fft (fftWork.data, spectrum->real.data, spectrum->imag.data);
        impulseSpectra.push_back (std::move (spectrum));
    }

    pastSum.allocate (spectrumSize);
    blockSum.allocate (spectrumSize);
    overlap.resizeAndZero ((uint64_t)blockSize);
    inputBlock.resizeAndZero ((uint64_t)blockSize);
    fftWork.zero();

    currentSegment = 0;
    inputFill = 0;
    ready.store (true, std::memory_order_release);
    return true;
}

void SingleConvolver::process (const float* input, float* output, int length) noexcept
{
    // Runs on the audio thread and on the background threads, each of which needs the mode set.
    const juce::ScopedNoDenormals noDenormals;

    if (segmentCount == 0 || !ready.load (std::memory_order_acquire) || length <= 0)
        return;

    const int spectrumLength = (int)spectrumSize;
    int done = 0;

    while (done < length)
    {
        const int n = std::min (blockSize - inputFill, length - done);

        std::copy (input + done, input + done + n, inputBlock.data + inputFill);
        std::copy (inputBlock.data, inputBlock.data + blockSize, fftWork.data);
        std::fill (fftWork.data + blockSize, fftWork.data + fftSize, 0.0f);

        auto& current = *inputSpectra[(size_t)currentSegment];
        fft.fft (fftWork.data, current.real.data, current.imag.data);

        if (inputFill == 0)
        {
            pastSum.zero();
            for (int i = 1; i < segmentCount; ++i)
                details::complexMultiplyAccumulate (pastSum, *impulseSpectra[(size_t)i],
                                                    *inputSpectra[(size_t)((currentSegment + i) % segmentCount)]);
        }

        std::copy (pastSum.real.data, pastSum.real.data + spectrumLength, blockSum.real.data);
        std::copy (pastSum.imag.data, pastSum.imag.data + spectrumLength, blockSum.imag.data);
        details::complexMultiplyAccumulate (blockSum, current, *impulseSpectra[0]);

        fft.ifft (fftWork.data, blockSum.real.data, blockSum.imag.data);

        // input may alias output: the input piece is already copied.
        details::sum (output + done, fftWork.data + inputFill, overlap.data + inputFill, n);

        inputFill += n;
        if (inputFill == blockSize)
        {
            inputBlock.zero();
            inputFill = 0;
            std::copy (fftWork.data + blockSize, fftWork.data + fftSize, overlap.data);
            currentSegment = (currentSegment == 0) ? segmentCount - 1 : currentSegment - 1;
        }

        done += n;
    }
}

void SingleConvolver::clear() noexcept
{
    const bool wasReady = ready.load (std::memory_order_acquire);
    ready.store (false, std::memory_order_release);
    clearing.store (true, std::memory_order_release);

    for (auto& spectrum : inputSpectra)
        spectrum->zero();
    fftWork.zero();
    overlap.zero();
    inputBlock.zero();
    pastSum.zero();
    blockSum.zero();

    ready.store (wasReady, std::memory_order_release);
    currentSegment = 0;
    clearing.store (false, std::memory_order_release);
}

void SingleConvolver::reset() noexcept
{
    ready.store (false, std::memory_order_release);
    inputSpectra.clear();
    impulseSpectra.clear();
    pastSum.clear();
    blockSum.clear();
    fftWork.release();
    overlap.release();
    inputBlock.release();
    blockSize = fftSize = segmentCount = 0;
    spectrumSize = 0;
    currentSegment = inputFill = 0;
}

//==============================================================================
bool DoubleConvolver::init (int headBlockSize, int tailBlockSize, const float* ir, int irLength)
{
    ready.store (false, std::memory_order_release);

    // Re-initialising without a reset: drop the previous response (after any running job).
    if (headSize != 0)
        reset();

    const int length = strippedLength (ir, std::max (0, irLength));
    if (length == 0)
        return true;

    impulseLength = length;
    headSize = nextPowerOfTwo (headBlockSize);
    // The tail must be a whole multiple of the head.
    tailSize = std::max (headSize, nextPowerOfTwo (tailBlockSize));

    const int H = headSize, T = tailSize, L = length;

    headStage.init (H, ir, std::min (L, T), false);

    if (L > T)
    {
        nearStage.init (H, ir + T, std::min (L - T, T), false);
        nearResult.resizeAndZero ((uint64_t)T);
        nearPlayback.resizeAndZero ((uint64_t)T);
    }

    if (L > 2 * T)
    {
        farStage.init (T, ir + 2 * T, L - 2 * T, false);
        farResult.resizeAndZero ((uint64_t)T);
        farPlayback.resizeAndZero ((uint64_t)T);
        farInput.resizeAndZero ((uint64_t)T);
    }

    if (!nearPlayback.isEmpty() || !farPlayback.isEmpty())
        tailBlock.resizeAndZero ((uint64_t)T);

    tailFill = 0;
    playPosition = 0;
    ready.store (true, std::memory_order_release);
    return true;
}

void DoubleConvolver::process (const float* input, float* output, int length) noexcept
{
    if (!ready.load (std::memory_order_acquire))
        return;

    headStage.process (input, output, length);

    if (tailBlock.isEmpty() || length <= 0)
        return;

    const int H = headSize, T = tailSize;
    int done = 0;

    while (done < length)
    {
        const int n = std::min (H - (tailFill % H), length - done);

        if (!nearPlayback.isEmpty())
            for (int k = 0; k < n; ++k)
                output[done + k] += nearPlayback.data[playPosition + k];
        if (!farPlayback.isEmpty())
            for (int k = 0; k < n; ++k)
                output[done + k] += farPlayback.data[playPosition + k];
        playPosition += n;

        std::copy (input + done, input + done + n, tailBlock.data + tailFill);
        tailFill += n;

        if (!nearPlayback.isEmpty() && tailFill % H == 0)
        {
            nearStage.process (tailBlock.data + tailFill - H, nearResult.data + tailFill - H, H);
            if (tailFill == T)
                nearResult.swapWith (nearPlayback);
        }

        if (!farPlayback.isEmpty() && tailFill == T && farInput.count == (uint64_t)T && farResult.count == (uint64_t)T)
        {
            waitForTailJob();
            farResult.swapWith (farPlayback);
            farInput.copyFrom (tailBlock);
            startTailJob();
        }

        if (tailFill == T)
        {
            tailFill = 0;
            playPosition = 0;
        }

        done += n;
    }
}

void DoubleConvolver::clear() noexcept
{
    // A far-tail job still running would write into the history being zeroed.
    waitForTailJob();

    const bool wasReady = ready.load (std::memory_order_acquire);
    ready.store (false, std::memory_order_release);

    headStage.clear();
    nearStage.clear();
    farStage.clear();
    nearResult.zero();
    nearPlayback.zero();
    farResult.zero();
    farPlayback.zero();
    tailBlock.zero();
    farInput.zero();

    ready.store (wasReady, std::memory_order_release);
    tailFill = 0;
    playPosition = 0;
}

void DoubleConvolver::reset() noexcept
{
    waitForTailJob();
    nearResult.release();
    nearPlayback.release();
    farResult.release();
    farPlayback.release();
    tailBlock.release();
    farInput.release();
    resetStages();
    impulseLength = headSize = tailSize = tailFill = playPosition = 0;
}

void DoubleConvolver::resetStages() noexcept
{
    headStage.reset();
    nearStage.reset();
    farStage.reset();
}

void DoubleConvolver::startTailJob() noexcept
{
    runFarTailJob();
}

void DoubleConvolver::runFarTailJob() noexcept
{
    if (farInput.count == (uint64_t)tailSize && farResult.count == (uint64_t)tailSize)
        farStage.process (farInput.data, farResult.data, tailSize);
}

//==============================================================================
ConvolverBackgroundThread::ConvolverBackgroundThread (Convolver& ownerToUse)
    : juce::Thread ("ConvolutionBackground"), owner (ownerToUse)
{
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    requestExit();
    stopThread (1000);
}

void ConvolverBackgroundThread::requestExit() noexcept
{
    signalThreadShouldExit();
    owner.wake.post();
}

void ConvolverBackgroundThread::run()
{
    while (!threadShouldExit())
    {
        owner.wake.wait();
        if (threadShouldExit())
            return;

        owner.runFarTailJob();
        owner.jobPending.store (false, std::memory_order_release);
        owner.jobDone.post();
    }
}

Convolver::Convolver()
{
    backgroundThread = std::make_unique<ConvolverBackgroundThread> (*this);
    backgroundThread->startThread (juce::Thread::Priority::highest);
}

Convolver::~Convolver()
{
    auto thread = std::move (backgroundThread);
    thread->requestExit();
    thread->stopThread (1000);
    thread.reset();
}

void Convolver::startTailJob() noexcept
{
    // Posts left over from jobs nobody waited for.
    while (jobDone.tryWait())
    {
    }
    jobPending.store (true, std::memory_order_release);
    wake.post();
}

void Convolver::waitForTailJob() noexcept
{
    if (!jobPending.load (std::memory_order_acquire))
        return;

    lateJobs.fetch_add (1, std::memory_order_relaxed);
    while (jobPending.load (std::memory_order_acquire))
        jobDone.wait();
}

} // namespace strata
