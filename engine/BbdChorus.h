#pragma once

#include <atomic>

// Stand-in for the bucket-brigade chorus: stores its settings and passes nothing.
class BbdChorus
{
public:
    BbdChorus() { changed.store (false, std::memory_order_seq_cst); }

    void prepare (int maximumBlockSize, int numChannels, double newSampleRate) { sampleRate = newSampleRate; }
    void setBlockOption (bool) noexcept {}
    void setStageCount (int count) noexcept { stageCount = count; }
    void setPhaseOffset (float quarterPeriods) noexcept { phaseOffset = quarterPeriods; }
    void setDepth (float newDepth) noexcept { depth = newDepth; }
    void setToneCutoff (float hz) noexcept { toneCutoff = hz; }
    void setMode (int newMode) noexcept { mode = newMode; changed.store (true, std::memory_order_seq_cst); }
    void setModel (bool newModel) noexcept { model = newModel; changed.store (true, std::memory_order_seq_cst); }
    void setRate (float newRate) noexcept { rate = newRate; changed.store (true, std::memory_order_seq_cst); }
    void setNoiseLevel (float level) noexcept { noiseLevel = level; }
    void reset() noexcept {}
    float processSample (int channel, float x) noexcept { return 0.0f; }

    double sampleRate = 44100.0;
    int stageCount = 512;
    float phaseOffset = 0.0f, depth = 0.0f, toneCutoff = 0.0f, rate = 0.0f, noiseLevel = 0.0f;
    int mode = 0;
    bool model = false;
    std::atomic<bool> changed { false };
};
