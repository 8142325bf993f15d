#pragma once

#include "strata/dsp/LinearRamp.h"

#include <juce_core/juce_core.h>

// The processor's own noise source: Voss-McCartney pink noise over sixteen rows.
struct PinkNoiseGenerator
{
    juce::Random random;
    float rows[16] {};
    float runningSum = 0.0f;
    int counter = 0;
};

// The processor's own drive stage.
struct DriveEffect
{
    DriveEffect()
    {
        driveRamp.setTarget (10.0f);
    }

    strata::LinearRamp driveRamp;
};
