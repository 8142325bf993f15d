/*
 * Instantiates the shared voice kernel with sixteen lanes for the AVX-512 build.
 */
#include "engine/VoiceGroupsKernel.h"

void VoiceGroups::renderAvx512 (Voice* const* voices, int count, const Block& block, const float* lfoReadings,
                                const float* lfoFades, float* sum) noexcept
{
    renderGroups<16> (voices, count, block, lfoReadings, lfoFades, sum);
}
