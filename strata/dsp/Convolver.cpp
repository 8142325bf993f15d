/*
 * Zero-latency convolution by uniformly partitioned FFTs with overlap-add.
 * PartitionSpectra::create transforms an impulse response once per block size, and
 * PartitionedResponse::create splits it into head, near and far parts that convolvers share
 * read-only. SingleConvolver keeps a ring of past input spectra and mixes whole-block transforms
 * with direct sums over the first partition, so that calls of any length cost no latency.
 * DoubleConvolver runs the head on every call, the near tail one head block at a time, and hands
 * the far tail, one tail block at a time, to runTailJobs() through three slots and the counters
 * handedOver, finished and clearedFrom. Convolver runs that worker on a background thread woken by
 * a semaphore.
 */
#include "strata/dsp/Convolver.h"

#include "strata/dsp/ConvolutionKernels.h"
#include "strata/services/ThreadPriority.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <juce_audio_basics/juce_audio_basics.h>
#include <utility>
#include <xmmintrin.h>

namespace strata
{

namespace details
{

void complexMultiplyAccumulate (float* re, float* im, const float* aRe, const float* aIm, const float* bRe,
                                const float* bIm, int length) noexcept
{
    convolutionKernels().multiplyAccumulate (re, im, aRe, aIm, bRe, bIm, length);
}

void complexMultiplyAccumulate (ComplexBuffer& result, const ComplexBuffer& a, const ComplexBuffer& b) noexcept
{
    // Only the elements that all three buffers hold are touched.
    const auto n = std::min ({result.size, a.size, b.size});
    complexMultiplyAccumulate (result.real.data, result.imag.data, a.real.data, a.imag.data, b.real.data, b.imag.data,
                               (int)n);
}

void sum (float* out, const float* a, const float* b, int length) noexcept
{
    // Any null pointer makes this a no-op, so out keeps its old contents.
    if (a == nullptr || b == nullptr || out == nullptr)
        return;

    int i = 0;
    // Four floats per step with unaligned loads, then a scalar tail: length 10 does 8 in SIMD and
    // 2 one at a time.
    for (; i + 4 <= length; i += 4)
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
    for (; i < length; ++i)
        out[i] = a[i] + b[i];
}

void Semaphore::wait() noexcept
{
    // A signal interruption (EINTR) restarts the wait; any other error returns at once.
    while (sem_wait (&semaphore) != 0 && errno == EINTR)
    {
    }
}

} // namespace details

namespace
{
// Smallest power of two at or above n, capped at 2^30: 100 gives 128, 128 stays 128, and n of 1 or
// less gives 1.
int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

// Smallest exponent whose power reaches the input, so 256 gives 8, and a non-power such as 100
// rounds up to 7.
int log2Of (int powerOfTwo) noexcept
{
    int bits = 0;
    while ((1 << bits) < powerOfTwo)
        ++bits;
    return bits;
}

// Trailing samples with magnitude below 1e-6 are dropped; an all-quiet response gives 0.
int strippedLength (const float* ir, int length) noexcept
{
    if (ir == nullptr)
        return 0;
    while (length > 0 && std::abs (ir[length - 1]) < 1.0e-6f)
        --length;
    return length;
}

uint64_t roundUpToFour (uint64_t n) noexcept
{
    // Adding 3 and clearing the low two bits rounds up: 129 gives 132, and 132 stays 132.
    return (n + 3) & ~(uint64_t)3;
}

float dotProduct (const float* a, const float* b, int n) noexcept
{
    // Two accumulators take eight products per step, then one step of four is done if four remain,
    // the lanes are summed pairwise, and any last one to three products are added one at a time. n
    // = 13 runs one eight-step, one four-step and one scalar product. The summation order differs
    // from a plain loop, so the last bits can differ too.
    __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        sum0 = _mm_add_ps (sum0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
        sum1 = _mm_add_ps (sum1, _mm_mul_ps (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4)));
    }
    if (i + 4 <= n)
    {
        sum0 = _mm_add_ps (sum0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
        i += 4;
    }
    // _mm_store_ps needs a 16-byte aligned target.
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_add_ps (sum0, sum1));
    float total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < n; ++i)
        total += a[i] * b[i];
    return total;
}
} // namespace

//==============================================================================
std::shared_ptr<const PartitionSpectra> PartitionSpectra::create (int newBlockSize, const float* ir, int irLength)
{
    auto made = std::make_shared<PartitionSpectra>();
    // A block size below 1 is raised to 1; a null IR counts as length 0.
    const int B = std::max (1, newBlockSize);
    const int L = ir == nullptr ? 0 : std::max (0, irLength);

    made->blockSize = B;
    // Ceiling division done in 64 bits: L = 1000 and B = 256 give 4 segments.
    made->segmentCount = L == 0 ? 0 : (int)(((int64_t)L + B - 1) / B);
    made->spectrumSize = details::FftFrontEnd::spectrumSize ((size_t)(2 * B));
    made->stride = roundUpToFour (made->spectrumSize);
    // Every spectrum is written below.
    made->spectra.resizeResident (2 * made->stride * (uint64_t)made->segmentCount);

    // firstReversed[B - 1 - k] = ir[k], zero-padded past L, so a forward dot product against a
    // slice of it yields a convolution sum.
    made->firstReversed.resizeAndZero ((uint64_t)B);
    for (int k = 0; k < std::min (B, L); ++k)
        made->firstReversed.data[B - 1 - k] = ir[k];

    details::FftFrontEnd fft;
    fft.init ((size_t)(2 * B));
    Buffer<float> work;
    work.resizeAndZero ((uint64_t)(2 * B));
    // Each segment is padded with zeros to 2B and transformed into its own slot, with real parts
    // first and imaginary parts stride floats later. With L = 1000 and B = 256 the last segment
    // starts at 768 and copies 232 samples.
    for (int j = 0; j < made->segmentCount; ++j)
    {
        const int offset = j * B;
        const int count = std::min (B, L - offset);
        // Clearing each time keeps the upper half silent for linear convolution and stops a short
        // last segment from keeping the previous segment's samples.
        work.zero();
        std::copy (ir + offset, ir + offset + count, work.data);
        float* re = made->spectra.data + (uint64_t)j * 2 * made->stride;
        fft.fft (work.data, re, re + made->stride);
    }
    return made;
}

std::shared_ptr<const PartitionedResponse> PartitionedResponse::create (int headBlockSize, int tailBlockSize,
                                                                        const float* ir, int irLength)
{
    auto made = std::make_shared<PartitionedResponse>();
    const int L = strippedLength (ir, std::max (0, irLength));
    // An empty or silent response returns impulseLength 0 with no stages.
    if (L == 0)
        return made;

    const int H = nextPowerOfTwo (headBlockSize);
    // The tail must be a whole multiple of the head.
    const int T = std::max (H, nextPowerOfTwo (tailBlockSize));
    made->impulseLength = L;
    made->headSize = H;
    made->tailSize = T;
    // Head covers [0, min(L, T)) in blocks of H, near covers [T, 2T) in blocks of H, and far
    // covers [2T, L) in blocks of T. For H = 64, T = 1024 and L = 5000, head and near get 16
    // partitions each and far gets 3.
    made->head = PartitionSpectra::create (H, ir, std::min (L, T));
    if (L > T)
        made->near = PartitionSpectra::create (H, ir + T, std::min (L - T, T));
    if (L > 2 * T)
        made->far = PartitionSpectra::create (T, ir + 2 * T, L - 2 * T);
    return made;
}

//==============================================================================
bool SingleConvolver::init (int newBlockSize, const float* ir, int irLength, bool roundAndStrip)
{
    // A null IR or a negative length both become length 0.
    irLength = ir == nullptr ? 0 : std::max (0, irLength);

    if (roundAndStrip)
    {
        irLength = strippedLength (ir, irLength);
        if (irLength == 0)
        {
            // A silent IR leaves the stage reset and not ready, yet reports success.
            reset();
            return true;
        }
        newBlockSize = nextPowerOfTwo (newBlockSize);
    }

    return init (PartitionSpectra::create (newBlockSize, ir, irLength));
}

bool SingleConvolver::init (std::shared_ptr<const PartitionSpectra> partitions, bool touchNow)
{
    // A clear on another thread must not overlap the rebuild; it ends within microseconds.
    for (int tries = 0; tries < 15 && clearing.load (std::memory_order_acquire); ++tries)
        juce::Time::waitForMillisecondCounter (juce::Time::getMillisecondCounter() + 110);

    // A second init without a reset would keep the old history.
    if (blockSize != 0 || impulse != nullptr)
        reset();

    // A null response leaves the stage reset and not ready but still returns true.
    if (partitions == nullptr)
        return true;

    impulse = std::move (partitions);
    // The sizes are copied into members so the audio path reads them without going through the
    // shared pointer.
    blockSize = impulse->getBlockSize();
    fftSize = 2 * blockSize;
    segmentCount = impulse->getSegmentCount();
    spectrumSize = impulse->getSpectrumSize();
    stride = impulse->getStride();

    fft.init ((size_t)fftSize);
    // Paged in here rather than by the audio thread's first calls, unless the caller leaves that
    // to the thread that runs the stage.
    for (auto [buffer, size] :
         {std::pair{&fftWork, (uint64_t)fftSize}, std::pair{&inputSpectra, 2 * stride * (uint64_t)segmentCount},
          std::pair{&overlap, (uint64_t)blockSize}, std::pair{&inputBlock, (uint64_t)blockSize},
          std::pair{&pastWave, (uint64_t)fftSize}})
    {
        if (touchNow)
            buffer->resizeResident (size);
        else
            buffer->resizeAndZero (size);
    }
    // Both sums are sized to stride, because every fill below spans stride floats.
    pastSum.allocate (stride, touchNow);
    blockSum.allocate (stride, touchNow);

    currentSegment = 0;
    inputFill = 0;
    lastWholeSlot = -1;
    // The release store comes last, so a thread that sees ready through an acquire load also sees
    // every buffer set up.
    ready.store (true, std::memory_order_release);
    return true;
}

void SingleConvolver::computePastSum() noexcept
{
    // Both sums are cleared across the full stride, and then the kernel adds partitions 1 to N-1
    // against their input spectra. With N = 4 and currentSegment = 2, the ring starts at slot 3
    // for partition 1 and runs for 3 partitions. With one segment, pastSum stays zero.
    const int length = (int)spectrumSize;
    std::fill (pastSum.real.data, pastSum.real.data + stride, 0.0f);
    std::fill (pastSum.imag.data, pastSum.imag.data + stride, 0.0f);
    // Partition i meets the input block i blocks older, at (currentSegment + i) mod segmentCount.
    if (segmentCount > 1)
        details::convolutionKernels().multiplyAccumulateRing (
            pastSum.real.data, pastSum.imag.data, impulse->real (1), inputSpectra.data, stride, segmentCount,
            (currentSegment + 1) % segmentCount, segmentCount - 1, length);
}

void SingleConvolver::advanceSegment() noexcept
{
    // The ring holds the newest input spectrum at currentSegment and the one i blocks older at
    // (currentSegment + i) mod segmentCount.
    currentSegment = (currentSegment == 0) ? segmentCount - 1 : currentSegment - 1;
}

void SingleConvolver::convolveBlockSoFar() noexcept
{
    float* currentReal = inputReal (currentSegment);
    float* currentImag = inputImag (currentSegment);
    // Samples past inputFill are zero, because inputBlock is cleared after each completed block,
    // so this transforms the block as far as it has arrived.
    std::copy (inputBlock.data, inputBlock.data + blockSize, fftWork.data);
    std::fill (fftWork.data + blockSize, fftWork.data + fftSize, 0.0f);
    fft.fft (fftWork.data, currentReal, currentImag);
    std::fill (blockSum.real.data, blockSum.real.data + stride, 0.0f);
    std::fill (blockSum.imag.data, blockSum.imag.data + stride, 0.0f);
    details::complexMultiplyAccumulate (blockSum.real.data, blockSum.imag.data, currentReal, currentImag,
                                        impulse->real (0), impulse->imag (0), (int)spectrumSize);
    // fftWork gets 2B samples back: the first B are this block's own output through partition 0,
    // and the last B spill into the next block.
    fft.ifft (fftWork.data, blockSum.real.data, blockSum.imag.data);
}

void SingleConvolver::process (const float* input, float* output, int length) noexcept
{
    // Runs on the audio thread and on the background threads, each of which needs the mode set.
    const juce::ScopedNoDenormals noDenormals;

    // Output is left untouched while the stage is empty or not ready, or when there is nothing to
    // do.
    if (segmentCount == 0 || !ready.load (std::memory_order_acquire) || length <= 0)
        return;

    const int B = blockSize;
    // Direct convolution with the first partition costs fill + 1 multiplications per output
    // sample; past about this many per piece a pair of transforms is cheaper.
    const int64_t directLimit = 3 * (int64_t)B * (log2Of (fftSize) + 1);
    const float* firstReversed = impulse->firstPartitionReversed();
    int done = 0;

    while (done < length)
    {
        // The rest of the current block or the rest of the input, whichever is shorter. With B =
        // 256, inputFill = 100 and 300 samples left, n is 156.
        const int n = std::min (B - inputFill, length - done);
        float* currentReal = inputReal (currentSegment);
        float* currentImag = inputImag (currentSegment);

        // The fast path applies only when a whole block starts exactly on a block boundary.
        if (inputFill == 0 && n == B)
        {
            // A whole block at once: plain overlap-add. input may alias output: the block is
            // copied before any output is written.
            std::copy (input + done, input + done + B, fftWork.data);
            std::fill (fftWork.data + B, fftWork.data + fftSize, 0.0f);
            fft.fft (fftWork.data, currentReal, currentImag);
            convolveWholeBlock (output + done);
            done += n;
            continue;
        }

        // This call now ends in a piece, so no whole-block spectrum is offered.
        lastWholeSlot = -1;
        // pastWave is built once per block, at its first piece: the inverse of the earlier blocks'
        // partitions plus the overlap carried in from the previous block. Its second half holds
        // their spill into the next block.
        if (inputFill == 0)
        {
            // What earlier blocks contribute to this one, while it arrives in pieces.
            if (segmentCount > 1)
            {
                computePastSum();
                fft.ifft (pastWave.data, pastSum.real.data, pastSum.imag.data);
            }
            else
                pastWave.zero();
            for (int t = 0; t < B; ++t)
                pastWave.data[t] += overlap.data[t];
        }

        // The input is copied before any output is written, which is what lets input and output
        // alias on this path.
        std::copy (input + done, input + done + n, inputBlock.data + inputFill);
        const int end = inputFill + n;
        bool transformed = false;

        // The estimate is n outputs, each a dot product of average length inputFill + (n + 1) / 2.
        // With inputFill = 0 and n = 64 it is 2048, so the direct sum is used. With inputFill = 56
        // and n = 200 it is 31200, so the transform is used.
        if ((int64_t)n * (inputFill + (n + 1) / 2) <= directLimit)
        {
            // The part of this block so far, through the first partition, directly.
            for (int t = inputFill; t < end; ++t)
                output[done + t - inputFill] =
                    pastWave.data[t] + dotProduct (inputBlock.data, firstReversed + (B - 1 - t), t + 1);
        }
        else
        {
            // The transform covers the whole block so far, but only the new samples, from
            // inputFill on, are written out.
            convolveBlockSoFar();
            details::sum (output + done, fftWork.data + inputFill, pastWave.data + inputFill, n);
            transformed = true;
        }

        inputFill = end;
        if (inputFill == B)
        {
            // The ring must hold the spectrum of the full block, and fftWork its spill, before the
            // block closes. A transform done on an earlier piece saw only part of it.
            if (!transformed)
                convolveBlockSoFar();
            // The next overlap is this block's spill through partition 0 plus the earlier blocks'
            // spill already in pastWave.
            details::sum (overlap.data, fftWork.data + B, pastWave.data + B, B);
            // Clearing it keeps the next block's partial transforms padded with zeros.
            inputBlock.zero();
            inputFill = 0;
            advanceSegment();
        }

        done += n;
    }
}

void SingleConvolver::convolveWholeBlock (float* output) noexcept
{
    const int spectrumLength = (int)spectrumSize;
    const float* currentReal = inputReal (currentSegment);
    const float* currentImag = inputImag (currentSegment);
    // blockSum holds pastSum plus the current spectrum times partition 0, so a single inverse
    // transform yields the whole block's result.
    computePastSum();
    std::copy (pastSum.real.data, pastSum.real.data + spectrumLength, blockSum.real.data);
    std::copy (pastSum.imag.data, pastSum.imag.data + spectrumLength, blockSum.imag.data);
    details::complexMultiplyAccumulate (blockSum.real.data, blockSum.imag.data, currentReal, currentImag,
                                        impulse->real (0), impulse->imag (0), spectrumLength);
    fft.ifft (fftWork.data, blockSum.real.data, blockSum.imag.data);

    // The first half plus the carried overlap is the output, and the second half becomes the next
    // overlap. Output is written only after the input is already in the ring.
    details::sum (output, fftWork.data, overlap.data, blockSize);
    std::copy (fftWork.data + blockSize, fftWork.data + fftSize, overlap.data);
    // The slot is recorded before the ring advances. It then differs from the slot the next block
    // writes, unless there is only one segment.
    lastWholeSlot = currentSegment;
    advanceSegment();
}

const float* SingleConvolver::lastWholeBlockSpectrum() const noexcept
{
    // This is the real part; the imaginary part lies stride floats later.
    return lastWholeSlot >= 0 ? inputReal (lastWholeSlot) : nullptr;
}

void SingleConvolver::processWholeBlock (const float* spectrum, uint64_t spectrumStride, float* output) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // Only a matching stride at a block boundary is accepted; otherwise the output is not written.
    if (segmentCount == 0 || !ready.load (std::memory_order_acquire) || inputFill != 0 || spectrumStride != stride)
        return;

    // Real and imaginary parts are copied together, 2 * stride floats, into the ring slot.
    std::copy (spectrum, spectrum + 2 * stride, inputReal (currentSegment));
    convolveWholeBlock (output);
}

void SingleConvolver::clear() noexcept
{
    const bool wasReady = ready.load (std::memory_order_acquire);
    // ready is false while buffers are zeroed and is then restored to its earlier value. The
    // clearing flag is what init polls for.
    ready.store (false, std::memory_order_release);
    clearing.store (true, std::memory_order_release);

    inputSpectra.zero();
    fftWork.zero();
    overlap.zero();
    inputBlock.zero();
    pastWave.zero();
    pastSum.zero();
    blockSum.zero();

    ready.store (wasReady, std::memory_order_release);
    currentSegment = 0;
    lastWholeSlot = -1;
    clearing.store (false, std::memory_order_release);
}

void SingleConvolver::reset() noexcept
{
    // Everything is released and sizes go to zero, so process returns early until the next init.
    ready.store (false, std::memory_order_release);
    impulse.reset();
    inputSpectra.release();
    pastSum.clear();
    blockSum.clear();
    fftWork.release();
    overlap.release();
    inputBlock.release();
    pastWave.release();
    blockSize = fftSize = segmentCount = 0;
    spectrumSize = stride = 0;
    currentSegment = inputFill = 0;
    lastWholeSlot = -1;
}

//==============================================================================
bool DoubleConvolver::init (int headBlockSize, int tailBlockSize, const float* ir, int irLength)
{
    return init (PartitionedResponse::create (headBlockSize, tailBlockSize, ir, irLength));
}

bool DoubleConvolver::init (std::shared_ptr<const PartitionedResponse> newResponse)
{
    // Cleared first, so process returns at once during the rebuild.
    ready.store (false, std::memory_order_release);

    // Re-initialising without a reset: drop the previous response (after any running job).
    if (headSize != 0 || response != nullptr)
        reset();

    // An empty or silent response leaves the convolver not ready but reports success.
    if (newResponse == nullptr || newResponse->impulseLength == 0)
        return true;

    response = std::move (newResponse);
    impulseLength = response->impulseLength;
    headSize = response->headSize;
    tailSize = response->tailSize;
    const auto T = (uint64_t)tailSize;

    headStage.init (response->head);

    // What the audio thread touches is paged in here rather than by its first tail blocks. The
    // worker writes the results before the audio thread reads them.
    if (response->near != nullptr)
    {
        nearStage.init (response->near);
        nearResult.resizeResident (T);
        nearPlayback.resizeResident (T);
    }

    if (response->far != nullptr)
    {
        // The worker pages in the far stage's long history as it first runs.
        farStage.init (response->far, false);
        farPlayback.resizeResident (T);
        for (int slot = 0; slot < tailSlots; ++slot)
        {
            slotInput[slot].resizeResident (T);
            // Result slots only need zeros; the worker writes them before they are swapped into
            // playback.
            slotResult[slot].resizeAndZero (T);
        }
    }

    // tailBlock exists only when a near or far tail does, and process checks its emptiness to skip
    // all tail work.
    if (!nearPlayback.isEmpty() || !farPlayback.isEmpty())
        tailBlock.resizeResident (T);

    tailFill = 0;
    playPosition = 0;
    ready.store (true, std::memory_order_release);
    return true;
}

void DoubleConvolver::process (const float* input, float* output, int length) noexcept
{
    if (!ready.load (std::memory_order_acquire))
        return;

    // The head writes output; both tails are added onto it.
    headStage.process (input, output, length);

    if (tailBlock.isEmpty() || length <= 0)
        return;

    const int H = headSize, T = tailSize;
    int done = 0;

    while (done < length)
    {
        // Pieces stop at each head-block boundary inside the tail block. With H = 64 and tailFill
        // = 100, n is at most 28.
        const int n = std::min (H - (tailFill % H), length - done);

        // nearPlayback holds the near stage's output for the previous tail block's input. A delay
        // of T matches the near partitions' offset of T within the IR.
        if (!nearPlayback.isEmpty())
            for (int k = 0; k < n; ++k)
                output[done + k] += nearPlayback.data[playPosition + k];
        // farPlayback holds the result for the block handed over one tail block earlier, which
        // puts it 2T after its input, the far offset.
        if (!farPlayback.isEmpty())
            for (int k = 0; k < n; ++k)
                output[done + k] += farPlayback.data[playPosition + k];
        playPosition += n;

        std::copy (input + done, input + done + n, tailBlock.data + tailFill);
        tailFill += n;

        // Each completed H chunk is convolved by the near stage into the same offset of
        // nearResult.
        if (!nearPlayback.isEmpty() && tailFill % H == 0)
        {
            // When these H samples are the head's last whole block, the near tail takes its
            // spectrum rather than transforming the same samples again.
            const float* spectrum = n == H && done + n == length ? headStage.lastWholeBlockSpectrum() : nullptr;
            if (spectrum != nullptr)
                nearStage.processWholeBlock (spectrum, headStage.getSpectrumStride(), nearResult.data + tailFill - H);
            else
                nearStage.process (tailBlock.data + tailFill - H, nearResult.data + tailFill - H, H);
            if (tailFill == T)
                nearResult.swapWith (nearPlayback);
        }

        if (!farPlayback.isEmpty() && tailFill == T)
            handOverTailBlock();

        if (tailFill == T)
        {
            tailFill = 0;
            playPosition = 0;
        }

        done += n;
    }
}

void DoubleConvolver::handOverTailBlock() noexcept
{
    const uint64_t k = handedOver.load (std::memory_order_relaxed); // written by this thread only
    // Only offline, with the wait enabled, when the worker has not yet finished block k - 1.
    if (k >= 1 && waitsForLateTails.load (std::memory_order_relaxed) && finished.load (std::memory_order_acquire) < k)
        waitForTailBlocks (k);
    const uint64_t done = finished.load (std::memory_order_acquire);

    // Block k - 1's far tail falls due in the next tail block. Results from before a clear are
    // not played: the history they belong to has been forgotten.
    if (k >= 1 && k - 1 >= audioClearedFrom && done >= k)
        farPlayback.swapWith (slotResult[(k - 1) % tailSlots]);
    else
    {
        // The far tail falls silent for this block. It counts as late only when it belonged to the
        // current history.
        farPlayback.zero();
        if (k >= 1 && k - 1 >= audioClearedFrom)
            lateTails.fetch_add (1, std::memory_order_relaxed);
    }

    // Block k's slot is free once the worker is done with block k - tailSlots. When it is not, the
    // worker takes the block as silence, which keeps its history in step.
    const auto slot = (size_t)(k % tailSlots);
    // With 3 slots and k = 5, slot 2 is reused once block 2 is done, which means finished is at
    // least 3.
    if (done + tailSlots > k)
    {
        std::copy (tailBlock.data, tailBlock.data + tailSize, slotInput[slot].data);
        // Published after the copy. The worker treats a slot whose number does not match its block
        // as silence.
        slotBlock[slot].store (k, std::memory_order_release);
    }
    else
        lateTails.fetch_add (1, std::memory_order_relaxed);

    // Counting skipped blocks as well keeps the worker's block numbering in step with the audio
    // thread's.
    handedOver.store (k + 1, std::memory_order_release);
    startTailJob();
}

void DoubleConvolver::runTailJobs() noexcept
{
    for (;;)
    {
        // Acquire: a reset off the audio thread sets both counts back, handed-over first.
        const uint64_t j = finished.load (std::memory_order_acquire);
        if (j >= handedOver.load (std::memory_order_acquire))
            return;

        const auto slot = (size_t)(j % tailSlots);
        const uint64_t clearFrom = clearedFrom.load (std::memory_order_acquire);
        // Blocks from before the latest clear are skipped but still counted as finished, so the
        // counts stay in step.
        if (j >= clearFrom)
        {
            // The far stage is cleared once per clear, before the first block after it.
            if (workerClearedFrom != clearFrom)
            {
                farStage.clear();
                workerClearedFrom = clearFrom;
            }
            if (slotBlock[slot].load (std::memory_order_acquire) != j)
                slotInput[slot].zero();
            farStage.process (slotInput[slot].data, slotResult[slot].data, tailSize);
        }
        // The release store publishes slotResult to the audio thread's acquire load of finished.
        finished.store (j + 1, std::memory_order_release);
    }
}

void DoubleConvolver::clear() noexcept
{
    const bool wasReady = ready.load (std::memory_order_acquire);
    ready.store (false, std::memory_order_release);

    // The far stage belongs to the worker: it skips what was handed over before this point and
    // clears the stage before the next block.
    audioClearedFrom = handedOver.load (std::memory_order_relaxed);
    clearedFrom.store (audioClearedFrom, std::memory_order_release);

    // The head and near stages are cleared here on the audio thread, with no waiting for the
    // worker.
    headStage.clear();
    nearStage.clear();
    nearResult.zero();
    nearPlayback.zero();
    farPlayback.zero();
    tailBlock.zero();

    ready.store (wasReady, std::memory_order_release);
    tailFill = 0;
    playPosition = 0;
}

void DoubleConvolver::reset() noexcept
{
    // The worker must be idle before its slots and far stage are released.
    waitForTailJob();
    releaseBuffers();
    resetStages();
    response.reset();
    impulseLength = headSize = tailSize = tailFill = playPosition = 0;
    for (auto& block : slotBlock)
        block.store (0, std::memory_order_relaxed);
    handedOver.store (0, std::memory_order_release);
    finished.store (0, std::memory_order_release);
    clearedFrom.store (0, std::memory_order_release);
    audioClearedFrom = workerClearedFrom = 0;
}

void DoubleConvolver::releaseBuffers() noexcept
{
    nearResult.release();
    nearPlayback.release();
    farPlayback.release();
    tailBlock.release();
    for (int slot = 0; slot < tailSlots; ++slot)
    {
        slotInput[slot].release();
        slotResult[slot].release();
    }
}

void DoubleConvolver::resetStages() noexcept
{
    headStage.reset();
    nearStage.reset();
    farStage.reset();
}

void DoubleConvolver::startTailJob() noexcept
{
    // In the base class the worker runs on the calling thread, straight away.
    runTailJobs();
}

void DoubleConvolver::waitForTailBlocks (uint64_t) noexcept
{
    // The count is not used: every pending block is run.
    runTailJobs();
}

//==============================================================================
ConvolverBackgroundThread::ConvolverBackgroundThread (Convolver& ownerToUse)
    : juce::Thread ("ConvolutionBackground"), owner (ownerToUse)
{
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    // requestExit posts wake, so a thread blocked in wait can see the exit flag. stopThread waits
    // up to 1000 ms.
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
        // The exit check follows the wait because requestExit wakes the thread with the same post.
        if (threadShouldExit())
            return;
        owner.runTailJobs();
        // One post per pass, which waitForTailBlocks counts.
        owner.jobsDone.post();
    }
}

Convolver::Convolver()
{
    backgroundThread = std::make_unique<ConvolverBackgroundThread> (*this);
    // threadRunning records whether the thread started; without it, tail jobs run on the caller.
    threadRunning = startWithRealtimePriority (*backgroundThread);
}

Convolver::~Convolver()
{
    // backgroundThread is null while the thread stops, so hasRealtimeThread reports false.
    auto thread = std::move (backgroundThread);
    thread->requestExit();
    thread->stopThread (1000);
    thread.reset();
}

void Convolver::startTailJob() noexcept
{
    // Without a thread (the system refused one) the far tail is worked on the calling thread.
    if (threadRunning)
        wake.post();
    else
        runTailJobs();
}

void Convolver::waitForTailJob() noexcept
{
    if (!threadRunning)
    {
        runTailJobs();
        return;
    }
    // wake is posted every millisecond until the worker catches up; a post with nothing pending
    // only causes an empty pass.
    while (tailJobsPending())
    {
        wake.post();
        juce::Thread::sleep (1);
    }
}

void Convolver::waitForTailBlocks (uint64_t count) noexcept
{
    if (!threadRunning)
    {
        runTailJobs();
        return;
    }
    for (;;)
    {
        // Posts of earlier passes first, so that the wait below is for a pass still to come.
        while (jobsDone.tryWait())
        {
        }
        // Checked after draining old posts, so the wait below ends only after a pass that starts
        // later.
        if (finishedTailBlocks() >= count)
            return;
        jobsDone.wait();
    }
}

} // namespace strata
