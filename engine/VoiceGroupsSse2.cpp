/*
 * Routes the SSE2 voice path to the shared group renderer, instantiated with a width of four.
 */
#include "engine/VoiceGroupsKernel.h"

void VoiceGroups::renderSse2 (Voice* const* voices, int count, const Block& block, const float* lfoReadings,
                              const float* lfoFades, float* sum) noexcept
{
    renderGroups<4> (voices, count, block, lfoReadings, lfoFades, sum);
}
