/*
 * Defines the engine's parameters as an index enum and a parallel table of bounds and defaults,
 * plus a clamp that maps any incoming value into its row's range. The enumerator's value is the
 * table index, so rows must stay in the enum's order. clampEngineParameter looks each row up by
 * that index and returns either the row's default for a non-finite value or the value limited to
 * the row's bounds.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// One row of the engine's parameter vocabulary. Only the bounds and the default are read by the engine;
// the name, label and step document the row.
struct EngineParameterRow
{
    // In every row the name spells the matching enumerator.
    const char* name;
    const char* label;
    // minimum and maximum are inclusive bounds for clampEngineParameter.
    float minimum;
    float maximum;
    float step;
    // Returned in place of a non-finite value; in every row it lies within the bounds.
    float defaultValue;
};

namespace EngineParameter
{
enum Index : int
{
    // Enumerators run from 0 without gaps, so each one names its row in EngineParameterTable.
    TRANSPOSE,
    HOLD,
    ARPON,
    ARPMODE,
    ARPRANGE,
    ARPRATE,
    LFORATE,
    LFODELAY,
    LFOMODE,
    DCOLFO,
    DCOPWM,
    DCOMOD,
    DCOPULSE,
    DCOSAW,
    DCOSUB,
    DCOSUBVOL,
    DCONOISE,
    HPF,
    VCFFREQ,
    VCFRES,
    VCFMODE,
    VCFENV,
    VCFLFO,
    VCFKYBD,
    VCAMODE,
    VCALEVEL,
    ENVA,
    ENVD,
    ENVS,
    ENVR,
    CHOROFF,
    CHOR1,
    CHOR2,
    BENDDCO,
    BENDVCF,
    VOLUME,
    OCTAVE,
    LFOSYNC,
    LFOSTEP,
    LFOSHAPE,
    LFOTRIG,
    SUBDIV,
    MODE,
    UNISON,
    FATNESS,
    VEL2VOL,
    VEL2CUT,
    VCFENVSEL,
    AGE,
    ENV2A,
    ENV2D,
    ENV2S,
    ENV2R,
    GLIDEMODE,
    GLIDERATE,
    ARPRESET,
    ARPVELMODE,
    ARPORDER,
    ARPSYNC,
    ARPSTEP,
    ARPBPM,
    TRIGOFF,
    POLY,
    MODDCO,
    MODVCF,
    TUNE,
    // Not a parameter: it equals the number of rows.
    count
};
} // namespace EngineParameter

// Sizes the table. A row too many fails to compile, but a row too few compiles, leaving the last
// entries zero and misaligning every index after the gap.
constexpr int numEngineParameters = EngineParameter::count;

// clang-format off
inline constexpr std::array<EngineParameterRow, numEngineParameters> EngineParameterTable { {
    { "TRANSPOSE",  "trp",    0.0f, 1.0f,   1.0f, 0.0f },
    { "HOLD",       "hld",    0.0f, 1.0f,   1.0f, 0.0f },
    { "ARPON",      "on",     0.0f, 1.0f,   1.0f, 0.0f },
    { "ARPMODE",    "mode",   0.0f, 3.0f,   1.0f, 0.0f },
    { "ARPRANGE",   "rng",    0.0f, 3.0f,   1.0f, 0.0f },
    { "ARPRATE",    "rate",   0.0f, 10.0f,  0.0f, 5.0f },
    { "LFORATE",    "rate",   0.0f, 10.0f,  0.0f, 5.0f },
    { "LFODELAY",   "dlay",   0.0f, 10.0f,  0.0f, 0.0f },
    { "LFOMODE",    "mode",   0.0f, 2.0f,   1.0f, 0.0f },
    { "DCOLFO",     "lfo",    0.0f, 10.0f,  0.0f, 0.0f },
    { "DCOPWM",     "pwm",    0.0f, 10.0f,  0.0f, 0.0f },
    { "DCOMOD",     "mod",    0.0f, 3.0f,   1.0f, 0.0f },
    { "DCOPULSE",   "pls",    0.0f, 1.0f,   1.0f, 0.0f },
    { "DCOSAW",     "saw",    0.0f, 1.0f,   1.0f, 1.0f },
    { "DCOSUB",     "sub",    0.0f, 1.0f,   1.0f, 0.0f },
    { "DCOSUBVOL",  "vol",    0.0f, 10.0f,  0.0f, 0.0f },
    { "DCONOISE",   "nois",   0.0f, 10.0f,  0.0f, 0.0f },
    { "HPF",        "hpf",    0.0f, 3.0f,   0.0f, 0.0f },
    { "VCFFREQ",    "freq",   0.0f, 10.0f,  0.0f, 10.0f },
    { "VCFRES",     "res",    0.0f, 10.0f,  0.0f, 0.0f },
    { "VCFMODE",    "mode",   0.0f, 1.0f,   1.0f, 1.0f },
    { "VCFENV",     "env",    0.0f, 10.0f,  0.0f, 0.0f },
    { "VCFLFO",     "lfo",    0.0f, 10.0f,  0.0f, 0.0f },
    { "VCFKYBD",    "kybd",   0.0f, 10.0f,  0.0f, 0.0f },
    { "VCAMODE",    "mode",   0.0f, 1.0f,   1.0f, 0.0f },
    { "VCALEVEL",   "lvl",    0.0f, 10.0f,  0.0f, 10.0f },
    { "ENVA",       "A",      0.0f, 10.0f,  0.0f, 0.0f },
    { "ENVD",       "D",      0.0f, 10.0f,  0.0f, 0.0f },
    { "ENVS",       "S",      0.0f, 10.0f,  0.0f, 0.0f },
    { "ENVR",       "R",      0.0f, 10.0f,  0.0f, 0.0f },
    { "CHOROFF",    "off",    0.0f, 1.0f,   1.0f, 0.0f },
    { "CHOR1",      "I",      0.0f, 1.0f,   1.0f, 0.0f },
    { "CHOR2",      "II",     0.0f, 1.0f,   1.0f, 0.0f },
    { "BENDDCO",    "dco",    0.0f, 10.0f,  0.0f, 0.0f },
    { "BENDVCF",    "vcf",    0.0f, 10.0f,  0.0f, 0.0f },
    { "VOLUME",     "vol",    0.0f, 10.0f,  0.0f, 5.0f },
    { "OCTAVE",     "oct",    0.0f, 2.0f,   1.0f, 1.0f },
    { "LFOSYNC",    "sync",   0.0f, 1.0f,   1.0f, 0.0f },
    { "LFOSTEP",    "step",   0.0f, 23.0f,  1.0f, 0.0f },
    { "LFOSHAPE",   "wave",   0.0f, 5.0f,   1.0f, 0.0f },
    { "LFOTRIG",    "trg",    0.0f, 1.0f,   1.0f, 0.0f },
    { "SUBDIV",     "div",    0.0f, 2.0f,   1.0f, 0.0f },
    { "MODE",       "mono",   0.0f, 1.0f,   1.0f, 0.0f },
    { "UNISON",     "uni",    0.0f, 5.0f,   1.0f, 0.0f },
    { "FATNESS",    "fat",    0.0f, 10.0f,  0.0f, 0.0f },
    { "VEL2VOL",    "vel",    0.0f, 10.0f,  0.0f, 0.0f },
    { "VEL2CUT",    "v2f",    0.0f, 10.0f,  0.0f, 0.0f },
    { "VCFENVSEL",  "sel",    0.0f, 1.0f,   1.0f, 1.0f },
    { "AGE",        "age",    0.0f, 10.0f,  0.0f, 0.0f },
    { "ENV2A",      "A2",     0.0f, 10.0f,  0.0f, 0.0f },
    { "ENV2D",      "D2",     0.0f, 10.0f,  0.0f, 0.0f },
    { "ENV2S",      "S2",     0.0f, 10.0f,  0.0f, 0.0f },
    { "ENV2R",      "R2",     0.0f, 10.0f,  0.0f, 0.0f },
    { "GLIDEMODE",  "glid",   0.0f, 1.0f,   1.0f, 1.0f },
    { "GLIDERATE",  "rate",   0.0f, 10.0f,  0.0f, 0.0f },
    { "ARPRESET",   "rst",    0.0f, 3.0f,   1.0f, 0.0f },
    { "ARPVELMODE", "vel",    0.0f, 1.0f,   1.0f, 0.0f },
    { "ARPORDER",   "ord",    0.0f, 2.0f,   1.0f, 0.0f },
    { "ARPSYNC",    "clk",    0.0f, 2.0f,   1.0f, 0.0f },
    { "ARPSTEP",    "step",   0.0f, 23.0f,  1.0f, 0.0f },
    { "ARPBPM",     "bpm",    30.0f, 240.0f, 0.0f, 120.0f },
    { "TRIGOFF",    "rtrg",   0.0f, 1.0f,   1.0f, 0.0f },
    { "POLY",       "nvox",   6.0f, 32.0f,  1.0f, 32.0f },
    { "MODDCO",     "moddco", 0.0f, 10.0f,  0.0f, 0.0f },
    { "MODVCF",     "modvcf", 0.0f, 10.0f,  0.0f, 0.0f },
    { "TUNE",       "tune",   0.0f, 10.0f,  0.0f, 0.0f },
} };
// clang-format on

// Limits a value to its row's bounds. A value that is not finite becomes the row's default, so that nothing
// downstream (integer truncation, coefficients) ever sees NaN or infinity. An index outside the table gives 0.
inline float clampEngineParameter (int index, float value) noexcept
{
    // Negative indices and those at count or above return 0 instead of reading past the table.
    if (index < 0 || index >= numEngineParameters)
        return 0.0f;
    const auto& row = EngineParameterTable[(size_t)index];
    uint32_t bits;
    // Copying the bits tests the exponent directly: all ones marks infinity or NaN, whatever the
    // sign and mantissa. NaN for VOLUME therefore gives 5.
    std::memcpy (&bits, &value, sizeof (bits));
    if ((bits & 0x7f800000u) == 0x7f800000u)
        return row.defaultValue;
    // Otherwise a plain clamp: 12 for VCFFREQ gives 10, −1 gives 0, and 20 for ARPBPM gives 30.
    // The step is not applied, so 2.4 for ARPMODE stays 2.4.
    if (value < row.minimum)
        return row.minimum;
    return value < row.maximum ? value : row.maximum;
}
