// The effect modules as the processor runs them: switched and mixed by their parameters.
#include "core/OpalProcessor.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

std::vector<float> render (OpalProcessor& processor, int numSamples, juce::MidiBuffer firstBlockMidi = {})
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    for (int done = 0; done < numSamples; done += block)
    {
        buffer.clear();
        processor.processBlock (buffer, firstBlockMidi);
        firstBlockMidi.clear();
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (to - from));
}

// Plays a short note and returns the level of what is left half a second after it ended.
double tailAfterAShortNote (strata::StrataParameterBool* OpalProcessor::*module, float mix)
{
    OpalProcessor processor;
    // Rendered faster than real time: the spring's far tail must not be left out on a busy machine.
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, block);
    if (module != nullptr)
    {
        (processor.*module)->setValueNotifyingHost (1.0f);
        if (module == &OpalProcessor::echoEnable)
            processor.echoMix->setValueNotifyingHost (mix);
        else
            processor.springMix->setValueNotifyingHost (mix);
    }
    processor.backgroundNoise = 0;

    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    render (processor, 9600, on);
    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    const auto after = render (processor, (int) rate, off);
    return rms (after, (size_t) (0.5 * rate), after.size());
}
} // namespace

TEST (EffectChain, EchoAndSpringLeaveATailThatTheDryPathDoesNot)
{
    const double dry = tailAfterAShortNote (nullptr, 0.0f);
    EXPECT_GT (tailAfterAShortNote (&OpalProcessor::echoEnable, 0.8f), dry * 10.0 + 1.0e-5);
    EXPECT_GT (tailAfterAShortNote (&OpalProcessor::springEnable, 0.8f), dry * 10.0 + 1.0e-5);
}

TEST (EffectChain, SwitchingModulesDuringANoteHasNoClick)
{
    OpalProcessor processor;
    processor.prepareToPlay (rate, block);
    processor.backgroundNoise = 0;
    juce::MidiBuffer on;
    on.addEvent (juce::MidiMessage::noteOn (1, 45, 0.9f), 0);
    auto settle = render (processor, 9600, on);

    // The largest step between samples of the steady note, as a yardstick.
    const auto steady = render (processor, 9600);
    float yardstick = 0.0f;
    for (size_t i = 1; i < steady.size(); ++i)
        yardstick = std::max (yardstick, std::abs (steady[i] - steady[i - 1]));
    ASSERT_GT (yardstick, 0.0f);

    // A module changes the waveform (drive adds harmonics), so the fade is judged against the
    // steadiest steps before and after it.
    const auto largestStep = [] (const std::vector<float>& x, size_t from, size_t to)
    {
        float largest = 0.0f;
        for (size_t i = from + 1; i < to; ++i)
            largest = std::max (largest, std::abs (x[i] - x[i - 1]));
        return largest;
    };

    for (auto* enable : { processor.echoEnable, processor.driveEnable, processor.phaserEnable, processor.springEnable })
        for (float value : { 1.0f, 0.0f })
        {
            enable->setValueNotifyingHost (value);
            const auto out = render (processor, 9600);
            const float during = largestStep (out, 0, 960);
            const float after = largestStep (out, 4800, out.size());
            ASSERT_TRUE (std::isfinite (during) && std::isfinite (after));
            EXPECT_LT (during, 1.5f * std::max (yardstick, after)) << enable->getName (50) << " to " << value;
            yardstick = after;
        }
}

TEST (EffectChain, DriveChangedWhileSwitchedOffFadesInAtItsNewSetting)
{
    DriveEffect drive;
    drive.prepare (48000.0);
    EXPECT_FLOAT_EQ (drive.driveRamp.current, 10.0f);
    drive.driveRamp.setTarget (0.25f);

    strata::LinearRamp mix, enable;
    mix.setValueWithoutRamp (1.0f);
    enable.setValueWithoutRamp (0.0f);
    std::vector<float> left (64, 0.2f), right (64, 0.2f);
    drive.process (left.data(), right.data(), 64, mix, enable);
    EXPECT_EQ (left, std::vector<float> (64, 0.2f)) << "switched off, the block passes untouched";
    EXPECT_FALSE (drive.driveRamp.isRunning());
    EXPECT_FLOAT_EQ (drive.driveRamp.current, 0.25f);
}
